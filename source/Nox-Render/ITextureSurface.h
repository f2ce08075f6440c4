// Texture surfaces: device textures whose size and format obey the device's rules, holding the
// pixels of the textures placed on them.
#pragma once

#include <cstdint>
#include <string>

#include "SurfaceFormat.h"

namespace nox {

// Texture caps: a texture's resource flags and the caps of its surface.
typedef uint32_t ETextureCaps;
enum : uint32_t {
  kTexDynamic = 1,       // dynamic usage in the default pool, one level
  kTexRenderTarget = 2,  // render target in the default pool, one level
  kTexNoMipmaps = 4,     // one level; areas aligned to single texels
};

// A width or height not decided yet: packing fixes it.
const uint32_t kSizeNotFixed = 0x7FFFFFFE;
// The position of an area that has not been packed.
const int32_t kNotPlaced = 0x7FFFFFFE;
// LoadFileSource width or height meaning "the surface's".
const uint32_t kWholeSurface = 0x7FFFFFFF;

// Describes an image file, a texture or a surface.
struct SSurfaceSpec {
  uint32_t width = 0;
  uint32_t height = 0;
  ESurfaceFormat format = kFormatUnknown;
};

class ITextureSurface {
public:
  // Releasing the device texture reports references left on it, so destruction may raise.
  virtual ~ITextureSurface() noexcept(false) {}
  virtual ETextureCaps GetCaps() = 0;
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  virtual ESurfaceFormat GetFormat() = 0;
  virtual bool IsAllocated() = 0;
  // Packs the areas, creates the device texture and loads every texture's file: 0 or a code.
  virtual int32_t AllocateResources() = 0;
  virtual void ReleaseResources() = 0;
  // Scales the file into the rectangle; kWholeSurface stands for the surface's width or height.
  virtual int32_t LoadFileSource(const std::string& sFileName, int32_t iX, int32_t iY, uint32_t iWidth,
                                 uint32_t iHeight) = 0;
  virtual void UseAsTextureSource(uint32_t iStage) = 0;
};

} // namespace nox
