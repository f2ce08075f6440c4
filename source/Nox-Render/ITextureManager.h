// The texture manager: textures shared through the resource cache, the surfaces that hold them
// (allocated and released per group), and the fonts and sprites drawn over the scene.
#pragma once

#include <cstdint>
#include <string>

#include "CVector3.h"
#include "IFont.h"
#include "ISprite.h"
#include "ITexture.h"
#include "ITextureSurface.h"
#include "MathUtils.h"

namespace nox {

class ITextureManager {
public:
  // The render device owns the manager; destroying it releases device textures, which may raise.
  virtual ~ITextureManager() noexcept(false) {}

  // Adjusts the size and format to a surface the device can create: 0, 1 (adjusted) or 18.
  virtual int32_t CheckTextureSurfaceFormat(ETextureCaps iCaps, SSurfaceSpec* pSpec, ERoundingMethod eMethod) = 0;
  // Adjusts a texture's size and format to what a surface can hold and describes that surface,
  // its size left to packing (pSurfaceSpec may be null): 0, 1 (adjusted) or 18.
  virtual int32_t CheckTextureFormat(ETextureCaps iCaps, SSurfaceSpec* pTextureSpec, SSurfaceSpec* pSurfaceSpec) = 0;
  virtual int32_t CreateTextureSurface(ETextureCaps iCaps, const SSurfaceSpec& spec, uint32_t iGroup,
                                       ITextureSurface** ppSurface) = 0;
  virtual int32_t DeleteTextureSurface(ITextureSurface* pSurface) = 0;
  // The texture of an image file, shared by requests with the same file, caps and group:
  // 0, 1 (size or format adjusted), 18 or 33. Nothing is allocated on the device here.
  virtual int32_t CreateTexture(ETextureCaps iCaps, const std::string& sFileName, uint32_t iGroup,
                                ITexture** ppTexture) = 0;
  // A texture without a file; not available.
  virtual int32_t CreateTexture(ETextureCaps iCaps, const SSurfaceSpec& spec, uint32_t iGroup,
                                ITexture** ppTexture) = 0;
  // Takes the texture off its surface (which must not be allocated); the cache keeps it.
  virtual int32_t DeleteTexture(ITexture* pTexture) = 0;
  virtual int32_t AllocateGroupResources(uint32_t iGroup) = 0;
  virtual void ReleaseGroupResources(uint32_t iGroup) = 0;
  virtual void DeleteGroupTextureSurfaces(uint32_t iGroup) = 0;
  // Gives a group up: deletes its surfaces with their device textures and drops its textures
  // from the cache, whatever their counts. What a sprite draws from stays (sprites share group 0).
  virtual void DeleteGroupTextures(uint32_t iGroup) = 0;
  // Null when the font cannot be made.
  virtual IFont* CreateFont(const std::string& sFaceName, int32_t iHeight) = 0;
  // False when the font is not held here.
  virtual bool RemoveFont(IFont* pFont) = 0;
  // A sprite of an image file with its top-left corner at the position; null when the image
  // cannot be found or loaded.
  virtual ISprite* CreateSprite(const std::string& sFileName, CVector3 position) = 0;
  virtual bool RemoveSprite(ISprite* pSprite) = 0;
  // Draws every sprite in one batch, in creation order.
  virtual void RenderSprites() = 0;
};

} // namespace nox
