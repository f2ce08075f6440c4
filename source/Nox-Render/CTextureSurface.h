// The graphics-interface independent half of a texture surface: its areas, packing, allocation
// and loading; the device half (CTextureSurfaceDX) creates the device texture and sizes it.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "ITextureSurface.h"
#include "MathUtils.h"

namespace nox {

class CTexture;

class CTextureSurface : public ITextureSurface {
public:
  // Where one texture sits on the surface. The texture is not owned.
  struct STextureArea {
    // Places the texture on the surface (unpositioned until packing).
    STextureArea(CTextureSurface* pSurface, const SSurfaceSpec& spec, CTexture* pTexture);
    int32_t x;
    int32_t y;
    SSurfaceSpec spec;
    CTexture* texture;
  };

  // Width and height may be kSizeNotFixed.
  CTextureSurface(ETextureCaps iCaps, const SSurfaceSpec& spec);
  // Takes its textures off the surface and deletes the areas (not the textures).
  ~CTextureSurface() noexcept(false) override;

  ETextureCaps GetCaps() override { return m_iCaps; }
  uint32_t GetWidth() override { return m_Spec.width; }
  uint32_t GetHeight() override { return m_Spec.height; }
  ESurfaceFormat GetFormat() override { return m_Spec.format; }
  bool IsAllocated() override { return m_bAllocated; }
  int32_t AllocateResources() override;
  void ReleaseResources() override;

  // Admits a texture into an empty, unallocated surface of the same caps and format: 0 or 30.
  int32_t AddTexture(ETextureCaps iCaps, const SSurfaceSpec& textureSpec, CTexture* pTexture);
  // Takes the texture off an unallocated surface: 0, or 2 when it is not here.
  int32_t DeleteTexture(CTexture* pTexture);
  // Positions the areas and fixes the surface's size: 0 or 26.
  int32_t PackTextures();
  // Loads every texture that has a file: 0, or 33 when any of them fails.
  int32_t LoadTextureSources();

  uint32_t GetNumTextures() const { return uint32_t(m_Areas.size()); }
  uint32_t GetMaxWidth() const { return m_iMaxWidth; }
  uint32_t GetMaxHeight() const { return m_iMaxHeight; }
  uint64_t GetTotalArea() const { return m_iTotalArea; }

  virtual int32_t AllocateDeviceResources() = 0;
  virtual void ReleaseDeviceResources() = 0;
  // Whether the texture would fit this surface.
  virtual bool CanHoldTexture(ETextureCaps iCaps, const SSurfaceSpec& textureSpec) = 0;
  // Texel alignment of areas on the surface.
  virtual uint32_t GetAreaAlignment() = 0;
  // The device's size rule for this surface's caps: 0 or 18.
  virtual int32_t CheckDimensions(uint32_t* pWidth, uint32_t* pHeight, ERoundingMethod eMethod) = 0;
  // A surface size for a total texel area: 0 or 26.
  virtual int32_t DimensionsFromArea(uint64_t iArea, uint32_t* pWidth, uint32_t* pHeight) = 0;

  CTextureSurface(const CTextureSurface&) = delete;
  CTextureSurface& operator=(const CTextureSurface&) = delete;

protected:
  ETextureCaps m_iCaps;
  SSurfaceSpec m_Spec;
  bool m_bAllocated;
  std::list<STextureArea*> m_Areas;
  uint32_t m_iMaxWidth;
  uint32_t m_iMaxHeight;
  uint64_t m_iTotalArea;
};

} // namespace nox
