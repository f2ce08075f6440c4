/// \file ICamera.h
/// The cameras a scene is drawn through.
#pragma once

#include "ISceneNode.h"
#include "VelaExport.h"

namespace vel {

/// A camera: a scene node whose +Z axis is the direction of view and whose y axis is up on the
/// screen. Made by I3DEngine::CreateCamera; a scene is drawn through one by I3DEngine::DrawScene.
class VELA_API ICamera : public virtual ISceneNode {
public:
  /// \return the ECameraKind given to CreateCamera (on the core back end any number given).
  virtual int GetCameraKind() = 0;
  /// Sets the distance of the near clipping plane in world units: nothing nearer is drawn. The
  /// field of view stays as it was. Raises "Invalid near plane" for 0, a negative distance, NaN
  /// or infinity.
  virtual void SetNearPlane(float distance) = 0;
  /// Sets the distance of the far clipping plane in world units: nothing farther is drawn; 0
  /// means no far plane (the Irrlicht back end puts it a million near planes away). Raises
  /// "Invalid far plane" for a negative distance, NaN or infinity.
  virtual void SetFarPlane(float distance) = 0;
  /// Sets how fast a kFlyingCamera moves while an arrow key is held, in world units per second
  /// (600 at first). Core back end only: the Irrlicht back end ends the process ("Camera speed
  /// adjustment is not supported for Irrlicht devices", exit code -1), as for the other three
  /// speed operations.
  virtual void SetTravelSpeed(float speed) = 0;
  /// \return the travel speed in world units per second.
  virtual float GetTravelSpeed() = 0;
  /// Sets how fast a kFlyingCamera turns with the cursor: each frame it turns by the cursor's
  /// motion in pixels times speed times the frame's seconds, in degrees (1000 at first).
  virtual void SetTurnSpeed(float speed) = 0;
  /// \return the turn speed.
  virtual float GetTurnSpeed() = 0;
};

} // namespace vel
