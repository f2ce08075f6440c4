// The picture readers on their own: every BMP and TGA layout decoded texel for texel, files that
// run out, headers that claim more than their bytes hold, and the damaged files that used to
// read memory they should not.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PictureWriters.h"
#include "TexturesFixture.h"
#include "d3dx9.h"
#include "picture.h"

namespace {

// Seven colours, among them transparent black and half-transparent magenta, in runs (the left
// columns) and in a pattern without runs (the rest), at an odd size so that rows need padding.
SPicture Sample() {
  // Row y of the five left columns repeats kColours[y], giving runs of five texels; the other
  // columns take (x * 3 + y) % 7, which moves 3 steps per column and so never repeats a neighbour:
  // on row 0, x = 5 gives 15 % 7 = 1 (green) and x = 6 gives 18 % 7 = 4 (transparent black).
  static const uint32_t kColours[7] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                       0x00000000, 0x80FF00FF, 0xFF000000};
  // At 13 texels a 24-bit row holds 39 bytes and a BMP pads it to 40; a 4-bit row holds 7 bytes,
  // padded to 8.
  SPicture picture(13, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) picture.Set(x, y, kColours[x < 5 ? y % 7 : (x * 3 + y) % 7]);
  return picture;
}

// Only opaque black and opaque white, so the picture fits the two-entry palette of the 1-bit
// layout and LayoutCases expects it back unchanged.
SPicture TwoColours() {
  SPicture picture(13, 7, 0xFF000000);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x)
      if ((x + y) % 3 == 0) picture.Set(x, y, 0xFFFFFFFF);
  return picture;
}

SPicture Greys() {
  SPicture picture(13, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) {
      // Each grey is a multiple of 85 taken modulo 256: 0, 85, 170, 255, then it wraps, so x + y =
      // 4 gives 340 % 256 = 84.
      const uint32_t grey = (x < 5 ? y : x + y) * 85 % 256;
      // Even columns carry alpha 0x40 and odd ones are opaque; the same value goes into red, green
      // and blue through the 0x010101 multiplier.
      picture.Set(x, y, (x % 2 ? 0xFF000000u : 0x40000000u) | grey * 0x010101u);
    }
  return picture;
}

// The picture as a reader gives it back when the file keeps alpha to `alphaBits` bits
// (0: opaque, 1: set from half way up).
SPicture WithAlphaBits(SPicture picture, int alphaBits) {
  // Only the alpha byte, index 3 of each RGBA quad, changes; alphaBits of 8 or more leaves the
  // picture as it is.
  for (size_t i = 3; i < picture.rgba.size(); i += 4) {
    const uint32_t a = picture.rgba[i];
    if (alphaBits == 0) picture.rgba[i] = 255;
    else if (alphaBits == 1) picture.rgba[i] = a >= 128 ? 255 : 0;
    else if (alphaBits < 8) {
      // Rounds to the nearest of top + 1 stored levels, then widens back: for 4 bits, top = 15,
      // and alpha 0x80 is stored as (1920 + 127) / 255 = 8 and read back as (2040 + 7) / 15 = 136.
      const uint32_t top = (1u << alphaBits) - 1, stored = (a * top + 127) / 255;
      picture.rgba[i] = uint8_t((stored * 255 + top / 2) / top);
    }
  }
  return picture;
}

// Both results start as E_FAIL, so a step that never ran (a failed header read, a texture that
// could not be made) still reads as failure; rgba stays empty unless both the load and the lock
// succeed.
struct SDecoded {
  HRESULT info = E_FAIL;
  HRESULT decode = E_FAIL;
  D3DXIMAGE_INFO description = {};
  std::vector<uint8_t> rgba;  // as read back from an A8R8G8B8 surface of the picture's size
};

class ImageFileReaders : public TexturesFixture {
protected:
  // Writes the bytes to a file and reads them as the engine does: the description, then the
  // pixels loaded without scaling into a 32-bit surface, read back as RGBA.
  SDecoded Decode(const Bytes& file, bool tga) {
    // The .tga name matters: ReadOrAreRefused below passes the extension to the reader as its TGA
    // flag, while every other kind is written under the same neutral name.
    const std::string path = PathOf(tga ? "picture.tga" : "picture.bin");
    EXPECT_TRUE(WriteBytes(path, file));
    SDecoded decoded;
    decoded.info = D3DXGetImageInfoFromFileA(path.c_str(), &decoded.description);
    if (decoded.info != D3D_OK) return decoded;
    IDirect3DTexture9* texture = nullptr;
    const UINT width = decoded.description.Width, height = decoded.description.Height;
    // The texture takes exactly the size the header reported, so with D3DX_FILTER_NONE below each
    // file texel lands on one surface texel and any error shows up texel for texel in SamePixels.
    EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                               nullptr));
    if (!texture) return decoded;
    IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &surface));
    decoded.decode =
        D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, path.c_str(), nullptr, D3DX_FILTER_NONE, 0, nullptr);
    // The surface reference is dropped once loading is done; the lock below goes through the
    // texture's level 0.
    surface->Release();
    D3DLOCKED_RECT locked;
    // Pixels are read back only after a successful load; otherwise rgba stays empty, which
    // SamePixels reports as a size mismatch.
    if (decoded.decode == D3D_OK && texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
          uint32_t argb;
          // Rows start Pitch bytes apart, which may exceed width * 4, and memcpy reads the 32-bit
          // texel without relying on the alignment of the locked pointer.
          std::memcpy(&argb, static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * 4, 4);
          // The 0xAARRGGBB texel is split into R, G, B, A bytes, the order SPicture::rgba keeps.
          decoded.rgba.insert(decoded.rgba.end(),
                              {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
        }
      texture->UnlockRect(0);
    }
    texture->Release();
    return decoded;
  }
};

::testing::AssertionResult SamePixels(const SPicture& expected, const std::vector<uint8_t>& rgba) {
  if (rgba.size() != expected.rgba.size()) return ::testing::AssertionFailure() << "size " << rgba.size();
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * expected.width + x) * 4];
      // Rebuilds the same 0xAARRGGBB form that SPicture::At returns; only the first differing
      // texel is reported, with its coordinates.
      const uint32_t got = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      if (got != expected.At(x, y)) {
        char text[64];
        std::snprintf(text, sizeof text, "at (%d, %d) expected 0x%08X, got 0x%08X", x, y, expected.At(x, y), got);
        return ::testing::AssertionFailure() << text;
      }
    }
  return ::testing::AssertionSuccess();
}

// One decoding case: the label printed on failure, the file bytes, whether they are written as
// .tga, the format the header must report, and the picture expected back.
struct SLayoutCase {
  const char* what;
  Bytes file;
  bool tga;
  D3DFORMAT format;
  SPicture expected;
};

// Each file starts from a default layout, which the unedited cases show to be 24-bit for both BMP
// and TGA, and the lambda changes only the fields the case is about.
std::vector<SLayoutCase> LayoutCases() {
  const SPicture sample = Sample(), greys = Greys();
  auto bmp = [&](const SPicture& picture, std::function<void(SBmpLayout&)> edit) {
    SBmpLayout layout;
    edit(layout);
    return BmpFile(picture, layout);
  };
  auto tga = [&](const SPicture& picture, std::function<void(STgaLayout&)> edit) {
    STgaLayout layout;
    edit(layout);
    return TgaFile(picture, layout);
  };
  using C = EBmpCoding;
  // Palette and colour-only layouts expect alpha forced opaque, the 1-5-5-5 and 4-4-4-4 layouts
  // expect it quantised, and only layouts with 8 alpha bits (32-bit masks, 32-bit TGA, 32-bit map
  // entries, grey with alpha) expect Sample or Greys unchanged.
  return {
      {"BMP 1-bit, core header", bmp(TwoColours(), [](SBmpLayout& l) { l.bits = 1; l.headerSize = 12; }), false,
       D3DFMT_P8, TwoColours()},
      {"BMP 4-bit", bmp(sample, [](SBmpLayout& l) { l.bits = 4; }), false, D3DFMT_P8, WithAlphaBits(sample, 0)},
      {"BMP 8-bit, top-down", bmp(sample, [](SBmpLayout& l) { l.bits = 8; l.topDown = true; }), false, D3DFMT_P8,
       WithAlphaBits(sample, 0)},
      {"BMP RLE8", bmp(sample, [](SBmpLayout& l) { l.bits = 8; l.coding = C::kRle8; }), false, D3DFMT_P8,
       WithAlphaBits(sample, 0)},
      {"BMP RLE4", bmp(sample, [](SBmpLayout& l) { l.bits = 4; l.coding = C::kRle4; }), false, D3DFMT_P8,
       WithAlphaBits(sample, 0)},
      {"BMP 16-bit 5-5-5", bmp(sample, [](SBmpLayout& l) { l.bits = 16; }), false, D3DFMT_X1R5G5B5,
       WithAlphaBits(sample, 0)},
      {"BMP 16-bit 5-6-5 masks",
       bmp(sample, [](SBmpLayout& l) { l.bits = 16; l.coding = C::kBitFields; l.masks[0] = 0xF800; l.masks[1] = 0x07E0;
                                       // Red in the top five bits, green in the middle six, blue
                                       // in the low five, with no alpha mask, reported as R5G6B5.
                                       l.masks[2] = 0x001F; }),
       false, D3DFMT_R5G6B5, WithAlphaBits(sample, 0)},
      {"BMP 16-bit 1-5-5-5 masks",
       bmp(sample, [](SBmpLayout& l) { l.bits = 16; l.coding = C::kBitFields; l.headerSize = 56; l.masks[0] = 0x7C00;
                                       // The 56-byte header has room for the alpha mask 0x8000, so
                                       // one bit of alpha survives and the reader reports
                                       // A1R5G5B5; Sample's 0x80 counts as set.
                                       l.masks[1] = 0x03E0; l.masks[2] = 0x001F; l.masks[3] = 0x8000; }),
       false, D3DFMT_A1R5G5B5, WithAlphaBits(sample, 1)},
      {"BMP 16-bit 4-4-4-4 masks",
       bmp(sample, [](SBmpLayout& l) { l.bits = 16; l.coding = C::kBitFields; l.headerSize = 108; l.masks[0] = 0x0F00;
                                       // Four bits per channel including alpha, in a 108-byte
                                       // header; Sample's 0x80 alpha comes back as 136, as traced
                                       // in WithAlphaBits.
                                       l.masks[1] = 0x00F0; l.masks[2] = 0x000F; l.masks[3] = 0xF000; }),
       false, D3DFMT_A4R4G4B4, WithAlphaBits(sample, 4)},
      {"BMP 24-bit", bmp(sample, [](SBmpLayout&) {}), false, D3DFMT_R8G8B8, WithAlphaBits(sample, 0)},
      {"BMP 24-bit, core header", bmp(sample, [](SBmpLayout& l) { l.headerSize = 12; }), false, D3DFMT_R8G8B8,
       WithAlphaBits(sample, 0)},
      {"BMP 32-bit", bmp(sample, [](SBmpLayout& l) { l.bits = 32; }), false, D3DFMT_X8R8G8B8,
       WithAlphaBits(sample, 0)},
      {"BMP 32-bit, alpha mask in a version 5 header",
       bmp(sample, [](SBmpLayout& l) { l.bits = 32; l.coding = C::kBitFields; l.headerSize = 124; l.masks[0] = 0xFF0000;
                                       // All four masks cover a full byte, so alpha survives
                                       // exactly and the expected picture is Sample itself.
                                       l.masks[1] = 0xFF00; l.masks[2] = 0xFF; l.masks[3] = 0xFF000000; }),
       false, D3DFMT_A8R8G8B8, sample},
      {"BMP 32-bit, alpha mask after a version 3 header",
       bmp(sample, [](SBmpLayout& l) { l.bits = 32; l.coding = C::kBitFields; l.masks[0] = 0xFF0000;
                                       // With the default header size the alpha mask follows the
                                       // header instead of sitting in it, and the reader must
                                       // still honour it.
                                       l.masks[1] = 0xFF00; l.masks[2] = 0xFF; l.masks[3] = 0xFF000000; }),
       false, D3DFMT_A8R8G8B8, sample},
      {"BMP 32-bit, blue-green-red masks",
       bmp(sample, [](SBmpLayout& l) { l.bits = 32; l.coding = C::kBitFields; l.masks[0] = 0xFF; l.masks[1] = 0xFF00;
                                       // Red comes from the low byte and blue from the high byte,
                                       // the reverse of X8R8G8B8; the texels must still match
                                       // Sample, so the reader follows the masks, not a fixed byte
                                       // order.
                                       l.masks[2] = 0xFF0000; }),
       false, D3DFMT_X8R8G8B8, WithAlphaBits(sample, 0)},
      {"TGA 24-bit", tga(sample, [](STgaLayout&) {}), true, D3DFMT_R8G8B8, WithAlphaBits(sample, 0)},
      {"TGA 24-bit RLE, top-down", tga(sample, [](STgaLayout& l) { l.rle = true; l.topDown = true; }), true,
       D3DFMT_R8G8B8, WithAlphaBits(sample, 0)},
      {"TGA 32-bit with alpha", tga(sample, [](STgaLayout& l) { l.bits = 32; l.alphaBits = 8; }), true,
       D3DFMT_A8R8G8B8, sample},
      {"TGA 32-bit RLE, right to left",
       tga(sample, [](STgaLayout& l) { l.bits = 32; l.alphaBits = 8; l.rle = true; l.rightToLeft = true; }), true,
       D3DFMT_A8R8G8B8, sample},
      {"TGA 32-bit without alpha bits", tga(sample, [](STgaLayout& l) { l.bits = 32; }), true, D3DFMT_X8R8G8B8,
       WithAlphaBits(sample, 0)},
      {"TGA 16-bit with an alpha bit", tga(sample, [](STgaLayout& l) { l.bits = 16; l.alphaBits = 1; }), true,
       D3DFMT_A1R5G5B5, WithAlphaBits(sample, 1)},
      {"TGA 16-bit RLE with an alpha bit",
       tga(sample, [](STgaLayout& l) { l.bits = 16; l.alphaBits = 1; l.rle = true; }), true, D3DFMT_A1R5G5B5,
       WithAlphaBits(sample, 1)},
      {"TGA 16-bit without alpha bits", tga(sample, [](STgaLayout& l) { l.bits = 16; }), true, D3DFMT_X1R5G5B5,
       WithAlphaBits(sample, 0)},
      {"TGA 15-bit", tga(sample, [](STgaLayout& l) { l.bits = 15; }), true, D3DFMT_X1R5G5B5,
       WithAlphaBits(sample, 0)},
      {"TGA colour-mapped", tga(sample, [](STgaLayout& l) { l.kind = 1; l.bits = 8; }), true, D3DFMT_P8,
       WithAlphaBits(sample, 0)},
      {"TGA colour-mapped RLE, 32-bit entries from index 5",
       tga(sample, [](STgaLayout& l) { l.kind = 1; l.bits = 8; l.rle = true; l.mapBits = 32; l.alphaBits = 8;
                                       // Map entries are 32-bit with 8 alpha bits and start at
                                       // index 5, so the palette keeps Sample's alpha while the
                                       // header still reports P8.
                                       l.mapFirst = 5; }),
       true, D3DFMT_P8, sample},
      {"TGA grey", tga(greys, [](STgaLayout& l) { l.kind = 3; l.bits = 8; }), true, D3DFMT_X8R8G8B8,
       WithAlphaBits(greys, 0)},
      {"TGA grey with alpha, RLE", tga(greys, [](STgaLayout& l) { l.kind = 3; l.bits = 16; l.rle = true; }), true,
       D3DFMT_A8R8G8B8, greys},
  };
}

// ---- layouts ---------------------------------------------------------------------------------

TEST_F(ImageFileReaders, EveryLayoutDecodesTexelForTexelAndReportsItsFormat) {
  for (const SLayoutCase& c : LayoutCases()) {
    const SDecoded decoded = Decode(c.file, c.tga);
    // An ASSERT inside the loop ends the whole test at the first case whose header or load fails,
    // so the cases after it are not run.
    ASSERT_EQ(D3D_OK, decoded.info) << c.what;
    EXPECT_EQ(c.tga ? D3DXIFF_TGA : D3DXIFF_BMP, decoded.description.ImageFileFormat) << c.what;
    EXPECT_EQ(c.format, decoded.description.Format) << c.what;
    EXPECT_EQ(UINT(c.expected.width), decoded.description.Width) << c.what;
    EXPECT_EQ(UINT(c.expected.height), decoded.description.Height) << c.what;
    ASSERT_EQ(D3D_OK, decoded.decode) << c.what;
    EXPECT_TRUE(SamePixels(c.expected, decoded.rgba)) << c.what;
  }
}

TEST_F(ImageFileReaders, DataThatRunsOutIsInvalidNeverBlack) {
  for (const SLayoutCase& c : LayoutCases()) {
    // Cut anywhere in the pixels (here three quarters in, and one pixel short of the end).
    for (size_t keep : {c.file.size() * 3 / 4, c.file.size() - 4}) {
      const SDecoded decoded = Decode(Bytes(c.file.begin(), c.file.begin() + keep), c.tga);
      // The refusal may come from the header read or from the load; what must not happen is both
      // succeeding with the missing texels filled in.
      EXPECT_TRUE(decoded.info == D3DXERR_INVALIDDATA || decoded.decode == D3DXERR_INVALIDDATA)
          << c.what << " cut to " << keep << " of " << c.file.size() << " bytes";
    }
  }
}

// ---- palettes and run-length escapes -----------------------------------------------------------

TEST_F(ImageFileReaders, IndicesBeyondThePaletteAreOpaqueBlack) {
  // Four colours used, two declared: the other two indices reach past the palette.
  SPicture picture(8, 2);
  const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 2; ++y) picture.Set(x, y, colours[x % 4]);
  // expected keeps columns 0, 1, 4 and 5 and turns columns 2, 3, 6 and 7, whose indices lie past
  // the palette, opaque black.
  SPicture expected = picture;
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 2; ++y)
      if (x % 4 >= 2) expected.Set(x, y, 0xFF000000);
  // The same rule must hold whether the indices arrive as plain 8-bit rows or in RLE8 runs.
  for (EBmpCoding coding : {EBmpCoding::kRgb, EBmpCoding::kRle8}) {
    SBmpLayout layout;
    layout.bits = 8;
    layout.coding = coding;
    layout.declaredColours = 2;
    const SDecoded decoded = Decode(BmpFile(picture, layout), false);
    ASSERT_EQ(D3D_OK, decoded.decode);
    EXPECT_TRUE(SamePixels(expected, decoded.rgba));
  }
  // A colour map starting at entry 5 leaves indices 0 to 4 outside it.
  STgaLayout layout;
  layout.kind = 1;
  layout.bits = 8;
  layout.mapFirst = 5;
  Bytes tga = TgaFile(picture, layout);
  // The final byte is an 8-bit index; index 2 lies below mapFirst 5, so that texel must read as
  // opaque black.
  tga[tga.size() - 1] = 2;  // the last pixel in file order: top right
  const SDecoded decoded = Decode(tga, true);
  ASSERT_EQ(D3D_OK, decoded.decode);
  expected = picture;
  // Only that texel changes; every other index the writer chose lies inside the map.
  expected.Set(7, 0, 0xFF000000);
  EXPECT_TRUE(SamePixels(expected, decoded.rgba));
}

TEST_F(ImageFileReaders, RunLengthEscapesSkipTexelsButNeverLeaveThePicture) {
  // One colour only: the streams below use index 0 and expect green back.
  SPicture picture(6, 4, 0xFF00FF00);
  SBmpLayout layout;
  layout.bits = 8;
  layout.coding = EBmpCoding::kRle8;
  const Bytes plain = BmpFile(picture, layout);
  const size_t pixels = plain[10];  // the pixel offset fits one byte here
  // Keeps everything before the pixel offset, header and palette, and puts a hand-written RLE8
  // stream in place of the pixel data.
  auto withStream = [&](const Bytes& stream) {
    Bytes file(plain.begin(), plain.begin() + pixels);
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
  };
  // Bottom row: two texels, then move 1 right and 2 up; one texel there, then the end.
  const SDecoded skipped = Decode(withStream({2, 0, 0, 2, 1, 2, 1, 0, 0, 1}), false);
  ASSERT_EQ(D3D_OK, skipped.decode);
  // Texels the stream skips or never reaches come back as transparent black, not as the palette's
  // first colour.
  SPicture expected(6, 4, 0x00000000);
  expected.Set(0, 3, 0xFF00FF00);
  expected.Set(1, 3, 0xFF00FF00);
  expected.Set(3, 1, 0xFF00FF00);
  EXPECT_TRUE(SamePixels(expected, skipped.rgba));

  // Each stream is wrong in one way: a move of 7 on a row 6 wide, a move of 5 rows in a picture 4
  // high, a run of 6 and an end-of-line with no end-of-bitmap after it, and an absolute run
  // announcing 6 indices with only 2 bytes behind it.
  const struct {
    const char* what;
    Bytes stream;
  } refused[] = {
      {"a move past the right edge", {0, 2, 7, 0, 0, 1}},
      {"a move past the top", {0, 2, 0, 5, 0, 1}},
      {"rows missing, no end", {6, 0, 0, 0}},
      {"a literal run cut short", {0, 6, 0, 0}},
  };
  for (const auto& c : refused) {
    const SDecoded decoded = Decode(withStream(c.stream), false);
    // These are expected at the header stage, so the reader has to walk the whole run-length
    // stream before it reports a description.
    EXPECT_EQ(D3DXERR_INVALIDDATA, decoded.info) << c.what;
  }
}

// ---- claims the bytes cannot keep ---------------------------------------------------------------

// A minimal baseline JPEG, every block flat grey, as the fixture writes it.
Bytes FlatJpeg(int width, int height, int components) {
  // The process id keeps concurrent test processes from sharing the temporary file, which is
  // removed once its bytes are read.
  const std::string path = (std::filesystem::temp_directory_path() / ("vela-jpeg-" + std::to_string(getpid()))).string();
  EXPECT_TRUE(WriteFlatJpeg(path, width, height, components));
  Bytes bytes = ReadBytes(path);
  std::filesystem::remove(path);
  return bytes;
}

// Offset of the first 0xFF byte followed by the marker, or jpeg.size() when there is none; callers
// add field offsets to it.
size_t FindMarker(const Bytes& jpeg, uint8_t marker) {
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  return jpeg.size();
}

// PNG stores lengths and sizes big-endian.
void PutBe32(Bytes* out, uint32_t v) {
  out->insert(out->end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// A chunk is length, type, data and a CRC-32 over type and data only, so start marks where the
// type begins and the length stays out of the CRC.
void PngChunk(Bytes* png, const char* type, const Bytes& data) {
  PutBe32(png, uint32_t(data.size()));
  const size_t start = png->size();
  png->insert(png->end(), type, type + 4);
  png->insert(png->end(), data.begin(), data.end());
  PutBe32(png, uint32_t(crc32(0, png->data() + start, uInt(png->size() - start))));
}

// An 8-bit RGB PNG header, then `dataBytes` of image data that could not inflate to it.
Bytes PngClaiming(uint32_t width, uint32_t height, size_t dataBytes) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  PutBe32(&header, width);
  PutBe32(&header, height);
  // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace method 0.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PngChunk(&png, "IHDR", header);
  // 8000 x 8000 RGB needs 8000 * (8000 * 3 + 1) = 192,008,000 filtered bytes, far more than 100
  // bytes of deflate data can expand to.
  PngChunk(&png, "IDAT", Bytes(dataBytes, 0));
  PngChunk(&png, "IEND", {});
  return png;
}

TEST_F(ImageFileReaders, HeadersClaimingMoreThanTheBytesCanEncodeAreRefusedUpFront) {
  SBmpLayout bmpLayout;
  Bytes bmp = BmpFile(SPicture(4, 4), bmpLayout);
  auto bmpClaiming = [&](int32_t width, int32_t height) {
    Bytes file = bmp;
    for (int i = 0; i < 4; ++i) {
      // Width at offset 18 and height at offset 22, little-endian 32-bit values; a negative height
      // marks a top-down BMP, as 9000 x -9000 uses.
      file[18 + i] = uint8_t(uint32_t(width) >> (8 * i));
      file[22 + i] = uint8_t(uint32_t(height) >> (8 * i));
    }
    return file;
  };
  // Thirty bytes of run-length TGA: two packets of 128 grey texels can never make 4096 x 4096.
  Bytes rleTga = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0x00, 0x10, 8, 0};
  // Each 0xFF packet header is a run of 128 texels of value 0x80, so these packets cover 768
  // texels against the 16,777,216 claimed.
  for (int i = 0; i < 6; ++i) rleTga.insert(rleTga.end(), {0xFF, 0x80});
  Bytes jpegClaim = FlatJpeg(16, 16, 3);
  // In the SOF0 segment the 16-bit height sits at offsets 5 and 6 from the marker and the width at
  // 7 and 8, both big-endian, so 0x2000 is 8192.
  const size_t frame = FindMarker(jpegClaim, 0xC0);
  jpegClaim[frame + 5] = 0x20;  // 8192 high
  jpegClaim[frame + 6] = 0x00;
  jpegClaim[frame + 7] = 0x20;  // 8192 wide
  jpegClaim[frame + 8] = 0x00;
  Bytes jpegHuge = jpegClaim;
  // 0x4000 makes both sides 16384, 268,435,456 texels in all.
  jpegHuge[frame + 5] = jpegHuge[frame + 7] = 0x40;  // 16384 x 16384

  // 64 megapixels is 67,108,864 texels: 8192 x 8192 sits exactly on that count and can only be
  // refused for lack of data, while 8193 x 8192 = 67,117,056 is over it by one column.
  const struct {
    const char* what;
    Bytes file;
    bool tga;
  } cases[] = {
      {"RLE TGA of 30 bytes claiming 4096 x 4096", rleTga, true},
      {"BMP header claiming 8192 x 8192 with 4 x 4 texels", bmpClaiming(8192, 8192), false},
      {"BMP above 64 megapixels", bmpClaiming(8193, 8192), false},
      {"BMP top-down above 64 megapixels", bmpClaiming(9000, -9000), false},
      {"PNG claiming 8000 x 8000 from 100 bytes of data", PngClaiming(8000, 8000, 100), false},
      {"PNG above 64 megapixels", PngClaiming(9000, 9000, 1 << 20), false},
      {"JPEG claiming 8192 x 8192 from one MCU of data", jpegClaim, false},
      {"JPEG of 16384 x 16384", jpegHuge, false},
  };
  // Only info is checked, so each claim must be refused while the header is read, before Decode
  // makes a texture of the claimed size.
  for (const auto& c : cases) EXPECT_EQ(D3DXERR_INVALIDDATA, Decode(c.file, c.tga).info) << c.what;
}

// ---- JPEG ----------------------------------------------------------------------------------------

TEST_F(ImageFileReaders, DamagedJpegsAreInvalid) {
  // Huffman table counts adding up to far more than 256 codes, in 23 bytes.
  Bytes counts = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
  // Sixteen counts of 0xFF claim 16 * 255 = 4080 codes; the file is SOI, a DHT marker, length
  // 0x0013 (two length bytes, a class byte and the sixteen counts) and ends there with no symbols.
  counts.insert(counts.end(), 16, 0xFF);
  ASSERT_EQ(23u, counts.size());
  Bytes countsInScan = FlatJpeg(16, 16, 1);
  // table points at the 0xFF of the first DHT; +2 and +3 hold its length, +4 the class and id, and
  // +5 onwards the sixteen counts.
  const size_t table = FindMarker(countsInScan, 0xC4);
  countsInScan[table + 6] = 0xFF;  // the first table now claims 255 codes two bits long
  // A scan that codes with tables no segment defined.
  Bytes undefinedTable = FlatJpeg(16, 16, 3);
  const size_t scan = FindMarker(undefinedTable, 0xDA);
  // After the SOS marker come a 2-byte length and the component count at +4; each component then
  // takes an id byte and a table byte, so +6 + 2c is component c's table byte, and 0x11 selects DC
  // and AC table 1.
  for (int c = 0; c < 3; ++c) undefinedTable[scan + 6 + 2 * c] = 0x11;
  Bytes arithmetic = FlatJpeg(16, 16, 1);
  // The byte after the 0xFF of SOF0 becomes 0xC9, the start-of-frame marker of sequential
  // arithmetic-coded JPEG.
  arithmetic[FindMarker(arithmetic, 0xC0) + 1] = 0xC9;
  const Bytes whole = FlatJpeg(64, 64, 3);
  // Keeps everything up to 20 bytes past the start of the scan header, so the scan data stops
  // early.
  const Bytes truncated(whole.begin(), whole.begin() + FindMarker(whole, 0xDA) + 20);
  // Dropping the last two bytes removes the end-of-image marker.
  Bytes noEnd(whole.begin(), whole.end() - 2);

  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"Huffman counts above 256", counts},
      {"Huffman counts above 256 before a frame", countsInScan},
      {"a scan with undefined tables", undefinedTable},
      {"arithmetic coding", arithmetic},
      {"scan data cut short", truncated},
      {"no end of image", noEnd},
  };
  for (const auto& c : cases) {
    const SDecoded decoded = Decode(c.file, false);
    EXPECT_TRUE(decoded.info == D3DXERR_INVALIDDATA || decoded.decode == D3DXERR_INVALIDDATA) << c.what;
  }
  // The uncut source decodes, so the refusals above come from the damage, not from the fixture's
  // JPEGs.
  EXPECT_EQ(D3D_OK, Decode(whole, false).decode);
}

TEST_F(ImageFileReaders, ProgressiveJpegsDecode) {
  SPicture picture = SPicture::Quadrants(48, 32);
  tjhandle encoder = tjInitCompress();
  ASSERT_NE(nullptr, encoder);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Pitch 0 lets TurboJPEG take 48 * 4 bytes per row; 4:2:0 subsampling at quality 95, written as
  // a progressive JPEG.
  ASSERT_EQ(0, tjCompress2(encoder, picture.rgba.data(), 48, 0, 32, TJPF_RGBA, &jpeg, &size, TJSAMP_420, 95,
                           TJFLAG_PROGRESSIVE));
  const Bytes file(jpeg, jpeg + size);
  // The output buffer belongs to TurboJPEG, so it is released with tjFree once copied.
  tjFree(jpeg);
  tjDestroy(encoder);
  const SDecoded decoded = Decode(file, false);
  ASSERT_EQ(D3D_OK, decoded.decode);
  EXPECT_EQ(D3DFMT_X8R8G8B8, decoded.description.Format);
  // The probes sit inside each 24 x 16 quadrant, away from the borders where subsampled chroma
  // blurs.
  for (const auto& probe : {std::make_pair(8, 8), std::make_pair(40, 8), std::make_pair(8, 24), std::make_pair(40, 24)}) {
    const uint8_t* p = &decoded.rgba[(size_t(probe.second) * 48 + probe.first) * 4];
    const uint32_t want = picture.At(probe.first, probe.second);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(int((want >> (16 - 8 * c)) & 0xFF), int(p[c]), 8) << probe.first << ", " << probe.second;
    // An X8R8G8B8 file loaded into an A8R8G8B8 surface reads as fully opaque.
    EXPECT_EQ(255, p[3]);
  }
  // Cut in its later scans, it is damaged, not a blurred picture.
  const SDecoded cut = Decode(Bytes(file.begin(), file.begin() + file.size() * 2 / 3), false);
  EXPECT_TRUE(cut.info == D3DXERR_INVALIDDATA || cut.decode == D3DXERR_INVALIDDATA);
}

// ---- files that are not files ----------------------------------------------------------------------

TEST_F(ImageFileReaders, PipesAndFoldersAreRefusedWithoutBlocking) {
  const std::string pipe = PathOf("pipe.bmp");
  // mkfifo makes a named pipe with no writer; reading it would wait for one, so the reader has to
  // refuse it without reading.
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  D3DXIMAGE_INFO info;
  EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXGetImageInfoFromFileA(pipe.c_str(), &info));
  // The fixture folder itself is a directory, not a file.
  EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXGetImageInfoFromFileA(m_Folder.string().c_str(), &info));
}

// ---- committed files ---------------------------------------------------------------------------

// fixtures/ holds a picture of every layout (the fuzzer's seeds) and, named "bad-*", the inputs
// the fuzzer found faults with. The first kind reads, the second is refused, none crashes. The
// readers are called directly: some fixtures are large pictures made of a few bytes.
TEST(ImageFileFixtures, ReadOrAreRefused) {
  // Counting the good files keeps a missing or empty fixtures folder from passing with nothing
  // checked.
  int good = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VELA_FIXTURES)) {
    const std::string name = entry.path().filename().string();
    const Bytes file = ReadBytes(entry.path().string());
    d3dximpl::SPictureInfo info;
    // The extension is the only TGA signal given to the reader.
    const HRESULT read = d3dximpl::ReadPictureInfo(file.data(), file.size(), entry.path().extension() == ".tga", &info);
    d3dximpl::CPixels pixels;
    // When the header read fails its result stands for the file, so bad files refused at either
    // stage count as refused.
    const HRESULT decoded = read == D3D_OK ? d3dximpl::DecodePicture(file.data(), file.size(), info, &pixels) : read;
    // rfind at position 0 is a prefix test for the bad- name.
    if (name.rfind("bad-", 0) == 0) {
      EXPECT_EQ(D3DXERR_INVALIDDATA, decoded) << name;
    } else {
      ++good;
      EXPECT_EQ(D3D_OK, decoded) << name;
    }
  }
  EXPECT_GT(good, 20);
}

} // namespace
