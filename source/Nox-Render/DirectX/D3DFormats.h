// Conversions between the engine's pixel formats and Direct3D's.
#pragma once

#include <d3d9.h>

#include "SurfaceFormat.h"

namespace nox {

inline D3DFORMAT SurfaceFormatToD3D(ESurfaceFormat iFormat) {
  switch (iFormat) {
    case kFormatR5G6B5: return D3DFMT_R5G6B5;
    case kFormatX1R5G5B5: return D3DFMT_X1R5G5B5;
    case kFormatA1R5G5B5: return D3DFMT_A1R5G5B5;
    case kFormatR8G8B8: return D3DFMT_R8G8B8;
    case kFormatX8R8G8B8: return D3DFMT_X8R8G8B8;
    case kFormatA8R8G8B8: return D3DFMT_A8R8G8B8;
    default: return D3DFMT_UNKNOWN;
  }
}

// Palettised formats are taken as 32-bit with alpha; anything else unlisted has no equivalent.
inline ESurfaceFormat SurfaceFormatFromD3D(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R5G6B5: return kFormatR5G6B5;
    case D3DFMT_X1R5G5B5: return kFormatX1R5G5B5;
    case D3DFMT_A1R5G5B5: return kFormatA1R5G5B5;
    case D3DFMT_R8G8B8: return kFormatR8G8B8;
    case D3DFMT_X8R8G8B8: return kFormatX8R8G8B8;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8P8:
    case D3DFMT_P8: return kFormatA8R8G8B8;
    default: return kFormatUnknown;
  }
}

} // namespace nox
