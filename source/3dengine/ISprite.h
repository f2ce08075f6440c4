#pragma once

namespace vel {

// A screen-space picture, positioned in pixels.
class ISprite {
public:
  virtual ~ISprite() {}
  virtual float GetScreenX() = 0;
  virtual float GetScreenY() = 0;
  virtual void SetScreenX(float x) = 0;
  virtual void SetScreenY(float y) = 0;
  virtual void SetDepth(float z) = 0;
  virtual void SetScreenPosition(float x, float y) = 0;
  virtual void ShiftX(float x) = 0;
  virtual void ShiftY(float y) = 0;
  virtual void Shift(float x, float y) = 0;
};

} // namespace vel
