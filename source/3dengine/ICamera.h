#pragma once

#include "ISceneNode.h"

namespace vel {

class ICamera : public virtual ISceneNode {
public:
  virtual int GetCameraKind() = 0;
  virtual void SetNearPlane(float distance) = 0;
  virtual void SetFarPlane(float distance) = 0;
  // Units per second of a flying camera.
  virtual void SetTravelSpeed(float speed) = 0;
  virtual float GetTravelSpeed() = 0;
  virtual void SetTurnSpeed(float speed) = 0;
  virtual float GetTurnSpeed() = 0;
};

} // namespace vel
