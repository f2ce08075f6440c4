// Truevision TGA: colour-mapped, true-colour and grey pictures, plain or run-length coded, in
// any of the four corner orders.
#include <cstring>

#include "picture.h"

namespace d3dximpl {
namespace {

constexpr size_t kHeader = 18;
// A run packet is one count byte and one pixel, and stands for at most this many pixels.
constexpr uint64_t kMaxRun = 128;

struct STga {
  uint32_t kind = 0;  // 1 colour-mapped, 2 true colour, 3 grey
  bool rle = false;
  uint32_t width = 0, height = 0, bits = 0, pixelBytes = 0, alphaBits = 0;
  bool topDown = false, rightToLeft = false;
  uint32_t mapFirst = 0, mapLength = 0, mapBits = 0;
  size_t mapAt = 0, pixelsAt = 0;
};

HRESULT Parse(const uint8_t* d, size_t size, STga* tga) {
  if (size < kHeader) return D3DXERR_INVALIDDATA;
  const uint32_t idLength = d[0], mapType = d[1], type = d[2], descriptor = d[17];
  tga->kind = type & 7;
  tga->rle = (type & 8) != 0;
  if ((type & ~11u) != 0 || tga->kind < 1 || tga->kind > 3 || mapType > 1) return D3DXERR_INVALIDDATA;
  if (descriptor & 0xC0) return D3DXERR_INVALIDDATA;  // interleaved rows, never used
  tga->mapFirst = Le16(d + 3);
  tga->mapLength = Le16(d + 5);
  tga->mapBits = d[7];
  tga->width = Le16(d + 12);
  tga->height = Le16(d + 14);
  tga->bits = d[16];
  tga->alphaBits = descriptor & 15;
  tga->rightToLeft = (descriptor & 0x10) != 0;
  tga->topDown = (descriptor & 0x20) != 0;
  const uint32_t bits = tga->bits, mapBits = tga->mapBits;
  const bool mapBitsValid = mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32;
  switch (tga->kind) {
    case 1:
      if (mapType != 1 || bits != 8 || !mapBitsValid || tga->mapLength == 0) return D3DXERR_INVALIDDATA;
      break;
    case 2:
      if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return D3DXERR_INVALIDDATA;
      break;
    default:
      if (bits != 8 && bits != 16) return D3DXERR_INVALIDDATA;
      break;
  }
  if (tga->width == 0 || tga->height == 0) return D3DXERR_INVALIDDATA;
  tga->pixelBytes = (bits + 7) / 8;
  tga->mapAt = kHeader + idLength;
  const uint64_t mapBytes = mapType ? uint64_t(tga->mapLength) * ((mapBits + 7) / 8) : 0;
  if (tga->mapAt + mapBytes > size) return D3DXERR_INVALIDDATA;
  tga->pixelsAt = size_t(tga->mapAt + mapBytes);
  const uint64_t pixels = uint64_t(tga->width) * tga->height, data = size - tga->pixelsAt;
  if (tga->rle) {
    // What the bytes can encode at best: every packet a run of the longest length.
    if (pixels > data / (1 + tga->pixelBytes) * kMaxRun) return D3DXERR_INVALIDDATA;
  } else if (pixels * tga->pixelBytes > data) {
    return D3DXERR_INVALIDDATA;
  }
  return D3D_OK;
}

// One stored pixel, or map entry, of the given width in bits, as RGBA. Alpha is read only where
// the header says the pixels carry it.
void Unpack(const uint8_t* p, uint32_t bits, bool grey, bool hasAlpha, uint8_t* out) {
  auto widen5 = [](uint32_t v) { return uint8_t((v * 255 + 15) / 31); };
  if (grey) {
    out[0] = out[1] = out[2] = p[0];
    out[3] = bits == 16 ? p[1] : 255;
    return;
  }
  switch (bits) {
    case 15: case 16: {
      const uint32_t v = Le16(p);
      out[0] = widen5((v >> 10) & 31);
      out[1] = widen5((v >> 5) & 31);
      out[2] = widen5(v & 31);
      out[3] = bits == 16 && hasAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
      break;
    }
    default:
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      out[3] = bits == 32 && hasAlpha ? p[3] : 255;
      break;
  }
}

class CWriter {
public:
  CWriter(const uint8_t* d, const STga& tga, uint8_t* rgba) : m_Tga(tga), m_Rgba(rgba) {
    if (tga.kind != 1 || !rgba) return;
    // Indices outside the map are black.
    const uint32_t entryBytes = (tga.mapBits + 7) / 8;
    for (uint32_t index = 0; index < 256; ++index) {
      uint8_t* entry = m_Map[index];
      if (index >= tga.mapFirst && index - tga.mapFirst < tga.mapLength) {
        Unpack(d + tga.mapAt + size_t(index - tga.mapFirst) * entryBytes, tga.mapBits, false, tga.alphaBits > 0,
               entry);
      } else {
        entry[0] = entry[1] = entry[2] = 0;
        entry[3] = 255;
      }
    }
  }

  // Writes `count` copies of the stored pixel at `p` (fewer if the picture ends first).
  void Put(const uint8_t* p, uint64_t count) {
    if (!m_Rgba) {
      m_Next += count < Left() ? count : Left();
      return;
    }
    uint8_t pixel[4];
    if (m_Tga.kind == 1) std::memcpy(pixel, m_Map[p[0]], 4);
    else Unpack(p, m_Tga.bits, m_Tga.kind == 3, m_Tga.alphaBits > 0, pixel);
    for (; count > 0 && Left() > 0; --count, ++m_Next) {
      const uint64_t fileRow = m_Next / m_Tga.width, column = m_Next % m_Tga.width;
      const uint64_t row = m_Tga.topDown ? fileRow : m_Tga.height - 1 - fileRow;
      const uint64_t x = m_Tga.rightToLeft ? m_Tga.width - 1 - column : column;
      std::memcpy(m_Rgba + (row * m_Tga.width + x) * 4, pixel, 4);
    }
  }

  uint64_t Left() const { return uint64_t(m_Tga.width) * m_Tga.height - m_Next; }

private:
  const STga& m_Tga;
  uint8_t* m_Rgba;
  uint64_t m_Next = 0;
  uint8_t m_Map[256][4];
};

// With `rgba` null the packets are only walked, so that data that runs out is refused before
// the picture is allocated. Packets may run across rows; a packet past the last pixel is cut.
HRESULT Walk(const uint8_t* d, size_t size, const STga& tga, uint8_t* rgba) {
  CWriter writer(d, tga, rgba);
  const size_t pixelBytes = tga.pixelBytes;
  size_t at = tga.pixelsAt;
  if (!tga.rle) {
    for (; writer.Left() > 0; at += pixelBytes) writer.Put(d + at, 1);
    return D3D_OK;
  }
  while (writer.Left() > 0) {
    if (at >= size) return D3DXERR_INVALIDDATA;
    const uint32_t header = d[at++], count = (header & 127) + 1;
    if (header & 128) {
      if (at + pixelBytes > size) return D3DXERR_INVALIDDATA;
      writer.Put(d + at, count);
      at += pixelBytes;
    } else {
      if (at + size_t(count) * pixelBytes > size) return D3DXERR_INVALIDDATA;
      for (uint32_t i = 0; i < count; ++i, at += pixelBytes) writer.Put(d + at, 1);
    }
  }
  return D3D_OK;
}

} // namespace

HRESULT ReadTgaInfo(const uint8_t* d, size_t size, SPictureInfo* info) {
  STga tga;
  HRESULT result = Parse(d, size, &tga);
  if (result != D3D_OK) return result;
  if (uint64_t(tga.width) * tga.height > kMaxPicturePixels) return D3DXERR_INVALIDDATA;
  if (tga.rle && (result = Walk(d, size, tga, nullptr)) != D3D_OK) return result;
  info->width = tga.width;
  info->height = tga.height;
  switch (tga.kind) {
    case 1: info->format = D3DFMT_P8; break;
    case 3: info->format = tga.bits == 16 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; break;
    default:
      switch (tga.bits) {
        case 32: info->format = tga.alphaBits ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; break;
        case 24: info->format = D3DFMT_R8G8B8; break;
        case 16: info->format = tga.alphaBits ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5; break;
        default: info->format = D3DFMT_X1R5G5B5; break;
      }
  }
  return D3D_OK;
}

HRESULT DecodeTga(const uint8_t* d, size_t size, const SPictureInfo&, uint8_t* rgba) {
  STga tga;
  const HRESULT result = Parse(d, size, &tga);
  if (result != D3D_OK) return result;
  return Walk(d, size, tga, rgba);
}

} // namespace d3dximpl
