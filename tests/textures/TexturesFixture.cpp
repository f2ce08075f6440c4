/*
 * Helpers for the texture tests. Free functions write picture files, PNG, BMP and TGA through
 * stb_image_write plus hand-built JPEG and BMP bytes, for the tests to load. The fixture's SetUp
 * creates a per-test temp folder and a windowed device. LoadTexture, MakeTexture and ReadTexel
 * then build and inspect textures, and Render returns a presented frame. OnlyInside and InkBounds
 * compare that frame's pixels against a background colour.
 */
#include "TexturesFixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

// ---- pictures and files ------------------------------------------------------------------------

bool WritePicture(const std::string& path, const SPicture& picture, EFileKind kind, int channels) {
  // Repack to the channel count: grey takes the red channel.
  std::vector<uint8_t> data;
  // Steps one RGBA pixel at a time, so p[0] is red and p[3] alpha; channel counts other than 1 to
  // 3 fall to the four-channel default.
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    const uint8_t* p = &picture.rgba[i];
    switch (channels) {
      case 1: data.push_back(p[0]); break;
      case 2: data.insert(data.end(), {p[0], p[3]}); break;
      case 3: data.insert(data.end(), {p[0], p[1], p[2]}); break;
      default: data.insert(data.end(), {p[0], p[1], p[2], p[3]}); break;
    }
  }
  const int w = picture.width, h = picture.height;
  switch (kind) {
    // The stride is w * channels because `data` is packed with no row padding.
    case EFileKind::kPng: return stbi_write_png(path.c_str(), w, h, channels, data.data(), w * channels) != 0;
    case EFileKind::kBmp: return stbi_write_bmp(path.c_str(), w, h, channels, data.data()) != 0;
    case EFileKind::kTga: return stbi_write_tga(path.c_str(), w, h, channels, data.data()) != 0;
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

bool WriteFlatJpeg(const std::string& path, int width, int height, int components) {
  // Written by hand rather than by an encoder: every coefficient of every block is zero, so one
  // one-bit Huffman code (symbol 0) serves for each DC difference and each end of block.
  std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  // DQT of length 67 (2 + 1 + 64) for table 0 at 8-bit precision; all 64 entries are 1.
  bytes.insert(bytes.end(), 64, 1);
  // SOF0 with 8-bit samples and big-endian height then width.
  bytes.insert(bytes.end(), {0xFF, 0xC0, 0x00, uint8_t(8 + 3 * components), 8, uint8_t(height >> 8), uint8_t(height),
                             uint8_t(width >> 8), uint8_t(width), uint8_t(components)});
  // Each component gets id c, 1x1 sampling and quantization table 0, so there is one block per 8x8
  // area per component.
  for (int c = 1; c <= components; ++c) bytes.insert(bytes.end(), {uint8_t(c), 0x11, 0x00});
  // Length 38 = 2 + 2 * (1 + 16 + 1): two tables, each with class/id, 16 length counts and one
  // symbol.
  bytes.insert(bytes.end(), {0xFF, 0xC4, 0x00, 0x26});
  // DC table 0 then AC table 0, each with one code of length 1 for symbol 0: a zero DC difference
  // for DC, end of block for AC.
  for (uint8_t tableClass : {0x00, 0x10}) {
    bytes.push_back(tableClass);
    bytes.push_back(1);
    bytes.insert(bytes.end(), 15, 0);
    bytes.push_back(0);
  }
  // SOS naming every component, each with DC and AC table 0.
  bytes.insert(bytes.end(), {0xFF, 0xDA, 0x00, uint8_t(6 + 2 * components), uint8_t(components)});
  for (int c = 1; c <= components; ++c) bytes.insert(bytes.end(), {uint8_t(c), 0x00});
  // Spectral selection 0 to 63 and no successive approximation, as baseline requires.
  bytes.insert(bytes.end(), {0x00, 0x3F, 0x00});
  // Two zero bits per block and component, padded with ones.
  const size_t bits = size_t((width + 7) / 8) * size_t((height + 7) / 8) * size_t(components) * 2;
  bytes.insert(bytes.end(), bits / 8, 0x00);
  // bits is even, so the pad byte is 0x3F, 0x0F or 0x03, never 0xFF, and no byte stuffing is
  // needed.
  if (bits % 8) bytes.push_back(uint8_t(0xFF >> (bits % 8)));
  bytes.insert(bytes.end(), {0xFF, 0xD9});
  return WriteBytes(path, bytes);
}

bool WriteBmpHeaderOnly(const std::string& path, int32_t width, int32_t height, size_t pixelBytes) {
  std::vector<uint8_t> bytes;
  auto u16 = [&](uint32_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto u32 = [&](uint32_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  // 24-bit rows padded to four bytes, computed in 64 bits: width 5 gives 15 bytes, rounded to 16.
  const uint64_t row = (uint64_t(uint32_t(width)) * 3 + 3) / 4 * 4;
  bytes.insert(bytes.end(), {'B', 'M'});
  // The file-size field is clamped to 32 bits; a negative height is cast to a large unsigned value
  // first.
  u32(uint32_t(std::min<uint64_t>(0xFFFFFFFFu, 54 + row * uint32_t(height))));
  u32(0);
  // Pixel data starts after the 14-byte file header and the 40-byte info header.
  u32(54);
  u32(40);
  u32(uint32_t(width));
  u32(uint32_t(height));
  u16(1);
  u16(24);
  // No compression and an image-size field of 0.
  u32(0);
  u32(0);
  // 2835 pixels per metre in both directions.
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  // The pixel bytes need not match what the header claims, so a file can be shorter than its
  // header says.
  bytes.resize(bytes.size() + pixelBytes, 0x7F);
  return WriteBytes(path, bytes);
}

// ---- the fixture -------------------------------------------------------------------------------

void TexturesFixture::SetUp() {
  D3D9Fixture::SetUp();
  // Stops if the base SetUp failed fatally, so no folder or device is made.
  if (HasFatalFailure()) return;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // The pid, suite and test name keep concurrent processes and tests out of each other's folders.
  m_Folder = std::filesystem::temp_directory_path() /
             ("vela-textures-" + std::to_string(getpid()) + "-" + test->test_suite_name() + "-" + test->name());
  std::filesystem::create_directories(m_Folder);
  CreateDevice(Windowed(D3DFMT_X8R8G8B8, D3DFMT_D24S8, kWidth, kHeight));
}

void TexturesFixture::TearDown() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing in TearDown.
  std::filesystem::remove_all(m_Folder, ignored);
  D3D9Fixture::TearDown();
}

IDirect3DTexture9* TexturesFixture::LoadTexture(const std::string& file, D3DFORMAT format, UINT width, UINT height) {
  D3DXIMAGE_INFO info;
  // EXPECT rather than ASSERT, so the test goes on after a failure.
  EXPECT_EQ(D3D_OK, D3DXGetImageInfoFromFileA(file.c_str(), &info)) << file;
  if (width == 0) width = info.Width;
  if (height == 0) height = info.Height;
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(width, height, 0, D3DUSAGE_AUTOGENMIPMAP, format, D3DPOOL_MANAGED,
                                             &texture, nullptr));
  // Callers get null when creation failed.
  if (!texture) return nullptr;
  IDirect3DSurface9* surface = nullptr;
  EXPECT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &surface));
  // The whole picture goes into this destination area. A 100 x 50 picture on a 128 x 64 surface is
  // copied one to one into the top-left; on a 64 x 64 surface it is scaled into 64 x 50.
  const RECT area = {0, 0, LONG(std::min(width, info.Width)), LONG(std::min(height, info.Height))};
  EXPECT_EQ(D3D_OK, D3DXLoadSurfaceFromFileA(surface, nullptr, &area, file.c_str(), nullptr, D3DX_DEFAULT, 0, nullptr));
  // Only the surface reference is released; the caller owns the texture.
  if (surface) surface->Release();
  return texture;
}

IDirect3DTexture9* TexturesFixture::MakeTexture(UINT width, UINT height, D3DFORMAT format,
                                                const std::vector<uint32_t>& texels) {
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr));
  if (!texture) return nullptr;
  D3DLOCKED_RECT locked;
  EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
  // Any format not listed is taken as 2 bytes per texel.
  const UINT bytes = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 4
                     : format == D3DFMT_R8G8B8                              ? 3
                     : format == D3DFMT_L8 || format == D3DFMT_A8           ? 1
                                                                            : 2;
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) {
      // Words repeat modulo the vector size, so one word fills the whole texture.
      const uint32_t texel = texels[(size_t(y) * width + x) % texels.size()];
      // Rows step by Pitch, which can exceed width * bytes.
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + size_t(x) * bytes, &texel, bytes);
    }
  EXPECT_EQ(D3D_OK, texture->UnlockRect(0));
  return texture;
}

uint32_t TexturesFixture::ReadTexel(IDirect3DTexture9* texture, UINT level, int x, int y) {
  D3DSURFACE_DESC desc;
  EXPECT_EQ(D3D_OK, texture->GetLevelDesc(level, &desc));
  D3DLOCKED_RECT locked;
  // Locking just this texel puts pBits directly on it.
  const RECT one = {x, y, x + 1, y + 1};
  // A failed lock adds a non-fatal failure and returns 0.
  if (texture->LockRect(level, &locked, &one, D3DLOCK_READONLY) != D3D_OK) {
    ADD_FAILURE() << "cannot lock level " << level;
    return 0;
  }
  const UINT bytes = desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8 ? 4
                     : desc.Format == D3DFMT_R8G8B8                                   ? 3
                     : desc.Format == D3DFMT_L8 || desc.Format == D3DFMT_A8           ? 1
                                                                                      : 2;
  // Zeroed first, so bytes beyond the format's size read as 0.
  uint32_t texel = 0;
  std::memcpy(&texel, locked.pBits, bytes);
  EXPECT_EQ(D3D_OK, texture->UnlockRect(level));
  return texel;
}

SFrame TexturesFixture::Render(D3DCOLOR clear, const std::function<void()>& draw) {
  // Depth is cleared to 1.0 and stencil to 0.
  EXPECT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0));
  EXPECT_EQ(D3D_OK, m_pDevice->BeginScene());
  draw();
  EXPECT_EQ(D3D_OK, m_pDevice->EndScene());
  return PresentFrame();
}

// ---- frame helpers -----------------------------------------------------------------------------

namespace {

bool Near(const SFrame& frame, int x, int y, uint32_t rgb, int tolerance) {
  const std::array<int, 4> p = frame.At(x, y);
  // rgb is 0xRRGGBB and alpha is ignored. With 0x808080 and tolerance 2, (130, 126, 128) matches.
  return std::abs(p[0] - int((rgb >> 16) & 0xFF)) <= tolerance && std::abs(p[1] - int((rgb >> 8) & 0xFF)) <= tolerance &&
         std::abs(p[2] - int(rgb & 0xFF)) <= tolerance;
}

} // namespace

::testing::AssertionResult OnlyInside(const SFrame& frame, const RECT& rect, uint32_t rgb, int tolerance) {
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      // right and bottom are exclusive.
      if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) continue;
      if (!Near(frame, x, y, rgb, tolerance)) {
        const std::array<int, 4> p = frame.At(x, y);
        // Reports only the first mismatch in row-major order.
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") = (" << p[0] << ", " << p[1] << ", "
                                             << p[2] << ") outside (" << rect.left << ", " << rect.top << ")-("
                                             << rect.right << ", " << rect.bottom << ")";
      }
    }
  return ::testing::AssertionSuccess();
}

RECT InkBounds(const SFrame& frame, uint32_t rgb, int tolerance) {
  // Starts inverted so the first differing pixel sets all four edges.
  RECT bounds = {frame.width, frame.height, 0, 0};
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      if (!Near(frame, x, y, rgb, tolerance)) {
        bounds.left = std::min<LONG>(bounds.left, x);
        bounds.top = std::min<LONG>(bounds.top, y);
        // Exclusive edges: a lone hit at x = 10 gives left 10, right 11.
        bounds.right = std::max<LONG>(bounds.right, x + 1);
        bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
      }
  // right stays 0 only when no pixel differed.
  if (bounds.right == 0) bounds = {0, 0, 0, 0};
  return bounds;
}
