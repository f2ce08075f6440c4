// A sprite of the core back end: a picture in screen pixels, drawn by every DrawScene after the
// scene and before the text.
#pragma once

#include "ISprite.h"

namespace nox {
class ISprite;
class ITextureManager;
} // namespace nox

namespace vel {

class CNoxSprite : public ISprite {
public:
  static constexpr const char* kClassPart = "CNoxSprite";

  // The texture manager made the core sprite and takes it back when this sprite goes.
  CNoxSprite(nox::ITextureManager* pTextureManager, nox::ISprite* pSprite);
  ~CNoxSprite() override;

  float GetScreenX() override;
  float GetScreenY() override;
  void SetScreenX(float x) override;
  void SetScreenY(float y) override;
  void SetDepth(float z) override;
  void SetScreenPosition(float x, float y) override;
  void ShiftX(float x) override;
  void ShiftY(float y) override;
  void Shift(float x, float y) override;

  nox::ISprite* GetCoreSprite() const { return m_pSprite; }

private:
  nox::ITextureManager* m_pTextureManager;
  nox::ISprite* m_pSprite;
};

} // namespace vel
