// A texture of the resource cache ("Texture"): an image file placed in an area of a surface.
#pragma once

#include <string>

#include "CResource.h"
#include "CTextureSurface.h"
#include "ITexture.h"

namespace nox {

class CRenderDevice;

class CTexture : public ITexture, public CResource {
public:
  // Made by the resource cache: not placed; the caps are the request's flags, the source its file.
  CTexture(CRenderDevice* pDevice, const SResourceSpec& spec);

  uint32_t GetWidth() override;
  uint32_t GetHeight() override;
  ESurfaceFormat GetFormat() override;
  bool HasFileSource() override { return !m_sFileSource.empty(); }
  std::string GetFileSource() override { return m_sFileSource; }
  ITextureSurface* GetSurface() override { return m_pSurface; }
  void GetSurfacePosition(int32_t* pX, int32_t* pY) override;
  int32_t LoadFileSource() override;
  int32_t SetFileSource(const std::string& sFileName) override;
  void AdjustUVData(float* pUV, uint32_t iStride, uint32_t iCount) override;
  void UseAsTextureSource(uint32_t iStage) override;

  // Called by the surface's area when the texture is placed, and when it is taken off again.
  void SetSurface(CTextureSurface* pSurface, CTextureSurface::STextureArea* pArea);
  void ClearSurface();
  bool IsPlaced() const { return m_bPlaced; }
  // Whether the surface holds the source picture: its last load succeeded and the texture has
  // not left that surface since. Texels of a load that failed are undefined.
  bool IsSourceLoaded() const { return m_bSourceLoaded; }
  ETextureCaps GetCaps() const { return m_iCaps; }

private:
  // Raises unless the texture sits on a surface.
  void CheckPlaced() const;

  CTextureSurface* m_pSurface;
  bool m_bPlaced;
  CTextureSurface::STextureArea* m_pArea;
  ETextureCaps m_iCaps;
  std::string m_sFileSource;
  bool m_bSourceLoaded;
};

} // namespace nox
