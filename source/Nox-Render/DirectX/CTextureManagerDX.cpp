/*
 * Adapts the generic texture manager to Direct3D 9 by handing surface checks and creation to
 * CTextureSurfaceDX, fonts to CFontDX and sprites to CSpriteDX, all over the one device and
 * capability record it is given. It owns one D3DX sprite batch, made in the constructor and
 * released in the destructor. BeginSprites and EndSprites bracket drawing through that batch and
 * do nothing when it could not be made. The format checks return 0 for an unchanged spec, 1 for an
 * adjusted one and 18 when nothing fits. Each Direct3D result is left in gLastD3DResult.
 */
#include "CTextureManagerDX.h"

#include <algorithm>

#include "CFontDX.h"
#include "CRenderDeviceDX.h"
#include "CSpriteDX.h"
#include "CTextureSurfaceDX.h"
#include "Common.h"
#include "D3DFormats.h"

namespace nox {

CTextureManagerDX::CTextureManagerDX(CResourceManager* pResourceManager, IDirect3DDevice9* pDevice,
                                     const D3DCAPS9& deviceCaps)
    : CTextureManager(pResourceManager), m_pDevice(pDevice), m_pDeviceCaps(&deviceCaps), m_pSpriteBatch(nullptr) {
  NOX_GUARD
  if (!pDevice) NOX_RAISE("Invalid parameter");
  gLastD3DResult = D3DXCreateSprite(pDevice, &m_pSpriteBatch);
  // A failed batch does not stop construction: the manager works without sprites, and MakeCSprite
  // then gives null.
  if (FAILED(gLastD3DResult)) m_pSpriteBatch = nullptr;
  NOX_GUARD_END("nox::CTextureManagerDX::CTextureManagerDX")
}

CTextureManagerDX::~CTextureManagerDX() noexcept(false) {
  // Sprites only borrow the batch and draw nothing from here on.
  if (m_pSpriteBatch) m_pSpriteBatch->Release();
  m_pSpriteBatch = nullptr;
}

int32_t CTextureManagerDX::CheckTextureSurfaceFormat(ETextureCaps iCaps, SSurfaceSpec* pSpec, ERoundingMethod eMethod) {
  NOX_GUARD
  return CTextureSurfaceDX::CheckFormat(m_pDevice, *m_pDeviceCaps, iCaps, pSpec, eMethod);
  NOX_GUARD_END("nox::CTextureManagerDX::CheckTextureSurfaceFormat")
}

int32_t CTextureManagerDX::CheckTextureFormat(ETextureCaps iCaps, SSurfaceSpec* pTextureSpec, SSurfaceSpec* pSurfaceSpec) {
  NOX_GUARD
  if (!pTextureSpec) NOX_RAISE("Invalid parameter");
  // The caller's request is kept so the result can be compared with it at the end.
  const SSurfaceSpec original = *pTextureSpec;
  SSurfaceSpec surface = original;
  // Rounding up comes first so the surface can hold the whole image; with mipmaps, and before the
  // device's own limits, 300x200 asks for a 304x208 surface.
  int32_t iResult = CheckTextureSurfaceFormat(iCaps, &surface, kRoundUp);
  if (iResult != 0 && iResult != 1) {
    // Too large for any surface: the image will be scaled down into the largest there is.
    surface = original;
    // Rounding down instead clamps an oversized request: a 5000x5000 image gets a 2048x2048
    // surface or smaller.
    iResult = CheckTextureSurfaceFormat(iCaps, &surface, kRoundDown);
    if (iResult != 0 && iResult != 1) return 18;
  }
  // The texture keeps its own size whenever the surface can hold it, and never exceeds it.
  pTextureSpec->width = std::min(pTextureSpec->width, surface.width);
  pTextureSpec->height = std::min(pTextureSpec->height, surface.height);
  pTextureSpec->format = surface.format;
  if (pSurfaceSpec) {
    *pSurfaceSpec = surface;
    // The surface spec keeps the chosen format but leaves both sides open. CanHoldTexture in
    // CTextureSurfaceDX tests such open sides against the texture's own dimensions instead of a
    // fixed size.
    pSurfaceSpec->width = kSizeNotFixed;
    pSurfaceSpec->height = kSizeNotFixed;
  }
  const bool bChanged = pTextureSpec->width != original.width || pTextureSpec->height != original.height ||
                        pTextureSpec->format != original.format;
  // A change of format alone also gives 1.
  return bChanged ? 1 : 0;
  NOX_GUARD_END("nox::CTextureManagerDX::CheckTextureFormat")
}

CFont* CTextureManagerDX::MakeCFont(const std::string& sFaceName, int32_t iHeight) {
  NOX_GUARD
  try {
    // Any exception from the font constructor becomes null for the caller.
    return new CFontDX(m_pDevice, sFaceName, iHeight);
  } catch (...) {
    return nullptr;
  }
  NOX_GUARD_END("nox::CTextureManagerDX::MakeCFont")
}

void CTextureManagerDX::BeginSprites() {
  NOX_GUARD
  if (!m_pSpriteBatch) return;
  // Only the result of the second call survives in gLastD3DResult, because it overwrites the
  // first.
  gLastD3DResult = m_pSpriteBatch->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE | D3DXSPRITE_SORT_DEPTH_FRONTTOBACK);
  gLastD3DResult = m_pSpriteBatch->SetWorldViewLH(nullptr, nullptr);
  NOX_GUARD_END("nox::CTextureManagerDX::BeginSprites")
}

void CTextureManagerDX::EndSprites() {
  NOX_GUARD
  if (!m_pSpriteBatch) return;
  gLastD3DResult = m_pSpriteBatch->End();
  NOX_GUARD_END("nox::CTextureManagerDX::EndSprites")
}

CSprite* CTextureManagerDX::MakeCSprite(const std::string& sFileName, const CVector3& position) {
  NOX_GUARD
  try {
    // When the batch is null, or the image fails, CSpriteDX throws error 31, and the catch turns
    // it into null.
    return new CSpriteDX(m_pSpriteBatch, this, sFileName, position);
  } catch (...) {
    return nullptr;
  }
  NOX_GUARD_END("nox::CTextureManagerDX::MakeCSprite")
}

CTextureSurface* CTextureManagerDX::MakeCTextureSurface(ETextureCaps iCaps, const SSurfaceSpec& spec) {
  NOX_GUARD
  return new CTextureSurfaceDX(m_pDevice, *m_pDeviceCaps, iCaps, spec);
  NOX_GUARD_END("nox::CTextureManagerDX::MakeCTextureSurface")
}

int32_t CTextureManagerDX::SurfaceFormatFromFile(const std::string& sFileName, SSurfaceSpec* pSpec) {
  NOX_GUARD
  if (!pSpec) NOX_RAISE("Invalid parameter");
  D3DXIMAGE_INFO info = {};
  // Only the image's header facts are read here: width, height and format. No pixels are loaded.
  gLastD3DResult = D3DXGetImageInfoFromFileA(sFileName.c_str(), &info);
  // 33 when the file cannot be read as an image.
  if (FAILED(gLastD3DResult)) return 33;
  pSpec->width = info.Width;
  pSpec->height = info.Height;
  pSpec->format = SurfaceFormatFromD3D(info.Format);
  return 0;
  NOX_GUARD_END("nox::CTextureManagerDX::SurfaceFormatFromFile")
}

} // namespace nox
