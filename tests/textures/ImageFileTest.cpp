// Picture files through D3DX: what their headers say, what a device can make of them, loading
// with scaling and format conversion, and files that are broken or lie about their size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TexturesFixture.h"
#include "d3d9.h"
#include "d3d9sim.h"
#include "d3dx9.h"

namespace {

using ImageFiles = TexturesFixture;

::testing::AssertionResult ColourNear(uint32_t expected, uint32_t actual, int tolerance, bool withAlpha = true) {
  // Channels are checked from alpha (bit 24) or, with withAlpha false, from red (bit 16) down to
  // blue, each within the tolerance.
  for (int shift = withAlpha ? 24 : 16; shift >= 0; shift -= 8)
    if (std::abs(int((expected >> shift) & 0xFF) - int((actual >> shift) & 0xFF)) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "expected 0x" << expected << ", got 0x" << actual;
  return ::testing::AssertionSuccess();
}

// ---- image information ---------------------------------------------------------------------

TEST_F(ImageFiles, InfoReportsSizeAndTheFormatEachKindOfFileLoadsAs) {
  // channels is what each file is written with: one or three channels load as X8R8G8B8 for PNG and
  // R8G8B8 for BMP and TGA, two or four as A8R8G8B8.
  const struct {
    const char* name;
    EFileKind kind;
    int channels;
    D3DFORMAT format;
    D3DXIMAGE_FILEFORMAT fileFormat;
  } cases[] = {
      {"alpha.png", EFileKind::kPng, 4, D3DFMT_A8R8G8B8, D3DXIFF_PNG},
      {"opaque.png", EFileKind::kPng, 3, D3DFMT_X8R8G8B8, D3DXIFF_PNG},
      {"grey.png", EFileKind::kPng, 1, D3DFMT_X8R8G8B8, D3DXIFF_PNG},
      {"greyalpha.png", EFileKind::kPng, 2, D3DFMT_A8R8G8B8, D3DXIFF_PNG},
      {"rgb.bmp", EFileKind::kBmp, 3, D3DFMT_R8G8B8, D3DXIFF_BMP},
      {"rgba.bmp", EFileKind::kBmp, 4, D3DFMT_A8R8G8B8, D3DXIFF_BMP},
      {"rgba.tga", EFileKind::kTga, 4, D3DFMT_A8R8G8B8, D3DXIFF_TGA},
      {"rgb.tga", EFileKind::kTga, 3, D3DFMT_R8G8B8, D3DXIFF_TGA},
  };
  // Every file holds the same 40 x 24 picture, so width and height must read the same whatever the
  // kind.
  const SPicture picture = SPicture::Quadrants(40, 24);
  for (const auto& c : cases) ASSERT_TRUE(WritePicture(PathOf(c.name), picture, c.kind, c.channels)) << c.name;
  ASSERT_TRUE(WriteFlatJpeg(PathOf("photo.jpg"), 40, 24, 3));
  ASSERT_TRUE(WriteFlatJpeg(PathOf("grey.jpg"), 40, 24, 1));
  struct SFile {
    const char* name;
    D3DFORMAT format;
    D3DXIMAGE_FILEFORMAT fileFormat;
  };
  // Both JPEGs, colour and grey, report X8R8G8B8.
  std::vector<SFile> files = {{"photo.jpg", D3DFMT_X8R8G8B8, D3DXIFF_JPG}, {"grey.jpg", D3DFMT_X8R8G8B8, D3DXIFF_JPG}};
  for (const auto& c : cases) files.push_back({c.name, c.format, c.fileFormat});
  for (const SFile& c : files) {
    D3DXIMAGE_INFO info;
    // 0xCD in every byte marks fields the call leaves unwritten; any such field fails its check
    // below.
    std::memset(&info, 0xCD, sizeof(info));
    ASSERT_EQ(D3D_OK, D3DXGetImageInfoFromFileA(PathOf(c.name).c_str(), &info)) << c.name;
    EXPECT_EQ(40u, info.Width) << c.name;
    EXPECT_EQ(24u, info.Height) << c.name;
    EXPECT_EQ(1u, info.Depth) << c.name;
    EXPECT_EQ(1u, info.MipLevels) << c.name;
    EXPECT_EQ(c.format, info.Format) << c.name;
    EXPECT_EQ(D3DRTYPE_TEXTURE, info.ResourceType) << c.name;
    EXPECT_EQ(c.fileFormat, info.ImageFileFormat) << c.name;
  }
  // The JPEGs decode too: flat mid grey in both colour models.
  for (const char* name : {"photo.jpg", "grey.jpg"}) {
    IDirect3DTexture9* texture = LoadTexture(PathOf(name), D3DFMT_X8R8G8B8);
    ASSERT_NE(nullptr, texture) << name;
    // Texel (20, 12), the centre, must be 0x80 grey within one level.
    EXPECT_TRUE(ColourNear(0xFF808080, ReadTexel(texture, 0, 20, 12), 1)) << name;
    texture->Release();
  }
}

TEST_F(ImageFiles, WindowsPathsAreRead) {
  std::filesystem::create_directories(m_Folder / "Media");
  ASSERT_TRUE(WritePicture(PathOf("Media/Skin.png"), SPicture(8, 4), EFileKind::kPng, 3));
  // m_Folder's own separators are joined with backslashes, a mixed path the reader has to resolve.
  const std::string windowsPath = m_Folder.string() + "\\Media\\Skin.png";
  D3DXIMAGE_INFO info;
  ASSERT_EQ(D3D_OK, D3DXGetImageInfoFromFileA(windowsPath.c_str(), &info));
  EXPECT_EQ(8u, info.Width);
  IDirect3DTexture9* texture = LoadTexture(windowsPath, D3DFMT_X8R8G8B8);
  ASSERT_NE(nullptr, texture);
  texture->Release();
  // Names written on Windows match in any case.
  const std::string otherCase = m_Folder.string() + "\\MEDIA\\skin.PNG";
  ASSERT_EQ(D3D_OK, D3DXGetImageInfoFromFileA(otherCase.c_str(), &info));
  texture = LoadTexture(otherCase, D3DFMT_X8R8G8B8);
  ASSERT_NE(nullptr, texture);
  texture->Release();
}

// ---- broken files ------------------------------------------------------------------------------

TEST_F(ImageFiles, BrokenOrOversizedFilesAreInvalidData) {
  // Noise does not compress: the PNG's data runs over most of its length.
  SPicture noise(64, 64);
  // A fixed seed makes the noise, and so every file below, the same on each run.
  std::mt19937 random(7);
  for (uint8_t& byte : noise.rgba) byte = uint8_t(random());
  ASSERT_TRUE(WritePicture(PathOf("whole.png"), noise, EFileKind::kPng, 4));
  const std::vector<uint8_t> png = ReadBytes(PathOf("whole.png"));
  // At over 1000 bytes, half the file lies well past the 33-byte signature and header, so
  // truncated.png keeps an intact header and its info read succeeds.
  ASSERT_GT(png.size(), 1000u);
  ASSERT_TRUE(WriteBytes(PathOf("truncated.png"), std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)));
  // Twenty bytes stop inside the header chunk: 8 signature bytes, 8 of chunk length and type, 4 of
  // the width.
  ASSERT_TRUE(WriteBytes(PathOf("header-cut.png"), std::vector<uint8_t>(png.begin(), png.begin() + 20)));
  // The signature and header chunk alone, claiming 16000 x 16000 pixels (big-endian at 16 and 20).
  std::vector<uint8_t> claim(png.begin(), png.begin() + 33);
  for (size_t at : {size_t(16), size_t(20)}) {
    claim[at] = 0;
    claim[at + 1] = 0;
    // 16000 is 0x3E80, stored as 0x00 0x00 0x3E 0x80.
    claim[at + 2] = 16000 >> 8;
    claim[at + 3] = 16000 & 0xFF;
  }
  ASSERT_TRUE(WriteBytes(PathOf("claim.png"), claim));
  // The same generator continues, giving 4096 further random bytes for noise.png.
  std::vector<uint8_t> bytes(4096);
  for (uint8_t& byte : bytes) byte = uint8_t(random());
  ASSERT_TRUE(WriteBytes(PathOf("noise.png"), bytes));
  ASSERT_TRUE(WriteBytes(PathOf("empty.png"), {}));
  // The last argument is the byte count after the header, as fine.bmp bears out: 64 * 64 * 3 =
  // 12,288 is exactly its pixel data, its 192-byte rows needing no padding.
  ASSERT_TRUE(WriteBmpHeaderOnly(PathOf("huge.bmp"), 100000, 100000, 64));
  // wide.bmp carries its full 49,155-byte row plus one padding byte, yet at 16385 texels wide it
  // must still be refused.
  ASSERT_TRUE(WriteBmpHeaderOnly(PathOf("wide.bmp"), 16385, 1, 16385 * 3 + 1));
  // 100 bytes against the 12,288 that 64 x 64 at 24 bits needs.
  ASSERT_TRUE(WriteBmpHeaderOnly(PathOf("short.bmp"), 64, 64, 100));
  ASSERT_TRUE(WriteBmpHeaderOnly(PathOf("fine.bmp"), 64, 64, 64 * 64 * 3));

  // missing.png is never written, so a file that does not exist must also give D3DXERR_INVALIDDATA
  // from both calls.
  const struct {
    const char* name;
    HRESULT info;  // the header alone may be intact
  } cases[] = {
      {"truncated.png", D3D_OK},
      {"header-cut.png", D3DXERR_INVALIDDATA},
      {"noise.png", D3DXERR_INVALIDDATA},
      {"empty.png", D3DXERR_INVALIDDATA},
      {"missing.png", D3DXERR_INVALIDDATA},
      {"huge.bmp", D3DXERR_INVALIDDATA},
      {"claim.png", D3DXERR_INVALIDDATA},
      {"wide.bmp", D3DXERR_INVALIDDATA},
      {"short.bmp", D3DXERR_INVALIDDATA},
  };
  // One 64 x 64 surface is the target for every case, whatever size the file claims.
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &surface));
  for (const auto& c : cases) {
    D3DXIMAGE_INFO info;
    EXPECT_EQ(c.info, D3DXGetImageInfoFromFileA(PathOf(c.name).c_str(), &info)) << c.name;
    // Even truncated.png, whose header reads, must fail when loaded.
    EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, PathOf(c.name).c_str(), nullptr,
                                                            D3DX_DEFAULT, 0, nullptr))
        << c.name;
  }
  // D3DXERR_INVALIDDATA must be a failure code: HRESULTs with the top bit set are negative.
  EXPECT_LT(D3DXERR_INVALIDDATA, 0);
  // The same header with its pixels present is a picture.
  EXPECT_EQ(D3D_OK, D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, PathOf("fine.bmp").c_str(), nullptr,
                                             D3DX_DEFAULT, 0, nullptr));
  surface->Release();
  texture->Release();
}

// ---- texture requirements ------------------------------------------------------------------

TEST_F(ImageFiles, RequirementsRoundSizesToTheCaps) {
  // Levels count the full chain to 1 x 1 from the larger side: 100 halves to 50, 25, 12, 6, 3, 1,
  // seven levels. POW2 rounds 100 up to 128, but under a 200 maximum 150 goes down to 128 since
  // 256 would not fit; SQUAREONLY takes the larger side, and the maximum clamps 300 to 256.
  const DWORD pow2 = D3DPTEXTURECAPS_POW2, square = D3DPTEXTURECAPS_SQUAREONLY;
  const struct {
    DWORD caps;
    DWORD maxSize;
    UINT width, height;
    UINT expectedWidth, expectedHeight, expectedLevels;
  } cases[] = {
      {0, 2048, 100, 60, 100, 60, 7},
      {pow2, 2048, 100, 60, 128, 64, 8},
      {pow2, 2048, 128, 64, 128, 64, 8},
      {pow2 | square, 2048, 100, 60, 128, 128, 8},
      {square, 2048, 100, 60, 100, 100, 7},
      {0, 256, 300, 100, 256, 100, 9},
      {pow2, 256, 300, 100, 256, 128, 9},
      {pow2 | square, 256, 3000, 10, 256, 256, 9},
      {pow2, 200, 150, 150, 128, 128, 8},  // a maximum that is no power of two
  };
  for (const auto& c : cases) {
    // Each case starts from the default adapter and installs it through SetAdapter, so one case's
    // caps never carry into the next; m_pDevice sees them at once.
    d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
    adapter.halCaps.TextureCaps |= c.caps;
    adapter.halCaps.MaxTextureWidth = adapter.halCaps.MaxTextureHeight = c.maxSize;
    d3d9sim::SetAdapter(adapter);
    UINT width = c.width, height = c.height, levels = 0;
    D3DFORMAT format = D3DFMT_X8R8G8B8;
    // levels goes in as 0 with AUTOGENMIPMAP usage and comes back as the full chain count.
    ASSERT_EQ(D3D_OK, D3DXCheckTextureRequirements(m_pDevice, &width, &height, &levels, D3DUSAGE_AUTOGENMIPMAP,
                                                   &format, D3DPOOL_MANAGED))
        << c.width << " x " << c.height;
    EXPECT_EQ(c.expectedWidth, width) << c.caps << ": " << c.width << " x " << c.height;
    EXPECT_EQ(c.expectedHeight, height) << c.caps << ": " << c.width << " x " << c.height;
    EXPECT_EQ(c.expectedLevels, levels) << c.caps << ": " << c.width << " x " << c.height;
    EXPECT_EQ(D3DFMT_X8R8G8B8, format);
    // What comes back can be made.
    IDirect3DTexture9* texture = nullptr;
    // Creating a texture of the returned size confirms that the adjusted values satisfy the same
    // caps.
    EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(width, height, 0, D3DUSAGE_AUTOGENMIPMAP, format, D3DPOOL_MANAGED,
                                               &texture, nullptr));
    if (texture) texture->Release();
  }
}

TEST_F(ImageFiles, RequirementsLeaveAbsentArgumentsAloneAndClampLevels) {
  // Every pointer may be null: there is nothing to adjust, and the call still succeeds.
  EXPECT_EQ(D3D_OK, D3DXCheckTextureRequirements(m_pDevice, nullptr, nullptr, nullptr, 0, nullptr, D3DPOOL_MANAGED));
  UINT width = 64, levels = 3;
  // 3 levels fit a 64-wide texture, which allows seven (64 down to 1), so width and levels stay as
  // given.
  EXPECT_EQ(D3D_OK, D3DXCheckTextureRequirements(m_pDevice, &width, nullptr, &levels, 0, nullptr, D3DPOOL_MANAGED));
  EXPECT_EQ(64u, width);
  EXPECT_EQ(3u, levels);
  levels = 40;
  UINT height = 16;
  EXPECT_EQ(D3D_OK, D3DXCheckTextureRequirements(m_pDevice, &width, &height, &levels, 0, nullptr, D3DPOOL_MANAGED));
  // 40 levels exceeds what 64 x 16 can hold: the larger side 64 gives seven, so levels is clamped
  // to 7.
  EXPECT_EQ(7u, levels);
  // Without a device there are no caps to read, and the call is refused.
  EXPECT_EQ(D3DERR_INVALIDCALL,
            D3DXCheckTextureRequirements(nullptr, &width, &height, &levels, 0, nullptr, D3DPOOL_MANAGED));
}

TEST_F(ImageFiles, RequirementsPickTheNearestFormatTheDeviceTakes) {
  const std::vector<D3DFORMAT> all = d3d9sim::DefaultAdapter().textureFormats;
  auto without = [&](std::initializer_list<D3DFORMAT> removed) {
    std::vector<D3DFORMAT> formats;
    for (D3DFORMAT f : all)
      if (std::find(removed.begin(), removed.end(), f) == removed.end()) formats.push_back(f);
    return formats;
  };
  // Missing R8G8B8 widens to X8R8G8B8, missing A1R5G5B5 to A8R8G8B8, and missing A8R8G8B8 falls to
  // A4R4G4B4, keeping alpha; P8 and UNKNOWN become A8R8G8B8 with everything offered. A8 alone
  // cannot hold colour, and on each failure the format is left as passed in.
  const struct {
    const char* what;
    std::vector<D3DFORMAT> offered;
    D3DFORMAT wanted;
    HRESULT result;
    D3DFORMAT expected;
  } cases[] = {
      {"offered as is", all, D3DFMT_R5G6B5, D3D_OK, D3DFMT_R5G6B5},
      {"24-bit colour", without({D3DFMT_R8G8B8}), D3DFMT_R8G8B8, D3D_OK, D3DFMT_X8R8G8B8},
      {"1-bit alpha", without({D3DFMT_A1R5G5B5}), D3DFMT_A1R5G5B5, D3D_OK, D3DFMT_A8R8G8B8},
      {"8-bit alpha keeps alpha", without({D3DFMT_A8R8G8B8}), D3DFMT_A8R8G8B8, D3D_OK, D3DFMT_A4R4G4B4},
      {"palette", all, D3DFMT_P8, D3D_OK, D3DFMT_A8R8G8B8},
      {"unknown means 32-bit", all, D3DFMT_UNKNOWN, D3D_OK, D3DFMT_A8R8G8B8},
      {"colour cannot become alpha", {D3DFMT_A8}, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE, D3DFMT_X8R8G8B8},
      {"nothing offered", {}, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE, D3DFMT_A8R8G8B8},
      {"no texture format", all, D3DFMT_D24S8, D3DERR_NOTAVAILABLE, D3DFMT_D24S8},
  };
  for (const auto& c : cases) {
    d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
    // textureFormats is the list the simulated adapter accepts for textures.
    adapter.textureFormats = c.offered;
    d3d9sim::SetAdapter(adapter);
    D3DFORMAT format = c.wanted;
    UINT width = 64, height = 64;
    EXPECT_EQ(c.result, D3DXCheckTextureRequirements(m_pDevice, &width, &height, nullptr, 0, &format, D3DPOOL_MANAGED))
        << c.what;
    EXPECT_EQ(c.expected, format) << c.what;
  }
}

// ---- loading -----------------------------------------------------------------------------------

// 0xAARRGGBB of a texel in any of the colour formats, channels widened to 8 bits.
uint32_t Widen(D3DFORMAT format, uint32_t texel) {
  // Widens with rounding, value * 255 / (2^bits - 1) to the nearest integer: 16 of 31 gives (4080
  // + 15) / 31 = 132.
  auto expand = [](uint32_t value, int bits) { return (value * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1); };
  uint32_t a = 255, r = 0, g = 0, b = 0;
  switch (format) {
    // A8R8G8B8 takes its alpha, then shares the colour decoding with the formats that have none;
    // A1R5G5B5 does the same below.
    case D3DFMT_A8R8G8B8: a = texel >> 24; [[fallthrough]];
    case D3DFMT_X8R8G8B8: case D3DFMT_R8G8B8: r = (texel >> 16) & 0xFF; g = (texel >> 8) & 0xFF; b = texel & 0xFF; break;
    case D3DFMT_R5G6B5: r = expand(texel >> 11, 5); g = expand((texel >> 5) & 63, 6); b = expand(texel & 31, 5); break;
    case D3DFMT_A1R5G5B5: a = (texel & 0x8000) ? 255 : 0; [[fallthrough]];
    case D3DFMT_X1R5G5B5:
      r = expand((texel >> 10) & 31, 5); g = expand((texel >> 5) & 31, 5); b = expand(texel & 31, 5); break;
    case D3DFMT_A4R4G4B4:
      a = expand(texel >> 12, 4); r = expand((texel >> 8) & 15, 4); g = expand((texel >> 4) & 15, 4);
      b = expand(texel & 15, 4); break;
    // Any other format comes back as opaque black.
    default: break;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

TEST_F(ImageFiles, ScalingKeepsTheQuadrantsWithEveryFilter) {
  ASSERT_TRUE(WritePicture(PathOf("quadrants.png"), SPicture::Quadrants(64, 64), EFileKind::kPng, 3));
  // Five cases load the 64 x 64 picture into a 32 x 32 area, halving it, at different places on
  // the surface; the last fills the whole surface at the picture's own size.
  const struct {
    DWORD filter;
    RECT area;
  } cases[] = {
      {D3DX_DEFAULT, {0, 0, 32, 32}},       {D3DX_FILTER_POINT, {0, 0, 32, 32}},
      {D3DX_FILTER_BOX, {0, 0, 32, 32}},    {D3DX_FILTER_TRIANGLE, {16, 16, 48, 48}},
      {D3DX_FILTER_LINEAR, {8, 24, 40, 56}}, {D3DX_DEFAULT, {0, 0, 64, 64}},
  };
  for (const auto& c : cases) {
    // 0x12345678 fills the texture first, so every texel outside the destination area must keep
    // that value.
    IDirect3DTexture9* texture = MakeTexture(64, 64, D3DFMT_A8R8G8B8, {0x12345678});
    ASSERT_NE(nullptr, texture);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &surface));
    D3DXIMAGE_INFO info = {};
    ASSERT_EQ(D3D_OK, D3DXLoadSurfaceFromFileA(surface, nullptr, &c.area, PathOf("quadrants.png").c_str(), nullptr,
                                               c.filter, 0, &info));
    // The info describes the file, 64 wide, not the destination area.
    EXPECT_EQ(64u, info.Width);
    EXPECT_EQ(D3DXIFF_PNG, info.ImageFileFormat);
    surface->Release();
    const int w = c.area.right - c.area.left, h = c.area.bottom - c.area.top;
    // Probes sit at a quarter and three quarters of the area, inside each scaled quadrant: red top
    // left, green top right, blue bottom left, white bottom right; filtering blurs only near
    // quadrant borders.
    const struct {
      int x, y;
      uint32_t colour;
    } probes[] = {{w / 4, h / 4, 0xFFFF0000}, {3 * w / 4, h / 4, 0xFF00FF00}, {w / 4, 3 * h / 4, 0xFF0000FF},
                  {3 * w / 4, 3 * h / 4, 0xFFFFFFFF}};
    for (const auto& p : probes)
      EXPECT_TRUE(ColourNear(p.colour, ReadTexel(texture, 0, c.area.left + p.x, c.area.top + p.y), 2))
          << "filter " << c.filter << " at " << p.x << ", " << p.y;
    // Nothing outside the area is touched.
    if (c.area.right < 64) {
      EXPECT_EQ(0x12345678u, ReadTexel(texture, 0, 63, 63));
    }
    if (c.area.left > 0) {
      EXPECT_EQ(0x12345678u, ReadTexel(texture, 0, 0, 0));
    }
    texture->Release();
  }
}

TEST_F(ImageFiles, SourceRectangleAndColourKeyPickTexels) {
  // Quadrants of 8 x 8 texels, with green top right at x 8 to 15, y 0 to 7.
  ASSERT_TRUE(WritePicture(PathOf("quadrants.bmp"), SPicture::Quadrants(16, 16), EFileKind::kBmp, 3));
  IDirect3DTexture9* texture = MakeTexture(16, 16, D3DFMT_A8R8G8B8, {0});
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &surface));

  // The green quadrant alone, stretched over the whole surface.
  const RECT green = {8, 0, 16, 8};
  // The source rectangle selects the green quadrant and point filtering stretches it twice over to
  // 16 x 16, so both corners read green.
  ASSERT_EQ(D3D_OK, D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, PathOf("quadrants.bmp").c_str(), &green,
                                             D3DX_FILTER_POINT, 0, nullptr));
  EXPECT_EQ(0xFF00FF00u, ReadTexel(texture, 0, 0, 0));
  EXPECT_EQ(0xFF00FF00u, ReadTexel(texture, 0, 15, 15));

  // The key colour turns transparent black; the rest stays.
  ASSERT_EQ(D3D_OK, D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, PathOf("quadrants.bmp").c_str(), nullptr,
                                             D3DX_FILTER_NONE, 0xFF00FF00, nullptr));
  EXPECT_EQ(0x00000000u, ReadTexel(texture, 0, 12, 4));
  EXPECT_EQ(0xFFFF0000u, ReadTexel(texture, 0, 4, 4));
  EXPECT_EQ(0xFFFFFFFFu, ReadTexel(texture, 0, 12, 12));

  // A rectangle one texel wider than the 16 x 16 surface and picture is an invalid call, given as
  // destination or as source, not a data error.
  const RECT beyond = {0, 0, 17, 16};
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXLoadSurfaceFromFileA(surface, nullptr, &beyond, PathOf("quadrants.bmp").c_str(),
                                                         nullptr, D3DX_DEFAULT, 0, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, PathOf("quadrants.bmp").c_str(),
                                                         &beyond, D3DX_DEFAULT, 0, nullptr));
  surface->Release();
  texture->Release();
}

TEST_F(ImageFiles, EveryFormatQuantisesButKeepsThePicture) {
  // Colours that truncation instead of rounding would get wrong (128 is 16.06 of 31).
  const uint32_t colours[] = {0xFF808080, 0xC8FF0000, 0x3200FF00, 0xFF0000FF, 0x80C0A040, 0xFF123456, 0x00FFFFFF,
                              0xFF7F7F7F};
  // Each colour fills one texel of an 8 x 1 picture, written as a four-channel PNG.
  SPicture picture(8, 1);
  for (int x = 0; x < 8; ++x) picture.Set(x, 0, colours[x]);
  ASSERT_TRUE(WritePicture(PathOf("colours.png"), picture, EFileKind::kPng, 4));
  // Half a step of 5 bits is 255 / 31 / 2, about 4.1, giving 5; of 4 bits 17 / 2 = 8.5, giving 9;
  // 8-bit formats must be exact.
  const struct {
    D3DFORMAT format;
    int tolerance;  // half a step of the narrowest channel
    bool alpha;
  } cases[] = {
      {D3DFMT_A8R8G8B8, 0, true},  {D3DFMT_X8R8G8B8, 0, false}, {D3DFMT_R8G8B8, 0, false},
      {D3DFMT_R5G6B5, 5, false},   {D3DFMT_X1R5G5B5, 5, false}, {D3DFMT_A4R4G4B4, 9, true},
  };
  for (const auto& c : cases) {
    IDirect3DTexture9* texture = LoadTexture(PathOf("colours.png"), c.format, 16, 16);
    ASSERT_NE(nullptr, texture);
    for (int x = 0; x < 8; ++x) {
      // Widen turns the stored texel back into 0xAARRGGBB so it can be compared with the source
      // colour.
      const uint32_t loaded = Widen(c.format, ReadTexel(texture, 0, x, 0));
      EXPECT_TRUE(ColourNear(colours[x], loaded, c.tolerance, c.alpha)) << "format " << c.format << " texel " << x;
      if (!c.alpha) {
        EXPECT_EQ(0xFFu, loaded >> 24) << "format " << c.format << " texel " << x;
      }
    }
    if (c.format == D3DFMT_R5G6B5) {
      // 128 * 31 / 255 is about 15.6 and rounds to 16, where truncation gives 15; 128 * 63 / 255
      // is about 31.6 and rounds to 32.
      EXPECT_EQ(16u << 11 | 32u << 5 | 16u, ReadTexel(texture, 0, 0, 0)) << "128 rounds to 16 of 31 and 32 of 63";
    }
    texture->Release();
  }

  // One bit of alpha: set from half way up.
  IDirect3DTexture9* texture = LoadTexture(PathOf("colours.png"), D3DFMT_A1R5G5B5, 16, 16);
  ASSERT_NE(nullptr, texture);
  // Alphas are 0xFF, 0xC8, 0x32, 0xFF, 0x80, 0xFF, 0x00, 0xFF; 0x80 = 128 lies exactly half way
  // and counts as set, while 0x32 = 50 and 0 clear the bit.
  const bool opaque[] = {true, true, false, true, true, true, false, true};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(opaque[x], (ReadTexel(texture, 0, x, 0) & 0x8000) != 0) << "texel " << x;
  texture->Release();
}

} // namespace
