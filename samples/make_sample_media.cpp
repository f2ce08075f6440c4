// Paints the example program's pictures into the folder given on the command line: the crate's
// skin, the badge shown as a sprite, and the glass that the scene benchmark blends. Every run
// paints the same pixels.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

struct SPicture {
  int width, height;
  std::vector<uint8_t> rgba;

  SPicture(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
  void Set(int x, int y, int r, int g, int b, int a = 255) {
    uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    p[0] = uint8_t(r);
    p[1] = uint8_t(g);
    p[2] = uint8_t(b);
    p[3] = uint8_t(a);
  }
  bool Save(const std::string& sPath) const {
    return stbi_write_png(sPath.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
  }
};

// Planks with a dark frame and a diagonal brace.
SPicture Crate() {
  SPicture picture(64, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool bFrame = x < 6 || y < 6 || x >= 58 || y >= 58;
      const bool bBrace = std::abs(x - y) < 5;
      const bool bSeam = y % 13 == 0;
      // A little grain along the planks.
      const int iGrain = int(12.0 * std::sin(x * 0.7 + (y / 13) * 2.0));
      if (bFrame || bBrace) picture.Set(x, y, 110, 70, 30);
      else if (bSeam) picture.Set(x, y, 120, 80, 40);
      else picture.Set(x, y, 200 + iGrain, 150 + iGrain, 80);
    }
  }
  return picture;
}

// A yellow disc on a transparent square.
SPicture Badge() {
  SPicture picture(48, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      const float fDistance = std::hypot(x - 23.5f, y - 23.5f);
      if (fDistance < 18.0f) picture.Set(x, y, 250, 210, 40);
      else if (fDistance < 22.0f) picture.Set(x, y, 60, 60, 60);
      else picture.Set(x, y, 0, 0, 0, 0);
    }
  }
  return picture;
}

// Blue-green glass: translucent, with a lighter rim (its alpha makes the engine blend it).
SPicture Glass() {
  SPicture picture(32, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool bRim = x < 2 || y < 2 || x >= 30 || y >= 30;
      if (bRim) picture.Set(x, y, 200, 240, 255, 220);
      else picture.Set(x, y, 40, 160, 200, 110);
    }
  }
  return picture;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_media FOLDER\n");
    return 2;
  }
  const std::string sFolder = argv[1];
  if (!Crate().Save(sFolder + "/Crate.png") || !Badge().Save(sFolder + "/Badge.png") ||
      !Glass().Save(sFolder + "/Glass.png")) {
    std::fprintf(stderr, "make_sample_media: cannot write into %s\n", sFolder.c_str());
    return 1;
  }
  return 0;
}
