/*
 * Implements a cache texture that knows its file and caps from the moment the cache makes it, but
 * has a size, format and position only while an area of a CTextureSurface holds it. The area calls
 * SetSurface when it places the texture and ClearSurface when it takes it off. Until then the
 * getters return 0 or kFormatUnknown, and methods that need the surface raise through CheckPlaced.
 */
#include "CTexture.h"

#include "Common.h"

namespace nox {

CTexture::CTexture(CRenderDevice* /*pDevice*/, const SResourceSpec& spec)
    : CResource(spec), m_pSurface(nullptr), m_bPlaced(false), m_pArea(nullptr), m_iCaps(ETextureCaps(spec.flags)),
      m_sFileSource(spec.fileName), m_bSourceLoaded(false) {}

uint32_t CTexture::GetWidth() {
  return m_pArea ? m_pArea->spec.width : 0;
}

uint32_t CTexture::GetHeight() {
  return m_pArea ? m_pArea->spec.height : 0;
}

ESurfaceFormat CTexture::GetFormat() {
  return m_pArea ? m_pArea->spec.format : kFormatUnknown;
}

void CTexture::GetSurfacePosition(int32_t* pX, int32_t* pY) {
  NOX_GUARD
  if (!pX || !pY) NOX_RAISE("Invalid parameter");
  *pX = m_pArea ? m_pArea->x : kNotPlaced;
  *pY = m_pArea ? m_pArea->y : kNotPlaced;
  NOX_GUARD_END("nox::CTexture::GetSurfacePosition")
}

void CTexture::SetSurface(CTextureSurface* pSurface, CTextureSurface::STextureArea* pArea) {
  NOX_GUARD
  if (!pSurface) NOX_RAISE("Invalid texture surface");
  m_pSurface = pSurface;
  m_pArea = pArea;
  m_bPlaced = true;
  NOX_GUARD_END("nox::CTexture::SetSurface")
}

void CTexture::ClearSurface() {
  m_pSurface = nullptr;
  m_pArea = nullptr;
  m_bPlaced = false;
  // Leaving a surface also drops the loaded flag, because a later placement gets fresh texels.
  m_bSourceLoaded = false;
}

void CTexture::CheckPlaced() const {
  if (!m_bPlaced || !m_pArea) NOX_RAISE("Texture is not placed on a surface");
}

int32_t CTexture::LoadFileSource() {
  NOX_GUARD
  if (m_sFileSource.empty()) return 32;
  CheckPlaced();
  const int32_t iResult = m_pSurface->LoadFileSource(m_sFileSource, m_pArea->x, m_pArea->y, m_pArea->spec.width,
                                                     m_pArea->spec.height);
  m_bSourceLoaded = iResult == 0;
  return iResult;
  NOX_GUARD_END("nox::CTexture::LoadFileSource")
}

int32_t CTexture::SetFileSource(const std::string& sFileName) {
  NOX_GUARD
  m_sFileSource = sFileName;
  // The new name is kept even when the load then fails, or raises because the texture is unplaced.
  return LoadFileSource();
  NOX_GUARD_END("nox::CTexture::SetFileSource")
}

// Maps each (u,v) pair from the texture's own 0..1 range onto its area. Example: a 64-wide area at
// x 64 on a 256-wide surface gives fDU = 1/256, fU0 = 64.5/256 and fSU = 63/256, so u 0 becomes
// 64.5/256 and u 1 becomes 127.5/256, the centres of the area's edge texels.
void CTexture::AdjustUVData(float* pUV, uint32_t iStride, uint32_t iCount) {
  NOX_GUARD
  CheckPlaced();
  // Before packing there is neither a position nor a surface size to map onto.
  if (m_pArea->x == kNotPlaced || m_pSurface->GetWidth() == kSizeNotFixed || m_pSurface->GetHeight() == kSizeNotFixed)
    NOX_RAISE("Texture surface is not allocated");
  if (iCount > 0 && !pUV) NOX_RAISE("Invalid parameter");
  const float fSurfaceW = float(m_pSurface->GetWidth());
  const float fSurfaceH = float(m_pSurface->GetHeight());
  const float fW = float(m_pArea->spec.width);
  const float fH = float(m_pArea->spec.height);
  // One surface texel, and the scale that takes 0 and 1 to the centres of the first and last
  // texel of the area.
  const float fDU = (fW / fSurfaceW) / fW;
  const float fDV = (fH / fSurfaceH) / fH;
  const float fU0 = float(m_pArea->x) / fSurfaceW + 0.5f * fDU;
  const float fV0 = float(m_pArea->y) / fSurfaceH + 0.5f * fDV;
  const float fSU = fW / fSurfaceW - fDU;
  const float fSV = fH / fSurfaceH - fDV;
  unsigned char* pPair = reinterpret_cast<unsigned char*>(pUV);
  // Pairs are stepped in bytes, so interleaved vertex data can be adjusted in place. A count of
  // zero touches nothing.
  for (uint32_t i = 0; i < iCount; ++i, pPair += iStride) {
    float* pCoords = reinterpret_cast<float*>(pPair);
    pCoords[0] = pCoords[0] * fSU + fU0;
    pCoords[1] = pCoords[1] * fSV + fV0;
  }
  NOX_GUARD_END("nox::CTexture::AdjustUVData")
}

void CTexture::UseAsTextureSource(uint32_t iStage) {
  NOX_GUARD
  CheckPlaced();
  m_pSurface->UseAsTextureSource(iStage);
  NOX_GUARD_END("nox::CTexture::UseAsTextureSource")
}

} // namespace nox
