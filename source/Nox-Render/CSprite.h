#pragma once

#include "ISprite.h"
#include "ITexture.h"

namespace nox {

// The graphics-interface independent sprite; the texture manager keeps its sprites as these.
class CSprite : public ISprite {
public:
  // Only between the texture manager's BeginSprites and EndSprites.
  virtual void DrawSprite() = 0;
  // The texture it draws from; it stays in the cache for as long as the sprite lives.
  virtual ITexture* GetTexture() const = 0;
};

} // namespace nox
