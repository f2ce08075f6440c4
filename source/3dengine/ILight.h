#pragma once

#include "ISceneNode.h"

namespace vel {

class ILight : public virtual ISceneNode {
public:
  virtual int GetLightKind() = 0;
  virtual void SetLightOption(bool on) = 0;
  virtual void SetLightColour(float r, float g, float b) = 0;
  virtual void SetLightRadius(float radius) = 0;
};

} // namespace vel
