/*
 * Implements the PNG helpers and the fixture's picture-writing and ink-measuring methods, with
 * stb_image for reading and stb_image_write, whose implementation is compiled here, for writing.
 * WritePicture turns a per-texel colour callback into opaque RGBA rows and saves them in the
 * scratch folder. InkOf scans a presented frame for pixels away from a background colour.
 */
#include "EngineFixture.h"

#include <algorithm>
#include <cstdlib>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop
#include "StbImageReader.h"

bool ReadPng(const std::string& sPath, int* pWidth, int* pHeight, int* pChannels) {
  return stbi_info(sPath.c_str(), pWidth, pHeight, pChannels) != 0;
}

std::vector<uint8_t> ReadPngPixels(const std::string& sPath) {
  int iWidth = 0, iHeight = 0, iChannels = 0;
  // Forcing 4 channels makes the buffer width × height × 4 bytes, whatever channel count the file
  // holds.
  stbi_uc* pPixels = stbi_load(sPath.c_str(), &iWidth, &iHeight, &iChannels, 4);
  if (!pPixels) return {};
  std::vector<uint8_t> pixels(pPixels, pPixels + size_t(iWidth) * size_t(iHeight) * 4);
  stbi_image_free(pPixels);
  return pixels;
}

std::string EngineTest::WritePicture(const std::string& sName, int iWidth, int iHeight,
                                     const std::function<uint32_t(int, int)>& colour) const {
  std::vector<uint8_t> pixels;
  pixels.reserve(size_t(iWidth) * size_t(iHeight) * 4);
  for (int y = 0; y < iHeight; ++y) {
    for (int x = 0; x < iWidth; ++x) {
      const uint32_t c = colour(x, y);
      // 0xRRGGBB splits into R, G and B bytes, and the top byte is ignored. Alpha is always 255.
      pixels.insert(pixels.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
    }
  }
  const std::string sPath = PathOf(sName);
  EXPECT_NE(0, stbi_write_png(sPath.c_str(), iWidth, iHeight, 4, pixels.data(), iWidth * 4));
  return sPath;
}

EngineTest::SInkBox EngineTest::InkOf(const SFrame& frame, uint32_t iBackground, int iTolerance) {
  const int r = int(iBackground >> 16) & 0xFF, g = int(iBackground >> 8) & 0xFF, b = int(iBackground) & 0xFF;
  SInkBox box;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const std::array<int, 4> p = frame.At(x, y);
      // The distance is the sum of the channel differences. With the default tolerance of 24, a
      // pixel at (10, 10, 10) from a black background still counts as background.
      if (std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) <= iTolerance) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
      ++box.count;
    }
  }
  // With no ink, the box keeps its starting values: left and top at 1 << 30, right and bottom at
  // -1, count 0.
  return box;
}
