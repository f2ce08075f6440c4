// An image drawn in screen pixels over the scene (the core's sprite; the engine interface wraps it).
#pragma once

namespace nox {

class ISprite {
public:
  virtual ~ISprite() {}
  // The screen position of the image's top-left corner, in pixels.
  virtual float GetPositionX() = 0;
  virtual float GetPositionY() = 0;
  virtual void SetPositionX(float fX) = 0;
  virtual void SetPositionY(float fY) = 0;
  // Depth for sorting within the sprite batch.
  virtual void SetPositionZ(float fZ) = 0;
  virtual void SetPositionXY(float fX, float fY) = 0;
  virtual void OffsetX(float fX) = 0;
  virtual void OffsetY(float fY) = 0;
  virtual void OffsetXY(float fX, float fY) = 0;
};

} // namespace nox
