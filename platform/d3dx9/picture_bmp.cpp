// Windows bitmaps: the OS/2 core header and the Windows headers up to version 5, 1 to 32 bits,
// palettes, bit masks, RLE4 and RLE8, bottom-up and top-down rows.
#include <algorithm>
#include <cstring>

#include "picture.h"

namespace d3dximpl {
namespace {

// The file header takes 14 bytes; the info header's own size field starts right after it at offset
// 14, and the pixel offset read later at offset 10 lies inside it.
constexpr size_t kFileHeader = 14;

// Compression codes as the Windows headers store them; Parse refuses every other value.
enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// The layout that Parse fills in and that RowsPresent, ReadPalette, WalkRle and DecodeBmp read;
// positions are byte offsets from the start of the file.
struct SBmp {
  uint32_t width = 0, height = 0;
  bool topDown = false;
  uint32_t bits = 0, compression = kRgb;
  // Masks stay zero for palette and 24-bit pictures; a zero mask makes SChannel return its
  // fallback value.
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  size_t paletteAt = 0;
  // Windows entries are blue, green, red and a spare byte; only the core header uses 3-byte
  // entries.
  uint32_t paletteEntries = 0, paletteEntryBytes = 4;
  size_t pixelsAt = 0;
};

HRESULT Parse(const uint8_t* d, size_t size, SBmp* bmp) {
  // At least 18 bytes must exist before the 32-bit header size at offset 14 can be read.
  if (size < kFileHeader + 4) return D3DXERR_INVALIDDATA;
  const uint32_t headerSize = Le32(d + 14);
  // Core (12), Windows 3 (40), its bit-mask variants (52, 56), version 4 (108) and 5 (124).
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    return D3DXERR_INVALIDDATA;
  if (kFileHeader + headerSize > size) return D3DXERR_INVALIDDATA;
  size_t afterHeader = kFileHeader + headerSize;
  uint32_t declaredColours = 0;
  // The core header stores 16-bit unsigned sizes, only bottom-up rows and no compression field, so
  // compression stays kRgb.
  if (headerSize == 12) {
    bmp->width = Le16(d + 18);
    bmp->height = Le16(d + 20);
    bmp->bits = Le16(d + 24);
    bmp->paletteEntryBytes = 3;
    if (bmp->bits != 1 && bmp->bits != 4 && bmp->bits != 8 && bmp->bits != 24) return D3DXERR_INVALIDDATA;
  } else {
    const int32_t width = int32_t(Le32(d + 18)), height = int32_t(Le32(d + 22));
    // INT32_MIN is refused because negating it below would overflow; a negative height marks
    // top-down rows.
    if (width <= 0 || height == 0 || height == INT32_MIN) return D3DXERR_INVALIDDATA;
    bmp->width = uint32_t(width);
    bmp->topDown = height < 0;
    bmp->height = uint32_t(height < 0 ? -height : height);
    bmp->bits = Le16(d + 28);
    bmp->compression = Le32(d + 30);
    // The count of colours used; zero stands for the full palette, as resolved below.
    declaredColours = Le32(d + 46);
    const uint32_t bits = bmp->bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return D3DXERR_INVALIDDATA;
    switch (bmp->compression) {
      case kRgb: break;
      case kRle8: if (bits != 8) return D3DXERR_INVALIDDATA; break;
      case kRle4: if (bits != 4) return D3DXERR_INVALIDDATA; break;
      case kBitFields: case kAlphaBitFields:
        if (bits != 16 && bits != 32) return D3DXERR_INVALIDDATA;
        break;
      default: return D3DXERR_INVALIDDATA;  // embedded JPEG or PNG, OS/2 Huffman and RLE24
    }
    if (bmp->compression == kBitFields || bmp->compression == kAlphaBitFields) {
      // Version 3 headers keep the masks after the header; later ones inside it.
      size_t count = headerSize >= 56 ? 4 : 3;
      // For a 40-byte header the masks follow it, so afterHeader moves past them: three masks take
      // it from 54 to 66, and the palette and pixel offset checks start there.
      if (headerSize == 40) {
        count = bmp->compression == kAlphaBitFields ? 4 : 3;
        afterHeader += 4 * count;
      }
      // Every variant keeps the masks at offset 54, whether inside a larger header or right after
      // a 40-byte one.
      if (kFileHeader + 40 + 4 * count > size) return D3DXERR_INVALIDDATA;
      for (size_t i = 0; i < count; ++i) bmp->masks[i] = Le32(d + kFileHeader + 40 + 4 * i);
      // 16-bit pixels are read with Le16, so mask bits above the low 16 could never match and are
      // dropped.
      if (bits == 16)
        for (uint32_t& mask : bmp->masks) mask &= 0xFFFF;
    } else if (bits == 16) {
      // Without masks, 16-bit pixels are 5-5-5 with the top bit unused and 32-bit ones are 8-8-8;
      // the alpha mask stays zero, so alpha reads as opaque.
      bmp->masks[0] = 0x7C00; bmp->masks[1] = 0x03E0; bmp->masks[2] = 0x001F;
    } else if (bits == 32) {
      bmp->masks[0] = 0xFF0000; bmp->masks[1] = 0xFF00; bmp->masks[2] = 0xFF;
    }
  }
  // Core headers may give a zero size, and the product is taken in 64 bits, so it is bounded
  // before anything is walked or allocated.
  if (bmp->width == 0 || bmp->height == 0 || uint64_t(bmp->width) * bmp->height > kMaxPicturePixels)
    return D3DXERR_INVALIDDATA;

  if (bmp->bits <= 8) {
    // A palette shorter than the indices can reach is allowed; the missing entries are black.
    const uint32_t reachable = 1u << bmp->bits;
    bmp->paletteEntries = declaredColours == 0 || declaredColours > reachable ? reachable : declaredColours;
    bmp->paletteAt = afterHeader;
    // Summed in 64 bits so that a large offset cannot wrap past the size check.
    if (uint64_t(bmp->paletteAt) + uint64_t(bmp->paletteEntries) * bmp->paletteEntryBytes > size)
      return D3DXERR_INVALIDDATA;
  }
  bmp->pixelsAt = Le32(d + 10);
  // The pixel data must start after the header and any masks, and at least its first byte must be
  // inside the file.
  if (bmp->pixelsAt < afterHeader || bmp->pixelsAt >= size) return D3DXERR_INVALIDDATA;
  return D3D_OK;
}

uint64_t Stride(const SBmp& bmp) {
  // Rows are padded to a multiple of 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
  // bytes, and width 5 at 1 bit gives 4.
  return (uint64_t(bmp.width) * bmp.bits + 31) / 32 * 4;
}

// Uncompressed rows must all be there; the last one may lack its padding.
bool RowsPresent(const SBmp& bmp, size_t size) {
  // Bytes of one row without padding: width 3 at 24 bits gives 9, so a 3 by 2 picture needs
  // pixelsAt + 12 + 9 bytes.
  const uint64_t last = (uint64_t(bmp.width) * bmp.bits + 7) / 8;
  // Parse guarantees a height of at least 1, so height - 1 cannot wrap.
  return bmp.pixelsAt + Stride(bmp) * (bmp.height - 1) + last <= size;
}

struct SPalette {
  // Always 256 entries, so any 8-bit index can be looked up without a range check.
  uint8_t rgba[256][4];
};

void ReadPalette(const uint8_t* d, const SBmp& bmp, SPalette* palette) {
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t* entry = palette->rgba[i];
    if (i < bmp.paletteEntries) {
      // File entries are stored blue, green, red; they are turned around into red, green, blue,
      // with alpha opaque.
      const uint8_t* bgr = d + bmp.paletteAt + size_t(i) * bmp.paletteEntryBytes;
      entry[0] = bgr[2];
      entry[1] = bgr[1];
      entry[2] = bgr[0];
    } else {
      entry[0] = entry[1] = entry[2] = 0;
    }
    entry[3] = 255;
  }
}

// One channel through its mask, widened to 8 bits.
struct SChannel {
  uint32_t mask = 0, shift = 0;
  uint64_t top = 0;
  // shift counts the zero bits below the mask, and top is the mask once shifted down: 0x7C00 gives
  // shift 10 and top 31.
  explicit SChannel(uint32_t m) : mask(m) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    top = mask >> shift;
  }
  uint8_t operator()(uint32_t value, uint8_t absent) const {
    if (!top) return absent;
    // Scales 0 to top onto 0 to 255 with rounding: with mask 0x7C00 a field of 16 gives (16 * 255
    // + 15) / 31 = 132, and 31 gives 255.
    return uint8_t((uint64_t((value & mask) >> shift) * 255 + top / 2) / top);
  }
};

// Runs of RLE8 or RLE4. With `rgba` null the stream is only checked, so that damaged data is
// refused before the picture is allocated. Pixels that the escapes skip stay transparent black;
// a run past the end of its row is cut there.
HRESULT WalkRle(const uint8_t* d, size_t size, const SBmp& bmp, const SPalette* palette, uint8_t* rgba) {
  // In RLE4 each byte holds two indices, high nibble first.
  const bool four = bmp.compression == kRle4;
  size_t at = bmp.pixelsAt;
  uint32_t x = 0, y = 0;  // y counts rows in file order
  auto put = [&](uint32_t index) {
    if (x < bmp.width) {
      if (rgba) {
        // y counts file rows, so a bottom-up picture fills the output from its last row upwards.
        const uint32_t row = bmp.topDown ? y : bmp.height - 1 - y;
        std::memcpy(rgba + (size_t(row) * bmp.width + x) * 4, palette->rgba[index], 4);
      }
      ++x;
    }
  };
  while (y < bmp.height) {
    // A stream may end without its last escape once the last row is full.
    if (at + 2 > size) return y + 1 == bmp.height && x == bmp.width ? D3D_OK : D3DXERR_INVALIDDATA;
    const uint32_t count = d[at], value = d[at + 1];
    at += 2;
    if (count > 0) {
      // A run repeats value count times; RLE4 alternates its two nibbles, so count 5 and value
      // 0x12 give 1, 2, 1, 2, 1.
      for (uint32_t i = 0; i < count && x < bmp.width; ++i) put(four ? (i & 1 ? value & 15 : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0: x = 0; ++y; break;          // end of line
      case 1: return D3D_OK;              // end of bitmap
      case 2: {                           // move right and down
        if (at + 2 > size) return D3DXERR_INVALIDDATA;
        const uint32_t dx = d[at], dy = d[at + 1];
        at += 2;
        // A move may end exactly at the width or at the height; reaching the height ends the loop
        // with success.
        if (uint64_t(x) + dx > bmp.width || uint64_t(y) + dy > bmp.height) return D3DXERR_INVALIDDATA;
        x += dx;
        y += dy;
        break;
      }
      default: {                          // `value` literal indices, padded to 16 bits
        // A literal run is padded to an even byte count: RLE8 with 3 indices takes 3 bytes and 1
        // pad byte, and RLE4 with 5 indices takes 3 bytes padded to 4.
        const size_t bytes = four ? (value + 1) / 2 : value;
        if (at + bytes > size) return D3DXERR_INVALIDDATA;
        for (uint32_t i = 0; i < value && x < bmp.width; ++i)
          put(four ? (i & 1 ? d[at + i / 2] & 15 : d[at + i / 2] >> 4) : d[at + i]);
        at += (bytes + 1) & ~size_t(1);
        break;
      }
    }
  }
  // Reached when an end of line or a move lands on the row just past the last one.
  return D3D_OK;
}

} // namespace

HRESULT ReadBmpInfo(const uint8_t* d, size_t size, SPictureInfo* info) {
  SBmp bmp;
  HRESULT result = Parse(d, size, &bmp);
  if (result != D3D_OK) return result;
  // RLE streams are walked without output, so damaged data fails here before any picture is
  // allocated; uncompressed data only needs its rows inside the file.
  if (bmp.compression == kRle4 || bmp.compression == kRle8) {
    if ((result = WalkRle(d, size, bmp, nullptr, nullptr)) != D3D_OK) return result;
  } else if (!RowsPresent(bmp, size)) {
    return D3DXERR_INVALIDDATA;
  }
  info->width = bmp.width;
  info->height = bmp.height;
  const uint32_t r = bmp.masks[0], g = bmp.masks[1], b = bmp.masks[2], a = bmp.masks[3];
  switch (bmp.bits) {
    case 24: info->format = D3DFMT_R8G8B8; break;
    // A 32-bit picture carries alpha only when a fourth mask was read.
    case 32: info->format = a ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; break;
    case 16:
      // Masks that match a 16-bit device layout map to it; any other layout, or an alpha mask that
      // the layout cannot hold, falls back to a 32-bit format.
      if (r == 0xF800 && g == 0x07E0 && b == 0x001F && !a) info->format = D3DFMT_R5G6B5;
      else if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) info->format = a == 0x8000 ? D3DFMT_A1R5G5B5
                                                                   : !a ? D3DFMT_X1R5G5B5 : D3DFMT_A8R8G8B8;
      else if (r == 0x0F00 && g == 0x00F0 && b == 0x000F) info->format = a == 0xF000 ? D3DFMT_A4R4G4B4
                                                                   : !a ? D3DFMT_X4R4G4B4 : D3DFMT_A8R8G8B8;
      else info->format = a ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
      break;
    // 1-, 4- and 8-bit pictures, compressed or not, all report a palette format, though DecodeBmp
    // expands them to RGBA.
    default: info->format = D3DFMT_P8; break;
  }
  return D3D_OK;
}

// Writes width * height RGBA pixels, top row first, into rgba, which must hold that many.
HRESULT DecodeBmp(const uint8_t* d, size_t size, const SPictureInfo&, uint8_t* rgba) {
  SBmp bmp;
  HRESULT result = Parse(d, size, &bmp);
  if (result != D3D_OK) return result;
  SPalette palette;
  // ReadPalette fills all 256 entries, black beyond the file's palette.
  if (bmp.bits <= 8) ReadPalette(d, bmp, &palette);
  if (bmp.compression == kRle4 || bmp.compression == kRle8) return WalkRle(d, size, bmp, &palette, rgba);
  if (!RowsPresent(bmp, size)) return D3DXERR_INVALIDDATA;

  const SChannel red(bmp.masks[0]), green(bmp.masks[1]), blue(bmp.masks[2]), alpha(bmp.masks[3]);
  const uint64_t stride = Stride(bmp);
  for (uint32_t fileRow = 0; fileRow < bmp.height; ++fileRow) {
    const uint8_t* in = d + bmp.pixelsAt + stride * fileRow;
    const uint32_t row = bmp.topDown ? fileRow : bmp.height - 1 - fileRow;
    uint8_t* out = rgba + size_t(row) * bmp.width * 4;
    for (uint32_t x = 0; x < bmp.width; ++x, out += 4) {
      switch (bmp.bits) {
        case 1: case 4: case 8: {
          // At 4 bits, x = 3 reads byte 1 with shift 8 - 4 * 2 = 0, its low nibble; at 1 bit, x =
          // 0 reads the top bit with shift 7.
          const uint32_t perByte = 8 / bmp.bits, shift = 8 - bmp.bits * (x % perByte + 1);
          std::memcpy(out, palette.rgba[(in[x / perByte] >> shift) & ((1u << bmp.bits) - 1)], 4);
          break;
        }
        // 24-bit pixels are stored blue, green, red.
        case 24:
          out[0] = in[3 * x + 2];
          out[1] = in[3 * x + 1];
          out[2] = in[3 * x];
          out[3] = 255;
          break;
        default: {
          const uint32_t value = bmp.bits == 16 ? Le16(in + 2 * size_t(x)) : Le32(in + 4 * size_t(x));
          out[0] = red(value, 0);
          out[1] = green(value, 0);
          out[2] = blue(value, 0);
          // A colour channel without a mask reads 0; a missing alpha mask reads opaque 255.
          out[3] = alpha(value, 255);
          break;
        }
      }
    }
  }
  return D3D_OK;
}

} // namespace d3dximpl
