/*
 * Builds test pictures as grids of R, G, B, A bytes and writes them out as BMP and TGA files byte
 * by byte. Set and At convert between that storage and 0xAARRGGBB words, and both writers read
 * pixels only through At. For paletted output, Index first collects the distinct colours in
 * first-seen order and gives each pixel an index. RleRow and the TGA packet loop then compress
 * those indices or the pixel bytes. Put16, Put32 and Patch32 write little-endian fields, and
 * Patch32 fills in offsets and sizes once the bytes after them exist.
 */
#include "PictureWriters.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

// ---- pictures ----------------------------------------------------------------------------------

SPicture::SPicture(int w, int h, uint32_t argb) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(x, y, argb);
}

void SPicture::Set(int x, int y, uint32_t argb) {
  // Pixel (x, y) starts at byte (y * width + x) * 4, with y widened to size_t first; there is no
  // bounds check, so x and y must lie inside the picture.
  uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
  // The stored order is R, G, B, A: 0x80FF2010 becomes the bytes FF 20 10 80.
  p[0] = uint8_t(argb >> 16);
  p[1] = uint8_t(argb >> 8);
  p[2] = uint8_t(argb);
  p[3] = uint8_t(argb >> 24);
}

uint32_t SPicture::At(int x, int y) const {
  const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
  return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

SPicture SPicture::Quadrants(int w, int h) {
  SPicture picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool right = x >= w / 2, bottom = y >= h / 2;
      picture.Set(x, y, bottom ? (right ? 0xFFFFFFFF : 0xFF0000FF) : (right ? 0xFF00FF00 : 0xFFFF0000));
    }
  return picture;
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The stream's state reports both a failed open and a failed write, so false means the file may
  // be missing or incomplete.
  return bool(file);
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

namespace {

void Put16(Bytes* out, uint32_t v) { out->insert(out->end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes* out, uint32_t v) { out->insert(out->end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
void Patch32(Bytes* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = uint8_t(v >> (8 * i));
}

// The picture's colours in order of appearance, and each pixel's index among them.
struct SIndexed {
  std::vector<uint32_t> colours;
  std::vector<uint32_t> indices;
};

SIndexed Index(const SPicture& picture, size_t maxColours) {
  SIndexed indexed;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t colour = picture.At(x, y);
      auto it = std::find(indexed.colours.begin(), indexed.colours.end(), colour);
      if (it == indexed.colours.end()) {
        // Throws at the first colour past the limit: with maxColours 2, a third distinct colour is
        // rejected.
        if (indexed.colours.size() == maxColours) throw std::invalid_argument("too many colours for the palette");
        it = indexed.colours.insert(indexed.colours.end(), colour);
      }
      indexed.indices.push_back(uint32_t(it - indexed.colours.begin()));
    }
  return indexed;
}

// An 8-bit channel into a mask's bits, rounded.
uint32_t IntoMask(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // top is the mask's largest value once shifted down, assuming its bits are contiguous: 0x03E0
  // gives shift 5 and top 31. Being 64-bit, the product below cannot overflow even for a full
  // 32-bit mask.
  const uint64_t top = mask >> shift;
  // Rounds 0-255 onto 0-top: red 200 into 0x03E0 gives (200 * 31 + 127) / 255 = 24, stored as 24
  // << 5 = 0x300.
  return uint32_t((value * top + 127) / 255) << shift;
}

// Runs of RLE8 or RLE4 for one row of indices: repeats as runs, stretches without repeats as
// literal (absolute) runs.
void RleRow(const std::vector<uint32_t>& row, bool four, Bytes* out) {
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && row[i + run] == row[i] && run < 255) ++run;
    // Two or more equal indices become an encoded run of count then index, and RLE4 repeats the
    // index in both nibbles: 5, 5, 5 gives 03 05 in RLE8 and 03 55 in RLE4.
    if (run >= 2) {
      out->insert(out->end(), {uint8_t(run), uint8_t(four ? row[i] << 4 | row[i] : row[i])});
      i += run;
      continue;
    }
    // The literal stretch stops just before two equal indices so they can start a run: for 1, 2,
    // 3, 3 it takes 1 and 2, and the 3s follow as a run.
    size_t literal = 1;
    while (i + literal < row.size() && literal < 255 &&
           (i + literal + 1 >= row.size() || row[i + literal] != row[i + literal + 1]))
      ++literal;
    // Absolute mode needs at least three indices, because a zero byte followed by 0, 1 or 2 is an
    // escape; shorter stretches go out as runs of one.
    if (literal < 3) {
      out->insert(out->end(), {1, uint8_t(four ? row[i] << 4 : row[i])});
      ++i;
      continue;
    }
    out->insert(out->end(), {0, uint8_t(literal)});
    const size_t start = out->size();
    for (size_t k = 0; k < literal; ++k) {
      if (!four) out->push_back(uint8_t(row[i + k]));
      else if (k % 2 == 0) out->push_back(uint8_t(row[i + k] << 4));
      else out->back() |= uint8_t(row[i + k]);
    }
    // Absolute data is padded to an even length: five RLE4 indices take three bytes plus one zero.
    if ((out->size() - start) % 2) out->push_back(0);
    i += literal;
  }
}

} // namespace

// ---- BMP -------------------------------------------------------------------------------------

Bytes BmpFile(const SPicture& picture, const SBmpLayout& layout) {
  const int w = picture.width, h = picture.height, bits = layout.bits;
  // A 12-byte header is the core layout, with 16-bit width and height, no compression or mask
  // fields, and 3-byte palette entries.
  const bool core = layout.headerSize == 12;
  const bool paletted = bits <= 8;
  uint32_t masks[4] = {layout.masks[0], layout.masks[1], layout.masks[2], layout.masks[3]};
  // Outside kBitFields, 16 and 32 bits get fixed 5-5-5 and 8-8-8 masks without alpha, and the
  // layout's masks are ignored.
  if (layout.coding != EBmpCoding::kBitFields) {
    if (bits == 16) { masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; masks[3] = 0; }
    if (bits == 32) { masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF; masks[3] = 0; }
  }
  uint32_t compression = 0;
  switch (layout.coding) {
    case EBmpCoding::kRgb: break;
    case EBmpCoding::kRle8: compression = 1; break;
    case EBmpCoding::kRle4: compression = 2; break;
    // A 40-byte header with an alpha mask declares compression 6 and writes four masks after it;
    // every other bit-field layout declares 3.
    case EBmpCoding::kBitFields: compression = layout.headerSize == 40 && masks[3] ? 6 : 3; break;
  }
  const SIndexed indexed = paletted ? Index(picture, size_t(1) << bits) : SIndexed();
  // A declared count decides how many entries are written: a larger one pads with zero entries, a
  // smaller one cuts the palette short.
  const uint32_t colours = layout.declaredColours ? layout.declaredColours : uint32_t(indexed.colours.size());

  Bytes out = {'B', 'M'};
  Put32(&out, 0);  // file size, patched below
  Put32(&out, 0);
  Put32(&out, 0);  // pixel offset, patched below
  Put32(&out, layout.headerSize);
  if (core) {
    Put16(&out, uint32_t(w));
    Put16(&out, uint32_t(h));
    Put16(&out, 1);
    Put16(&out, uint32_t(bits));
  } else {
    Put32(&out, uint32_t(w));
    Put32(&out, uint32_t(layout.topDown ? -h : h));
    Put16(&out, 1);
    Put16(&out, uint32_t(bits));
    Put32(&out, compression);
    Put32(&out, 0);  // image size
    Put32(&out, 2835);
    Put32(&out, 2835);
    Put32(&out, paletted ? colours : 0);
    Put32(&out, 0);
    const bool withMasks = compression == 3 || compression == 6;
    // Headers of 56 bytes or more hold four mask fields, written as zero unless a masked coding is
    // used. The resize then zero-fills the rest up to 14 + headerSize, for example 52 more bytes
    // for 108.
    if (layout.headerSize > 40) {
      for (int i = 0; i < 4; ++i) Put32(&out, withMasks ? masks[i] : 0);
      out.resize(14 + layout.headerSize, 0);
    } else if (withMasks) {
      for (int i = 0; i < (compression == 6 ? 4 : 3); ++i) Put32(&out, masks[i]);
    }
  }
  // Entries are B, G, R plus a zero byte except in the core layout; entries past the picture's
  // colours are zero.
  if (paletted) {
    for (uint32_t i = 0; i < colours; ++i) {
      const uint32_t c = i < indexed.colours.size() ? indexed.colours[i] : 0;
      out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
      if (!core) out.push_back(0);
    }
  }
  Patch32(&out, 10, uint32_t(out.size()));

  for (int fileRow = 0; fileRow < h; ++fileRow) {
    const int y = layout.topDown ? fileRow : h - 1 - fileRow;
    if (layout.coding == EBmpCoding::kRle8 || layout.coding == EBmpCoding::kRle4) {
      std::vector<uint32_t> row(indexed.indices.begin() + size_t(y) * w, indexed.indices.begin() + size_t(y + 1) * w);
      RleRow(row, layout.coding == EBmpCoding::kRle4, &out);
      // Each row ends with the end-of-line escape 00 00, and the last row with end-of-bitmap 00
      // 01; RLE rows get no four-byte padding.
      out.insert(out.end(), {0, uint8_t(fileRow + 1 == h ? 1 : 0)});
      continue;
    }
    const size_t start = out.size();
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    for (int x = 0; x < w; ++x) {
      const uint32_t argb = picture.At(x, y);
      const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
      if (paletted) {
        // Indices are packed high bits first, so at 4 bits the indices 3 and 10 make 0x3A. A byte
        // is flushed when exactly eight bits have collected, which holds for depths that divide 8.
        bitBuffer = bitBuffer << bits | indexed.indices[size_t(y) * w + x];
        if ((bitCount += bits) == 8) {
          out.push_back(uint8_t(bitBuffer));
          bitBuffer = 0;
          bitCount = 0;
        }
      } else if (bits == 24) {
        out.insert(out.end(), {uint8_t(b), uint8_t(g), uint8_t(r)});
      } else {
        const uint32_t v = IntoMask(r, masks[0]) | IntoMask(g, masks[1]) | IntoMask(b, masks[2]) | IntoMask(a, masks[3]);
        if (bits == 16) Put16(&out, v);
        else Put32(&out, v);
      }
    }
    // A partial last byte keeps its indices in the high bits, so five 1-bit indices 10110 give
    // 0xB0; every row is then padded to a multiple of four bytes.
    if (bitCount) out.push_back(uint8_t(bitBuffer << (8 - bitCount)));
    while ((out.size() - start) % 4) out.push_back(0);
  }
  Patch32(&out, 2, uint32_t(out.size()));
  return out;
}

// ---- TGA -------------------------------------------------------------------------------------

namespace {

void TgaPixel(uint32_t argb, int bits, bool grey, Bytes* out) {
  const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  if (grey) {
    out->push_back(uint8_t(r));
    if (bits == 16) out->push_back(uint8_t(a));
    return;
  }
  switch (bits) {
    case 15: case 16:
      // Packs 5-5-5 with rounding, red highest. Only 16 bits may set the top bit, for alpha of 128
      // or more: opaque red gives 0xFC00.
      Put16(out, (bits == 16 && a >= 128 ? 0x8000u : 0u) | (r * 31 + 127) / 255 << 10 | (g * 31 + 127) / 255 << 5 |
                     (b * 31 + 127) / 255);
      break;
    case 24: out->insert(out->end(), {uint8_t(b), uint8_t(g), uint8_t(r)}); break;
    default: out->insert(out->end(), {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)}); break;
  }
}

} // namespace

Bytes TgaFile(const SPicture& picture, const STgaLayout& layout) {
  const int w = picture.width, h = picture.height;
  // Stored indices are one byte offset by mapFirst, so at most 256 - mapFirst colours fit:
  // mapFirst 250 leaves six.
  const SIndexed indexed = layout.kind == 1 ? Index(picture, 256 - layout.mapFirst) : SIndexed();
  static const char kId[] = "vela";
  // Writes the ID length, the colour-map type (1 only for kind 1) and the image type plus 8 for
  // run-length coding, e.g. 10 for run-length true colour.
  Bytes out = {uint8_t(sizeof kId - 1), uint8_t(layout.kind == 1 ? 1 : 0),
               uint8_t(layout.kind | (layout.rle ? 8 : 0))};
  Put16(&out, layout.kind == 1 ? layout.mapFirst : 0);
  Put16(&out, layout.kind == 1 ? uint32_t(indexed.colours.size()) : 0);
  out.push_back(uint8_t(layout.kind == 1 ? layout.mapBits : 0));
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, uint32_t(w));
  Put16(&out, uint32_t(h));
  out.push_back(uint8_t(layout.bits));
  out.push_back(uint8_t(layout.alphaBits | (layout.rightToLeft ? 0x10 : 0) | (layout.topDown ? 0x20 : 0)));
  out.insert(out.end(), kId, kId + sizeof kId - 1);
  for (uint32_t colour : indexed.colours) TgaPixel(colour, layout.mapBits, false, &out);

  // Every pixel's stored bytes, in file order.
  std::vector<Bytes> pixels;
  for (int fileRow = 0; fileRow < h; ++fileRow)
    for (int column = 0; column < w; ++column) {
      const int y = layout.topDown ? fileRow : h - 1 - fileRow, x = layout.rightToLeft ? w - 1 - column : column;
      Bytes pixel;
      if (layout.kind == 1) pixel.push_back(uint8_t(layout.mapFirst + indexed.indices[size_t(y) * w + x]));
      else TgaPixel(picture.At(x, y), layout.bits, layout.kind == 3, &pixel);
      pixels.push_back(pixel);
    }
  if (!layout.rle) {
    for (const Bytes& pixel : pixels) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
  }
  // Packets run across rows, as most writers let them.
  for (size_t i = 0; i < pixels.size();) {
    size_t run = 1;
    while (i + run < pixels.size() && pixels[i + run] == pixels[i] && run < 128) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(0x80 | (run - 1)));
      out.insert(out.end(), pixels[i].begin(), pixels[i].end());
      i += run;
      continue;
    }
    size_t raw = 1;
    // A raw packet grows until the next two pixels match, up to 128: A B C C gives 01 A B, then 81
    // C.
    while (i + raw < pixels.size() && raw < 128 && (i + raw + 1 >= pixels.size() || pixels[i + raw] != pixels[i + raw + 1]))
      ++raw;
    out.push_back(uint8_t(raw - 1));
    for (size_t k = 0; k < raw; ++k) out.insert(out.end(), pixels[i + k].begin(), pixels[i + k].end());
    i += raw;
  }
  return out;
}
