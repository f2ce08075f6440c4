// Checks a screenshot of the starter program (samples/starter): its chequered block, orange and
// blue, in the middle of the grey the engine clears to. scripts/test runs it on the picture the
// starter took when built against an installed engine.
//
//   check_starter_screenshot FILE.png
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "StbImageReader.h"

namespace {

// The engine's clear colour.
const int kGrey = 192;

bool IsGrey(const unsigned char* p) {
  return std::abs(p[0] - kGrey) + std::abs(p[1] - kGrey) + std::abs(p[2] - kGrey) <= 6;
}

// The two colours of the block's picture (media/Block.png: orange 240,128,32 and blue 32,48,128)
// by hue, since the light darkens each face by its own amount.
bool IsOrange(const unsigned char* p) {
  return p[0] > p[1] + 40 && p[1] > p[2] + 30;
}
bool IsBlue(const unsigned char* p) {
  return p[2] > p[0] + 40 && p[2] > p[1] + 30;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: check_starter_screenshot FILE.png\n");
    return 2;
  }
  int iWidth = 0, iHeight = 0, iChannels = 0;
  unsigned char* pPixels = stbi_load(argv[1], &iWidth, &iHeight, &iChannels, 3);
  if (!pPixels) {
    std::fprintf(stderr, "check_starter_screenshot: cannot read %s\n", argv[1]);
    return 1;
  }
  long iOrange = 0, iBlue = 0, iGrey = 0;
  int iLeft = iWidth, iRight = -1, iTop = iHeight, iBottom = -1;
  for (int y = 0; y < iHeight; ++y) {
    for (int x = 0; x < iWidth; ++x) {
      const unsigned char* p = pPixels + (size_t(y) * size_t(iWidth) + size_t(x)) * 3;
      if (IsGrey(p)) {
        ++iGrey;
        continue;
      }
      const bool bOrange = IsOrange(p), bBlue = IsBlue(p);
      iOrange += bOrange;
      iBlue += bBlue;
      if (bOrange || bBlue) {
        iLeft = std::min(iLeft, x), iRight = std::max(iRight, x);
        iTop = std::min(iTop, y), iBottom = std::max(iBottom, y);
      }
    }
  }
  stbi_image_free(pPixels);
  const long iArea = long(iWidth) * iHeight;
  std::printf("%s: %d x %d, orange %.1f %%, blue %.1f %%, grey %.1f %%, block in x %d..%d, y %d..%d\n", argv[1],
              iWidth, iHeight, 100.0 * iOrange / iArea, 100.0 * iBlue / iArea, 100.0 * iGrey / iArea, iLeft, iRight,
              iTop, iBottom);
  // Both squares of the chequer, each over 1 % of the frame; the block around the middle; most of
  // the rest the clear colour.
  const bool bBlock = iOrange * 100 > iArea && iBlue * 100 > iArea;
  const int iMiddleX = (iLeft + iRight) / 2, iMiddleY = (iTop + iBottom) / 2;
  const bool bCentred = std::abs(iMiddleX - iWidth / 2) < iWidth / 6 && std::abs(iMiddleY - iHeight / 2) < iHeight / 6;
  const bool bBackground = iGrey * 2 > iArea;
  if (bBlock && bCentred && bBackground) return 0;
  std::fprintf(stderr, "check_starter_screenshot: the starter's block is not in the picture as it should be\n");
  return 1;
}
