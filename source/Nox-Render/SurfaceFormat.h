// The engine's pixel formats: one bit per format, so that sets of formats are bit masks.
#pragma once

#include <cstdint>

namespace nox {

typedef int32_t ESurfaceFormat;

enum : int32_t {
  kFormatUnknown = 0,
  kFormatR5G6B5 = 1,
  kFormatX1R5G5B5 = 2,
  kFormatA1R5G5B5 = 4,
  kFormatR8G8B8 = 8,
  kFormatX8R8G8B8 = 16,
  kFormatA8R8G8B8 = 32,
};

// Bits per pixel of colour: 16, 24 or 32; -1 for anything else.
inline int32_t ColourDepth(ESurfaceFormat iFormat) {
  switch (iFormat) {
    case kFormatR5G6B5:
    case kFormatX1R5G5B5:
    case kFormatA1R5G5B5: return 16;
    case kFormatR8G8B8: return 24;
    case kFormatX8R8G8B8:
    case kFormatA8R8G8B8: return 32;
    default: return -1;
  }
}

} // namespace nox
