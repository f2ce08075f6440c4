// A sprite drawn through the texture manager's D3DX sprite batch from an ordinary texture of
// group 0.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <string>

#include "CSprite.h"
#include "CVector3.h"
#include "ITexture.h"

namespace nox {

class CTextureManager;

class CSpriteDX : public CSprite {
public:
  // Creates or shares the texture of the file and allocates its surface when needed. Throws
  // CErrorException 31 when there is no batch or the image cannot be found or loaded.
  CSpriteDX(ID3DXSprite* pBatch, CTextureManager* pTextureManager, const std::string& sFileName,
            const CVector3& position);

  float GetPositionX() override { return m_Position.x; }
  float GetPositionY() override { return m_Position.y; }
  void SetPositionX(float fX) override { m_Position.x = fX; }
  void SetPositionY(float fY) override { m_Position.y = fY; }
  void SetPositionZ(float fZ) override { m_Position.z = fZ; }
  void SetPositionXY(float fX, float fY) override;
  void OffsetX(float fX) override { m_Position.x += fX; }
  void OffsetY(float fY) override { m_Position.y += fY; }
  void OffsetXY(float fX, float fY) override;
  void DrawSprite() override;

  ITexture* GetTexture() const override { return m_pTexture; }
  const CVector3& GetPosition() const { return m_Position; }
  const RECT& GetSource() const { return m_Source; }

private:
  // The guarded part of construction: 0, or 31 when the sprite cannot be made.
  int32_t Initialise(const std::string& sFileName);

  ID3DXSprite* m_pBatch;
  CTextureManager* m_pTextureManager;
  ITexture* m_pTexture;
  RECT m_Source;
  CVector3 m_Position;
  CVector3 m_Centre;
  D3DCOLOR m_Colour;
};

} // namespace nox
