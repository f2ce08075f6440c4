// A texture surface backed by one Direct3D texture, sized by the device's rules.
#pragma once

#include <d3d9.h>

#include "CTextureSurface.h"

namespace nox {

class CTextureSurfaceDX : public CTextureSurface {
public:
  // The device and its capabilities are the render device's and must outlive the surface.
  CTextureSurfaceDX(IDirect3DDevice9* pDevice, const D3DCAPS9& deviceCaps, ETextureCaps iCaps, const SSurfaceSpec& spec);
  ~CTextureSurfaceDX() noexcept(false) override;

  int32_t LoadFileSource(const std::string& sFileName, int32_t iX, int32_t iY, uint32_t iWidth,
                         uint32_t iHeight) override;
  void UseAsTextureSource(uint32_t iStage) override;
  // 0, 18 (no Direct3D format), 22 or 23.
  int32_t AllocateDeviceResources() override;
  void ReleaseDeviceResources() override;
  bool CanHoldTexture(ETextureCaps iCaps, const SSurfaceSpec& textureSpec) override;
  uint32_t GetAreaAlignment() override;
  int32_t CheckDimensions(uint32_t* pWidth, uint32_t* pHeight, ERoundingMethod eMethod) override;
  int32_t DimensionsFromArea(uint64_t iArea, uint32_t* pWidth, uint32_t* pHeight) override;

  // Size and format of a texture the device can create with these caps: 0, 1 (adjusted) or 18.
  static int32_t CheckFormat(IDirect3DDevice9* pDevice, const D3DCAPS9& deviceCaps, ETextureCaps iCaps,
                             SSurfaceSpec* pSpec, ERoundingMethod eMethod);
  // The size rule of every surface: multiples of 16 texels unless mipmaps are off, powers of two
  // and square sizes where the device demands them, at most 2048 and the device's maximum.
  // 0, or 18 when the method cannot meet the rule (the sizes are then left unchanged).
  static int32_t CheckDimensions(const D3DCAPS9& deviceCaps, ETextureCaps iCaps, uint32_t* pWidth,
                                 uint32_t* pHeight, ERoundingMethod eMethod);
  // Usage, pool and level count of a Direct3D texture with these caps.
  static void CreationParameters(ETextureCaps iCaps, DWORD* pUsage, D3DPOOL* pPool, UINT* pLevels);

  // Null while not allocated.
  IDirect3DTexture9* GetD3DTexture() const { return m_pTexture; }
  D3DPOOL GetPool() const { return m_Pool; }

private:
  IDirect3DDevice9* m_pDevice;
  const D3DCAPS9* m_pDeviceCaps;
  D3DPOOL m_Pool;
  IDirect3DTexture9* m_pTexture;
};

} // namespace nox
