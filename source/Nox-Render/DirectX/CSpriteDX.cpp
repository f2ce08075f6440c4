#include "CSpriteDX.h"

#include "CTexture.h"
#include "CTextureManager.h"
#include "CTextureSurfaceDX.h"
#include "Common.h"

namespace nox {

CSpriteDX::CSpriteDX(ID3DXSprite* pBatch, CTextureManager* pTextureManager, const std::string& sFileName,
                     const CVector3& position)
    : m_pBatch(pBatch), m_pTextureManager(pTextureManager), m_pTexture(nullptr), m_Source{0, 0, 0, 0},
      m_Position(position), m_Centre(0.0f, 0.0f, 0.0f), m_Colour(0xFFFFFFFF) {
  if (Initialise(sFileName) != 0) throw CErrorException(31);
}

int32_t CSpriteDX::Initialise(const std::string& sFileName) {
  NOX_GUARD
  if (!m_pBatch || !m_pTextureManager) return 31;
  const int32_t iResult = m_pTextureManager->CreateTexture(0, sFileName, 0, &m_pTexture);
  if (iResult != 0 && iResult != 1) return 31;

  // A shared texture's surface is allocated already. What allocating costs the sprite nothing:
  // a surface that finds no memory, or a picture that does not load, leaves a sprite that draws
  // nothing until its picture is in place.
  ITextureSurface* pSurface = m_pTexture->GetSurface();
  if (!pSurface->IsAllocated()) pSurface->AllocateResources();

  int32_t iX = 0;
  int32_t iY = 0;
  m_pTexture->GetSurfacePosition(&iX, &iY);
  m_Source = RECT{iX, iY, LONG(iX + int64_t(m_pTexture->GetWidth())), LONG(iY + int64_t(m_pTexture->GetHeight()))};
  return 0;
  NOX_GUARD_END("nox::CSpriteDX::CSpriteDX")
}

void CSpriteDX::SetPositionXY(float fX, float fY) {
  m_Position.x = fX;
  m_Position.y = fY;
}

void CSpriteDX::OffsetXY(float fX, float fY) {
  m_Position.x += fX;
  m_Position.y += fY;
}

void CSpriteDX::DrawSprite() {
  NOX_GUARD
  CTextureSurfaceDX* pSurface = dynamic_cast<CTextureSurfaceDX*>(m_pTexture->GetSurface());
  // Nothing to draw from a surface that could not be allocated or was deleted with its group,
  // nor from one where the picture did not load.
  const CTexture* pTexture = dynamic_cast<const CTexture*>(m_pTexture);
  if (!pSurface || !pSurface->GetD3DTexture() || (pTexture && !pTexture->IsSourceLoaded())) return;
  const D3DXVECTOR3 centre = {m_Centre.x, m_Centre.y, m_Centre.z};
  const D3DXVECTOR3 position = {m_Position.x, m_Position.y, m_Position.z};
  m_pBatch->Draw(pSurface->GetD3DTexture(), &m_Source, &centre, &position, m_Colour);
  NOX_GUARD_END("nox::CSpriteDX::DrawSprite")
}

} // namespace nox
