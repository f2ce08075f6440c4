// Pictures, and picture files written byte by byte in the layouts other programs write: every
// BMP and TGA variant a reader meets, plain and run-length coded. Tests damage the bytes to make
// the files a reader must refuse; the fuzz seeds under fixtures/ come from the same writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// An RGBA picture, top row first.
struct SPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  SPicture(int w, int h, uint32_t argb = 0);
  void Set(int x, int y, uint32_t argb);
  uint32_t At(int x, int y) const;  // 0xAARRGGBB
  // Four quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
  static SPicture Quadrants(int w, int h);
};

enum class EBmpCoding { kRgb, kRle8, kRle4, kBitFields };

struct SBmpLayout {
  int bits = 24;                    // 1, 4 or 8 with a palette; 16, 24 or 32
  EBmpCoding coding = EBmpCoding::kRgb;
  uint32_t headerSize = 40;         // 12 (core), 40, 56, 108 or 124
  bool topDown = false;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha of kBitFields; a 40-byte header with
                                    // an alpha mask uses the ALPHABITFIELDS coding
  uint32_t declaredColours = 0;     // palette entries written and declared; 0 for all the picture uses
};

struct STgaLayout {
  int kind = 2;           // 1 colour-mapped, 2 true colour, 3 grey
  int bits = 24;          // 8 (index or grey), 16 (grey and alpha), or 15, 16, 24, 32
  bool rle = false;
  int alphaBits = 0;      // the descriptor's attribute bits
  bool topDown = false;
  bool rightToLeft = false;
  int mapBits = 24;       // colour-map entries: 15, 16, 24 or 32
  uint16_t mapFirst = 0;  // index of the first map entry
};

// The picture's distinct colours must fit the palette; grey TGAs take the red channel.
Bytes BmpFile(const SPicture& picture, const SBmpLayout& layout);
Bytes TgaFile(const SPicture& picture, const STgaLayout& layout);

bool WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
