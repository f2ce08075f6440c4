/*
 * Wraps one core sprite made by a texture manager. Each screen operation runs inside a VEL_GUARD
 * block named after the operation and passes straight to the core sprite, and the destructor hands
 * the sprite back to the manager.
 */
#include "CNoxSprite.h"

#include "ITextureManager.h"
#include "Nox-Render/ISprite.h"
#include "VelaGuard.h"

namespace vel {

CNoxSprite::CNoxSprite(nox::ITextureManager* pTextureManager, nox::ISprite* pSprite)
    : m_pTextureManager(pTextureManager), m_pSprite(pSprite) {}

// Returns the core sprite to the texture manager that made it; m_pSprite must not be used after
// this.
CNoxSprite::~CNoxSprite() {
  try {
    m_pTextureManager->RemoveSprite(m_pSprite);
  } catch (...) {
    // A destructor must not throw; the texture manager releases what it still holds when it goes.
  }
}

float CNoxSprite::GetScreenX() {
  VEL_GUARD("GetScreenX")
  return m_pSprite->GetPositionX();
  VEL_GUARD_END
}

float CNoxSprite::GetScreenY() {
  VEL_GUARD("GetScreenY")
  return m_pSprite->GetPositionY();
  VEL_GUARD_END
}

void CNoxSprite::SetScreenX(float x) {
  VEL_GUARD("SetScreenX")
  m_pSprite->SetPositionX(x);
  VEL_GUARD_END
}

void CNoxSprite::SetScreenY(float y) {
  VEL_GUARD("SetScreenY")
  m_pSprite->SetPositionY(y);
  VEL_GUARD_END
}

// The depth is the core sprite's z, which sets the drawing order: a sprite of larger z covers one
// of smaller z.
void CNoxSprite::SetDepth(float z) {
  VEL_GUARD("SetDepth")
  m_pSprite->SetPositionZ(z);
  VEL_GUARD_END
}

// X and y are set by two separate core calls, so if the second throws, x has already changed.
void CNoxSprite::SetScreenPosition(float x, float y) {
  VEL_GUARD("SetScreenPosition")
  m_pSprite->SetPositionX(x);
  m_pSprite->SetPositionY(y);
  VEL_GUARD_END
}

// Goes through the core's OffsetX, whereas SetScreenX sets the position outright through
// SetPositionX.
void CNoxSprite::ShiftX(float x) {
  VEL_GUARD("ShiftX")
  m_pSprite->OffsetX(x);
  VEL_GUARD_END
}

void CNoxSprite::ShiftY(float y) {
  VEL_GUARD("ShiftY")
  m_pSprite->OffsetY(y);
  VEL_GUARD_END
}

void CNoxSprite::Shift(float x, float y) {
  VEL_GUARD("Shift")
  m_pSprite->OffsetX(x);
  m_pSprite->OffsetY(y);
  VEL_GUARD_END
}

} // namespace vel
