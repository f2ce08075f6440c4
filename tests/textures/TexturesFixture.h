// A device with a 256 x 192 back buffer for the texture, picture, sprite and font tests, and
// pictures written to a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../render-device/D3D9Fixture.h"
#include "PictureWriters.h"
#include "d3d9.h"
#include "d3dx9.h"

// Files in the picture formats, written as other programs write them.
enum class EFileKind { kPng, kBmp, kTga };
// `channels` 1 to 4 picks grey, grey + alpha, RGB or RGBA where the format has them.
bool WritePicture(const std::string& path, const SPicture& picture, EFileKind kind, int channels);
// A 24-bit BMP whose header claims the given size, followed by `pixelBytes` bytes of pixels.
bool WriteBmpHeaderOnly(const std::string& path, int32_t width, int32_t height, size_t pixelBytes);
// A baseline JPEG of 1 (grey) or 3 (YCbCr) components, all flat mid grey (128).
bool WriteFlatJpeg(const std::string& path, int width, int height, int components);

class TexturesFixture : public D3D9Fixture {
protected:
  static constexpr UINT kWidth = 256;
  static constexpr UINT kHeight = 192;

  void SetUp() override;
  void TearDown() override;

  // A path in the test's own folder.
  std::string PathOf(const std::string& name) const { return (m_Folder / name).string(); }

  // As the engine makes a sprite texture: managed, mipmaps generated, the picture loaded into the
  // top-left area of a surface of the given size (the picture's own size when 0).
  IDirect3DTexture9* LoadTexture(const std::string& file, D3DFORMAT format, UINT width = 0, UINT height = 0);
  // A managed one-level texture filled from 32-bit words in the texture's own layout.
  IDirect3DTexture9* MakeTexture(UINT width, UINT height, D3DFORMAT format, const std::vector<uint32_t>& texels);
  // The texel's bits (the low BitsPerPixel bits), read through a read-only lock.
  uint32_t ReadTexel(IDirect3DTexture9* texture, UINT level, int x, int y);

  // Clears to `clear`, runs `draw` inside a scene and returns the presented frame.
  SFrame Render(D3DCOLOR clear, const std::function<void()>& draw);

  std::filesystem::path m_Folder;
};

// Expects every pixel of the frame outside the rectangle to be `rgb` (within `tolerance`).
::testing::AssertionResult OnlyInside(const SFrame& frame, const RECT& rect, uint32_t rgb, int tolerance);
// The smallest rectangle holding every pixel that differs from `rgb` by more than `tolerance`;
// empty (all zero) when there is none.
RECT InkBounds(const SFrame& frame, uint32_t rgb, int tolerance);
