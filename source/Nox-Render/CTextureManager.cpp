/*
 * Registers the "Texture" type with the resource cache and places each cache texture on a surface
 * of its group, creating a surface through the graphics-specific Make methods when no existing one
 * accepts it. Surfaces are owned here together with their group number, and the group operations
 * walk that list in creation order. CreateTexture fetches or shares the texture from the cache,
 * measures its file and finds it a surface. DeleteTexture only takes a texture off its surface and
 * leaves it cached. Fonts and sprites are plain owned lists, drawn between BeginSprites and
 * EndSprites.
 */
#include "CTextureManager.h"

#include <algorithm>
#include <exception>
#include <set>

#include "CResourceManager.h"
#include "Common.h"

namespace nox {

const char kTextureType[] = "Texture";

// The type is registered with an empty default extension, so texture names without a dot are
// searched for unchanged.
CTextureManager::CTextureManager(CResourceManager* pResourceManager) : m_pResourceManager(pResourceManager) {
  NOX_GUARD
  if (!pResourceManager) NOX_RAISE("Invalid parameter");
  // A second manager on the same cache would delete the first one's textures with its own.
  if (!pResourceManager->AddResourceType<CTexture>(kTextureType, ""))
    NOX_RAISE("Texture resource type already registered");
  NOX_GUARD_END("nox::CTextureManager::CTextureManager")
}

// Sprites and fonts go first, then the surfaces, each of which clears its textures' placement, and
// only then the cache type. This way no texture is deleted while an area still points at it. The
// first exception from a surface is rethrown only after everything is gone.
CTextureManager::~CTextureManager() noexcept(false) {
  NOX_GUARD
  for (CSprite* pSprite : m_Sprites) delete pSprite;
  m_Sprites.clear();
  for (CFont* pFont : m_Fonts) delete pFont;
  m_Fonts.clear();
  // A surface that reports a device texture still referenced must not stop the others from going.
  std::exception_ptr pFirstFailure;
  while (!m_Surfaces.empty()) {
    CTextureSurface* pSurface = m_Surfaces.front().first;
    m_Surfaces.pop_front();
    try {
      delete pSurface;
    } catch (...) {
      if (!pFirstFailure) pFirstFailure = std::current_exception();
    }
  }
  // Forced, so cache reference counts are ignored and every texture made here is deleted.
  m_pResourceManager->RemoveResourceType(kTextureType, true);
  if (pFirstFailure) std::rethrow_exception(pFirstFailure);
  NOX_GUARD_END("nox::CTextureManager::~CTextureManager")
}

int32_t CTextureManager::CreateTextureSurface(ETextureCaps iCaps, const SSurfaceSpec& spec, uint32_t iGroup,
                                              ITextureSurface** ppSurface) {
  NOX_GUARD
  if (!ppSurface) NOX_RAISE("Invalid parameter");
  *ppSurface = nullptr;
  SSurfaceSpec surfaceSpec = spec;
  // The check adjusts the spec in place. Only results 0 and 1 are accepted, and a 1 is passed on
  // to the caller along with the surface.
  const int32_t iResult = CheckTextureSurfaceFormat(iCaps, &surfaceSpec, kRoundNearest);
  if (iResult != 0 && iResult != 1) return 18;
  CTextureSurface* pSurface = MakeCTextureSurface(iCaps, surfaceSpec);
  // From here on the surface is owned and grouped; DeleteTextureSurface, the group calls or the
  // destructor delete it.
  m_Surfaces.emplace_back(pSurface, iGroup);
  *ppSurface = pSurface;
  return iResult;
  NOX_GUARD_END("nox::CTextureManager::CreateTextureSurface")
}

int32_t CTextureManager::DeleteTextureSurface(ITextureSurface* pSurface) {
  NOX_GUARD
  auto itEntry = std::find_if(m_Surfaces.begin(), m_Surfaces.end(),
                              [pSurface](const std::pair<CTextureSurface*, uint32_t>& entry) {
                                return static_cast<ITextureSurface*>(entry.first) == pSurface;
                              });
  // Returns 2 for null or for a surface not made here.
  if (!pSurface || itEntry == m_Surfaces.end()) return 2;
  CTextureSurface* pFound = itEntry->first;
  m_Surfaces.erase(itEntry);
  delete pFound;
  return 0;
  NOX_GUARD_END("nox::CTextureManager::DeleteTextureSurface")
}

int32_t CTextureManager::CreateTexture(ETextureCaps iCaps, const std::string& sFileName, uint32_t iGroup,
                                       ITexture** ppTexture) {
  NOX_GUARD
  if (!ppTexture) NOX_RAISE("Invalid parameter");
  *ppTexture = nullptr;
  // The reserved group is rejected because its resources are never shared, and
  // RemoveGroupResources, which DeleteGroupTextures relies on, visits only the shared map.
  if (iGroup == kReservedGroupID) NOX_RAISE("A valid group ID must be specified for a texture");

  CTexture* pTexture = nullptr;
  try {
    // GetResource adds a reference even on a hit. A cache error carrying a code is returned as
    // that code.
    pTexture = dynamic_cast<CTexture*>(m_pResourceManager->GetResource(kTextureType, sFileName, int32_t(iCaps), iGroup));
  } catch (CErrorException& error) {
    return error.GetCode();
  }
  if (!pTexture) return 33;
  // An already placed texture is a shared hit and is handed back as it is.
  if (pTexture->IsPlaced()) {
    *ppTexture = pTexture;
    return 0;
  }

  SSurfaceSpec imageSpec;
  if (SurfaceFormatFromFile(pTexture->GetResourceSpec()->fileName, &imageSpec) != 0) return 33;
  SSurfaceSpec surfaceSpec;
  // The image spec sizes the texture's area; the surface spec is what a new surface would start
  // with.
  const int32_t iResult = CheckTextureFormat(iCaps, &imageSpec, &surfaceSpec);
  if (iResult != 0 && iResult != 1) {
    // Drops the reference this call took, so a rejected format does not keep the texture cached.
    m_pResourceManager->ReleaseResource(pTexture);
    return 18;
  }

  // Existing surfaces of the group are tried first, in creation order. AddTexture admits only an
  // empty, unallocated surface with the same caps and format, so reuse only happens for surfaces
  // emptied by DeleteTexture.
  for (const std::pair<CTextureSurface*, uint32_t>& entry : m_Surfaces) {
    if (entry.second == iGroup && entry.first->AddTexture(iCaps, imageSpec, pTexture) == 0) {
      *ppTexture = pTexture;
      return iResult;
    }
  }
  CTextureSurface* pSurface = MakeCTextureSurface(iCaps, surfaceSpec);
  m_Surfaces.emplace_back(pSurface, iGroup);
  // A fresh surface built from these caps is expected to accept the texture; a refusal raises.
  if (pSurface->AddTexture(iCaps, imageSpec, pTexture) != 0) NOX_RAISE("Unexpected error from CTextureSurface::AddTexture");
  *ppTexture = pTexture;
  return iResult;
  NOX_GUARD_END("nox::CTextureManager::CreateTexture")
}

int32_t CTextureManager::CreateTexture(ETextureCaps, const SSurfaceSpec&, uint32_t, ITexture**) {
  NOX_GUARD
  NOX_RAISE("Function unimplemented");
  NOX_GUARD_END("nox::CTextureManager::CreateTexture")
}

// Returns 2 when the texture is not a CTexture or sits on no surface here; otherwise it returns
// the surface's own result. The cache reference is left untouched.
int32_t CTextureManager::DeleteTexture(ITexture* pTexture) {
  NOX_GUARD
  CTexture* pCTexture = dynamic_cast<CTexture*>(pTexture);
  if (!pCTexture) return 2;
  // Only the surface that holds the texture is asked: any other one may be allocated, which
  // says nothing about this texture (a mesh whose second picture is missing gives its first back
  // while other meshes are drawing).
  for (const std::pair<CTextureSurface*, uint32_t>& entry : m_Surfaces) {
    if (static_cast<ITextureSurface*>(entry.first) == pCTexture->GetSurface())
      return entry.first->DeleteTexture(pCTexture);
  }
  return 2;
  NOX_GUARD_END("nox::CTextureManager::DeleteTexture")
}

// Allocates only the group's surfaces that are not yet allocated, and stops at the first nonzero
// result, leaving earlier surfaces allocated. AllocateResources can report a failed file load
// after allocating, and that also stops the loop.
int32_t CTextureManager::AllocateGroupResources(uint32_t iGroup) {
  NOX_GUARD
  for (const std::pair<CTextureSurface*, uint32_t>& entry : m_Surfaces) {
    if (entry.second != iGroup || entry.first->IsAllocated()) continue;
    const int32_t iResult = entry.first->AllocateResources();
    if (iResult != 0) return iResult;
  }
  return 0;
  NOX_GUARD_END("nox::CTextureManager::AllocateGroupResources")
}

// IsAllocated is checked first because ReleaseResources raises on an unallocated surface.
void CTextureManager::ReleaseGroupResources(uint32_t iGroup) {
  NOX_GUARD
  for (const std::pair<CTextureSurface*, uint32_t>& entry : m_Surfaces) {
    if (entry.second == iGroup && entry.first->IsAllocated()) entry.first->ReleaseResources();
  }
  NOX_GUARD_END("nox::CTextureManager::ReleaseGroupResources")
}

// Deletes the group's surfaces; their textures stay in the cache, unplaced.
void CTextureManager::DeleteGroupTextureSurfaces(uint32_t iGroup) {
  NOX_GUARD
  for (auto itEntry = m_Surfaces.begin(); itEntry != m_Surfaces.end();) {
    if (itEntry->second != iGroup) {
      ++itEntry;
      continue;
    }
    CTextureSurface* pSurface = itEntry->first;
    itEntry = m_Surfaces.erase(itEntry);
    delete pSurface;
  }
  NOX_GUARD_END("nox::CTextureManager::DeleteGroupTextureSurfaces")
}

// Spares every surface and cache texture a sprite draws from. All other textures of the group are
// deleted from the cache whatever their reference counts.
void CTextureManager::DeleteGroupTextures(uint32_t iGroup) {
  NOX_GUARD
  std::set<const CResource*> spriteTextures;
  std::set<const ITextureSurface*> spriteSurfaces;
  for (CSprite* pSprite : m_Sprites) {
    ITexture* pTexture = pSprite->GetTexture();
    if (!pTexture) continue;
    // Stored as CResource pointers because the keep callback of RemoveGroupResources receives
    // those.
    spriteTextures.insert(dynamic_cast<const CResource*>(pTexture));
    spriteSurfaces.insert(pTexture->GetSurface());
  }
  // Surfaces first: deleting one takes its textures off it, so none is left pointing at it.
  for (auto itEntry = m_Surfaces.begin(); itEntry != m_Surfaces.end();) {
    if (itEntry->second != iGroup || spriteSurfaces.count(itEntry->first)) {
      ++itEntry;
      continue;
    }
    CTextureSurface* pSurface = itEntry->first;
    itEntry = m_Surfaces.erase(itEntry);
    delete pSurface;
  }
  m_pResourceManager->RemoveGroupResources(kTextureType, iGroup, [&spriteTextures](const CResource* pTexture) {
    return spriteTextures.count(pTexture) != 0;
  });
  NOX_GUARD_END("nox::CTextureManager::DeleteGroupTextures")
}

// A null result is not recorded, so GetNumFonts counts only fonts that exist.
IFont* CTextureManager::CreateFont(const std::string& sFaceName, int32_t iHeight) {
  NOX_GUARD
  CFont* pFont = MakeCFont(sFaceName, iHeight);
  if (pFont) m_Fonts.push_back(pFont);
  return pFont;
  NOX_GUARD_END("nox::CTextureManager::CreateFont")
}

bool CTextureManager::RemoveFont(IFont* pFont) {
  NOX_GUARD
  // Compared as interfaces, never downcast: a font removed before is no object any more.
  auto itFont = std::find_if(m_Fonts.begin(), m_Fonts.end(),
                             [pFont](CFont* pHeld) { return pFont && static_cast<IFont*>(pHeld) == pFont; });
  if (itFont == m_Fonts.end()) return false;
  CFont* pHeld = *itFont;
  m_Fonts.erase(itFont);
  delete pHeld;
  return true;
  NOX_GUARD_END("nox::CTextureManager::RemoveFont")
}

ISprite* CTextureManager::CreateSprite(const std::string& sFileName, CVector3 position) {
  NOX_GUARD
  CSprite* pSprite = MakeCSprite(sFileName, position);
  if (pSprite) m_Sprites.push_back(pSprite);
  return pSprite;
  NOX_GUARD_END("nox::CTextureManager::CreateSprite")
}

bool CTextureManager::RemoveSprite(ISprite* pSprite) {
  NOX_GUARD
  // Compared as interfaces, never downcast: a sprite removed before is no object any more.
  auto itSprite = std::find_if(m_Sprites.begin(), m_Sprites.end(),
                               [pSprite](CSprite* pHeld) { return pSprite && static_cast<ISprite*>(pHeld) == pSprite; });
  if (itSprite == m_Sprites.end()) return false;
  CSprite* pHeld = *itSprite;
  m_Sprites.erase(itSprite);
  delete pHeld;
  return true;
  NOX_GUARD_END("nox::CTextureManager::RemoveSprite")
}

void CTextureManager::RenderSprites() {
  NOX_GUARD
  BeginSprites();
  // Sprites are drawn in list order, which is creation order.
  for (CSprite* pSprite : m_Sprites) pSprite->DrawSprite();
  EndSprites();
  NOX_GUARD_END("nox::CTextureManager::RenderSprites")
}

} // namespace nox
