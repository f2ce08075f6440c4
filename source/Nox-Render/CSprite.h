#pragma once

#include "ISprite.h"

namespace nox {

// The graphics-interface independent sprite; the texture manager keeps its sprites as these.
class CSprite : public ISprite {
public:
  // Only between the texture manager's BeginSprites and EndSprites.
  virtual void DrawSprite() = 0;
};

} // namespace nox
