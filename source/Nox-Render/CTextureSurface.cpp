#include "CTextureSurface.h"

#include <algorithm>

#include "CTexture.h"
#include "Common.h"

namespace nox {

CTextureSurface::STextureArea::STextureArea(CTextureSurface* pSurface, const SSurfaceSpec& textureSpec,
                                            CTexture* pTexture)
    : x(kNotPlaced), y(kNotPlaced), spec(textureSpec), texture(pTexture) {
  NOX_GUARD
  if (!pTexture) NOX_RAISE("Invalid parameter");
  pTexture->SetSurface(pSurface, this);
  NOX_GUARD_END("nox::CTextureSurface::STextureArea::STextureArea")
}

CTextureSurface::CTextureSurface(ETextureCaps iCaps, const SSurfaceSpec& spec)
    : m_iCaps(iCaps), m_Spec(spec), m_bAllocated(false), m_iMaxWidth(0), m_iMaxHeight(0), m_iTotalArea(0) {}

CTextureSurface::~CTextureSurface() noexcept(false) {
  // The cache outlives the surface; its textures must not keep pointing here.
  for (STextureArea* pArea : m_Areas) {
    pArea->texture->ClearSurface();
    delete pArea;
  }
  m_Areas.clear();
}

// Every surface of this system carries exactly one texture. Textures of meshes repeat across
// their faces with wrapping texture coordinates, which would sample a neighbour's texels on a
// shared surface, and mipmaps would bleed between neighbours; one texture per surface costs some
// padding texels and nothing else. So AddTexture only admits a texture into an empty surface and
// packing several areas is never needed.
int32_t CTextureSurface::AddTexture(ETextureCaps iCaps, const SSurfaceSpec& textureSpec, CTexture* pTexture) {
  NOX_GUARD
  if (!pTexture) NOX_RAISE("Invalid parameter");
  if (m_bAllocated || !m_Areas.empty()) return 30;
  // An emptied surface keeps the caps and format of its first texture: a texture that asks for
  // others (no mipmaps, an alpha channel) must not silently lose them.
  if (iCaps != m_iCaps || textureSpec.format != m_Spec.format) return 30;
  STextureArea* pArea = new STextureArea(this, textureSpec, pTexture);
  m_Areas.push_back(pArea);
  m_iMaxWidth = std::max(m_iMaxWidth, textureSpec.width);
  m_iMaxHeight = std::max(m_iMaxHeight, textureSpec.height);
  m_iTotalArea += uint64_t(textureSpec.width) * textureSpec.height;
  return 0;
  NOX_GUARD_END("nox::CTextureSurface::AddTexture")
}

int32_t CTextureSurface::DeleteTexture(CTexture* pTexture) {
  NOX_GUARD
  if (m_bAllocated) NOX_RAISE("Deletion of textures from allocated surfaces is not supported");
  auto itArea = std::find_if(m_Areas.begin(), m_Areas.end(),
                             [pTexture](const STextureArea* pArea) { return pArea->texture == pTexture; });
  if (itArea == m_Areas.end()) return 2;
  STextureArea* pArea = *itArea;
  m_Areas.erase(itArea);
  if (pArea->spec.width == m_iMaxWidth || pArea->spec.height == m_iMaxHeight) {
    m_iMaxWidth = 0;
    m_iMaxHeight = 0;
    for (const STextureArea* pOther : m_Areas) {
      m_iMaxWidth = std::max(m_iMaxWidth, pOther->spec.width);
      m_iMaxHeight = std::max(m_iMaxHeight, pOther->spec.height);
    }
  }
  m_iTotalArea -= uint64_t(pArea->spec.width) * pArea->spec.height;
  // The texture stays in the cache; a later CreateTexture places it again.
  pArea->texture->ClearSurface();
  delete pArea;
  return 0;
  NOX_GUARD_END("nox::CTextureSurface::DeleteTexture")
}

int32_t CTextureSurface::PackTextures() {
  NOX_GUARD
  if (m_Areas.empty()) {
    // A surface emptied before it was ever packed has no size yet; give it the least there is
    // rather than asking the device for a texture of the not-fixed marker's size.
    if (m_Spec.width == kSizeNotFixed || m_Spec.height == kSizeNotFixed) {
      uint32_t iWidth = 1;
      uint32_t iHeight = 1;
      if (CheckDimensions(&iWidth, &iHeight, kRoundUp) != 0) return 26;
      m_Spec.width = iWidth;
      m_Spec.height = iHeight;
    }
    return 0;
  }
  if (m_Areas.size() > 1) return 26;  // see AddTexture: surfaces never hold several textures
  STextureArea* pArea = m_Areas.front();
  pArea->x = 0;
  pArea->y = 0;
  uint32_t iWidth = pArea->spec.width;
  uint32_t iHeight = pArea->spec.height;
  if (CheckDimensions(&iWidth, &iHeight, kRoundUp) != 0)
    NOX_RAISE("Unexpected failure to find surface dimensions for single texture");
  m_Spec.width = iWidth;
  m_Spec.height = iHeight;
  return 0;
  NOX_GUARD_END("nox::CTextureSurface::PackTextures")
}

int32_t CTextureSurface::LoadTextureSources() {
  NOX_GUARD
  int32_t iResult = 0;
  for (STextureArea* pArea : m_Areas) {
    if (pArea->texture->HasFileSource() && pArea->texture->LoadFileSource() != 0) iResult = 33;
  }
  return iResult;
  NOX_GUARD_END("nox::CTextureSurface::LoadTextureSources")
}

int32_t CTextureSurface::AllocateResources() {
  NOX_GUARD
  if (m_bAllocated) NOX_RAISE("Buffer is already allocated");
  int32_t iResult = PackTextures();
  if (iResult != 0) return iResult;
  iResult = AllocateDeviceResources();
  if (iResult != 0) return iResult;
  m_bAllocated = true;
  // A file that fails to load leaves the surface allocated; the code tells the caller.
  return LoadTextureSources();
  NOX_GUARD_END("nox::CTextureSurface::AllocateResources")
}

void CTextureSurface::ReleaseResources() {
  NOX_GUARD
  if (!m_bAllocated) NOX_RAISE("Texture surface is not allocated");
  m_bAllocated = false;
  ReleaseDeviceResources();
  NOX_GUARD_END("nox::CTextureSurface::ReleaseResources")
}

} // namespace nox
