// The texture manager on Direct3D 9: surfaces are Direct3D textures, fonts D3DX fonts, and all
// sprites share one D3DX sprite batch.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "CTextureManager.h"

namespace nox {

class CTextureManagerDX : public CTextureManager {
public:
  // The device and its capabilities are the render device's and must outlive the manager.
  CTextureManagerDX(CResourceManager* pResourceManager, IDirect3DDevice9* pDevice, const D3DCAPS9& deviceCaps);
  ~CTextureManagerDX() noexcept(false) override;

  int32_t CheckTextureSurfaceFormat(ETextureCaps iCaps, SSurfaceSpec* pSpec, ERoundingMethod eMethod) override;
  int32_t CheckTextureFormat(ETextureCaps iCaps, SSurfaceSpec* pTextureSpec, SSurfaceSpec* pSurfaceSpec) override;
  CFont* MakeCFont(const std::string& sFaceName, int32_t iHeight) override;
  void BeginSprites() override;
  void EndSprites() override;
  CSprite* MakeCSprite(const std::string& sFileName, const CVector3& position) override;
  CTextureSurface* MakeCTextureSurface(ETextureCaps iCaps, const SSurfaceSpec& spec) override;
  int32_t SurfaceFormatFromFile(const std::string& sFileName, SSurfaceSpec* pSpec) override;

  IDirect3DDevice9* GetD3DDevice() const { return m_pDevice; }
  const D3DCAPS9& GetD3DCaps() const { return *m_pDeviceCaps; }
  // Null when the batch could not be made; sprites are then refused.
  ID3DXSprite* GetSpriteBatch() const { return m_pSpriteBatch; }

private:
  IDirect3DDevice9* m_pDevice;
  const D3DCAPS9* m_pDeviceCaps;
  ID3DXSprite* m_pSpriteBatch;
};

} // namespace nox
