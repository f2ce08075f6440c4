// A texture: an image file's pixels in an area of a texture surface.
#pragma once

#include <cstdint>
#include <string>

#include "ITextureSurface.h"

namespace nox {

class ITexture {
public:
  virtual ~ITexture() {}
  // The area's size and format.
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  virtual ESurfaceFormat GetFormat() = 0;
  virtual bool HasFileSource() = 0;
  virtual std::string GetFileSource() = 0;
  // Null while the texture is not placed on a surface.
  virtual ITextureSurface* GetSurface() = 0;
  // kNotPlaced until the surface has been packed.
  virtual void GetSurfacePosition(int32_t* pX, int32_t* pY) = 0;
  virtual int32_t LoadFileSource() = 0;
  virtual int32_t SetFileSource(const std::string& sFileName) = 0;
  // Maps count (u, v) pairs in [0, 1], stride bytes apart, onto the texture's area of its
  // surface, half a texel inside its edges.
  virtual void AdjustUVData(float* pUV, uint32_t iStride, uint32_t iCount) = 0;
  virtual void UseAsTextureSource(uint32_t iStage) = 0;
};

} // namespace nox
