// The graphics-interface independent half of the texture manager: the cache type "Texture",
// texture placement on surfaces, group allocation, and the lists of fonts and sprites.
#pragma once

#include <list>
#include <utility>

#include "CFont.h"
#include "CSprite.h"
#include "CTexture.h"
#include "CTextureSurface.h"
#include "ITextureManager.h"

namespace nox {

class CResourceManager;

extern const char kTextureType[];  // "Texture", the cache type of pictures

class CTextureManager : public ITextureManager {
public:
  explicit CTextureManager(CResourceManager* pResourceManager);
  // Deletes the sprites, the fonts and the surfaces, then every texture of the cache.
  ~CTextureManager() noexcept(false) override;

  int32_t CreateTextureSurface(ETextureCaps iCaps, const SSurfaceSpec& spec, uint32_t iGroup,
                               ITextureSurface** ppSurface) override;
  int32_t DeleteTextureSurface(ITextureSurface* pSurface) override;
  int32_t CreateTexture(ETextureCaps iCaps, const std::string& sFileName, uint32_t iGroup,
                        ITexture** ppTexture) override;
  int32_t CreateTexture(ETextureCaps iCaps, const SSurfaceSpec& spec, uint32_t iGroup, ITexture** ppTexture) override;
  int32_t DeleteTexture(ITexture* pTexture) override;
  int32_t AllocateGroupResources(uint32_t iGroup) override;
  void ReleaseGroupResources(uint32_t iGroup) override;
  void DeleteGroupTextureSurfaces(uint32_t iGroup) override;
  void DeleteGroupTextures(uint32_t iGroup) override;
  IFont* CreateFont(const std::string& sFaceName, int32_t iHeight) override;
  bool RemoveFont(IFont* pFont) override;
  ISprite* CreateSprite(const std::string& sFileName, CVector3 position) override;
  bool RemoveSprite(ISprite* pSprite) override;
  void RenderSprites() override;

  // Null when the font cannot be made.
  virtual CFont* MakeCFont(const std::string& sFaceName, int32_t iHeight) = 0;
  virtual void BeginSprites() = 0;
  virtual void EndSprites() = 0;
  // Null when the sprite cannot be made.
  virtual CSprite* MakeCSprite(const std::string& sFileName, const CVector3& position) = 0;
  virtual CTextureSurface* MakeCTextureSurface(ETextureCaps iCaps, const SSurfaceSpec& spec) = 0;
  // The image's size and format: 0, or 33 when the file cannot be read as an image.
  virtual int32_t SurfaceFormatFromFile(const std::string& sFileName, SSurfaceSpec* pSpec) = 0;

  uint32_t GetNumTextureSurfaces() const { return uint32_t(m_Surfaces.size()); }
  uint32_t GetNumFonts() const { return uint32_t(m_Fonts.size()); }
  uint32_t GetNumSprites() const { return uint32_t(m_Sprites.size()); }
  CResourceManager* GetResourceManager() const { return m_pResourceManager; }

  CTextureManager(const CTextureManager&) = delete;
  CTextureManager& operator=(const CTextureManager&) = delete;

protected:
  // Surfaces with their groups, in creation order; owned.
  std::list<std::pair<CTextureSurface*, uint32_t>> m_Surfaces;
  CResourceManager* m_pResourceManager;
  std::list<CFont*> m_Fonts;
  std::list<CSprite*> m_Sprites;
};

} // namespace nox
