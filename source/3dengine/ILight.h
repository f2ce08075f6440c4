/// \file ILight.h
/// Point lights.
#pragma once

#include "ISceneNode.h"
#include "VelaExport.h"

namespace vel {

/// A point light, made by I3DEngine::CreatePointLight. Only the Irrlicht back end lights the scene
/// with it; on the core back end it is a scene node like any other and its settings are kept
/// nowhere.
class VELA_API ILight : public virtual ISceneNode {
public:
  /// \return the light's kind: kPointLight.
  virtual int GetLightKind() = 0;
  /// Switches the light on or off (Irrlicht back end; the core back end ignores it).
  virtual void SetLightOption(bool on) = 0;
  /// Sets the light's colour, each component 0 to 1, for both its diffuse and specular light
  /// (Irrlicht back end; the core back end ignores it).
  virtual void SetLightColour(float r, float g, float b) = 0;
  /// Sets the distance in world units the light reaches (Irrlicht back end; the core back end
  /// ignores it).
  virtual void SetLightRadius(float radius) = 0;
};

} // namespace vel
