/// \file ISceneNode.h
/// Anything placed in the scene: models and their parts, cameras, lights.
#pragma once

#include "VelaExport.h"

namespace vel {

class IModel;

/// Anything placed in the scene: a model or one of its parts, a camera, a light.
///
/// A node has a position, an orientation and a scale relative to its parent (the world when it
/// has none), kept as one 4 x 4 matrix. Positions and distances are world units, angles degrees;
/// parent space is the parent's coordinate system; the node's own axes are its rotated, scaled
/// axes, +Z the way it faces. Nodes are made and destroyed through the engine (models through
/// their mesh); the engine checks no argument for being a number, so NaN or infinite values are
/// kept as given.
///
/// Where the back ends differ: the Irrlicht back end keeps each turn as three angles (TurnX,
/// TurnY and TurnZ add to one of them, modulo 360), refuses turns about the node's own axes, and
/// loses the scale in CopyMatrixFrom. An engine of kind kNoxLegacyEngine keeps turns the same way
/// and refuses turns about own axes too.
class VELA_API ISceneNode {
public:
  virtual ~ISceneNode() {}

  /// \return the x of the node's position in the world (its parents' movements included).
  virtual float GetWorldX() = 0;
  /// \return the y of the node's position in the world.
  virtual float GetWorldY() = 0;
  /// \return the z of the node's position in the world.
  virtual float GetWorldZ() = 0;
  /// Moves the node so that its world x is x, keeping its world y and z and its orientation.
  virtual void SetWorldX(float x) = 0;
  /// Moves the node so that its world y is y, keeping the rest.
  virtual void SetWorldY(float y) = 0;
  /// Moves the node so that its world z is z, keeping the rest.
  virtual void SetWorldZ(float z) = 0;
  /// Moves the node to the world position (x, y, z), keeping its orientation.
  virtual void SetWorldPosition(float x, float y, float z) = 0;

  /// \return the x of the node's position relative to its parent (the world when it has none).
  virtual float PositionX() = 0;
  /// \return the y of the node's position relative to its parent.
  virtual float PositionY() = 0;
  /// \return the z of the node's position relative to its parent.
  virtual float PositionZ() = 0;
  /// Sets the x of the node's position relative to its parent.
  virtual void AssignPositionX(float x) = 0;
  /// Sets the y of the node's position relative to its parent.
  virtual void AssignPositionY(float y) = 0;
  /// Sets the z of the node's position relative to its parent.
  virtual void AssignPositionZ(float z) = 0;
  /// Sets the node's position relative to its parent.
  virtual void AssignPosition(float x, float y, float z) = 0;

  /// Moves the node by distance along its parent's x axis (the world's when it has none).
  virtual void TranslateX(float distance) = 0;
  /// Moves the node by distance along its parent's y axis.
  virtual void TranslateY(float distance) = 0;
  /// Moves the node by distance along its parent's z axis.
  virtual void TranslateZ(float distance) = 0;
  /// Moves the node by (x, y, z) in its parent's axes.
  virtual void Translate(float x, float y, float z) = 0;

  /// Moves the node by distance along its own x axis (to its right), scaled as the axis is.
  virtual void TranslateLocalX(float distance) = 0;
  /// Moves the node by distance along its own y axis (up).
  virtual void TranslateLocalY(float distance) = 0;
  /// Moves the node by distance along its own z axis (forwards).
  virtual void TranslateLocalZ(float distance) = 0;
  /// Moves the node by (x, y, z) in its own axes.
  virtual void TranslateLocal(float x, float y, float z) = 0;

  /// Turns the node back to no rotation, keeping its position.
  virtual void ClearRotation() = 0;
  /// Turns the node so that its +Z axis points at the world point (x, y, z) and its y axis leans
  /// towards the world's up; any scale of the node is lost on the core back end. A point on the
  /// node's own position leaves it as it was on the Irrlicht back end.
  virtual void FacePoint(float x, float y, float z) = 0;
  /// FacePoint at the target's world position. Raises "Attempt to face null node" for null.
  virtual void FaceNode(ISceneNode* pTarget) = 0;

  /// Turns the node by degrees about its parent's x axis through the node's position (positive
  /// turns y towards z).
  virtual void TurnX(float degrees) = 0;
  /// Turns the node by degrees about its parent's y axis through the node (positive turns z
  /// towards x: to the right, seen from above).
  virtual void TurnY(float degrees) = 0;
  /// Turns the node by degrees about its parent's z axis through the node (positive turns x
  /// towards y).
  virtual void TurnZ(float degrees) = 0;
  /// Turns the node by degrees about its own x axis (pitch). Refused on the Irrlicht back end
  /// ("Local rotation is not supported for Irrlicht devices") and by a kNoxLegacyEngine ("Local
  /// rotations not supported for legacy Nox device"): an error box, then exit code -1.
  virtual void TurnLocalX(float degrees) = 0;
  /// Turns the node by degrees about its own y axis (yaw); refused as TurnLocalX is.
  virtual void TurnLocalY(float degrees) = 0;
  /// Turns the node by degrees about its own z axis (roll); refused as TurnLocalX is.
  virtual void TurnLocalZ(float degrees) = 0;

  /// Multiplies the length of all three of the node's axes by factor (2 doubles its size).
  virtual void MultiplyScale(float factor) = 0;
  /// Multiplies the length of the node's x axis by factor.
  virtual void MultiplyScaleX(float factor) = 0;
  /// Multiplies the length of the node's y axis by factor.
  virtual void MultiplyScaleY(float factor) = 0;
  /// Multiplies the length of the node's z axis by factor.
  virtual void MultiplyScaleZ(float factor) = 0;
  /// Sets all three axis lengths back to 1.
  virtual void ClearScale() = 0;

  /// Copies the node's matrix relative to its parent into out: 16 floats, the x, y and z axes
  /// (with their scale) in elements 0-2, 4-6 and 8-10, the position in 12-14, 0, 0, 0, 1 in the
  /// rest. Raises "Attempt to copy null matrix" for null.
  virtual void CopyMatrixTo(float out[16]) = 0;
  /// Replaces the node's matrix relative to its parent with the 16 floats laid out as
  /// CopyMatrixTo gives them. The Irrlicht back end takes only the position and the rotation.
  /// Raises "Attempt to copy null matrix" for null.
  virtual void CopyMatrixFrom(const float in[16]) = 0;

  /// Attaches the node to a parent: its position and turns become relative to the parent's and
  /// it moves with it. The matrix is kept, so the node jumps by the parent's place.
  /// \return false when the parent is the node itself or one of its own descendants (a loop).
  /// Core back end: the parent must be a node this engine made other than a model's part; null or
  /// a part shows "Parenting is not supported for model nodes" and ends the process (exit
  /// code -1). Irrlicht back end: false for null or a node of the other back end.
  virtual bool SetParent(ISceneNode* pParent) = 0;
  /// Detaches the node from its parent; its matrix is kept, now relative to the world.
  /// \return true. A model's part refuses on the core back end as SetParent does.
  virtual bool ClearParent() = 0;

  /// Makes the node slide along a level model's walls inside an ellipsoid of radius (rx, ry, rz)
  /// (a radius of 0 takes half the node's box in that direction) and fall with an acceleration of
  /// 10 x gravity units per second squared along y (a negative gravity pulls down). Irrlicht back end only, for a model spawned from a Quake 3
  /// level (.pk3).
  /// \return false when pWorldModel is not such a model. The core back end refuses it ("Function
  /// EnableCollisions not implemented yet for Nox devices"): an error box, then exit code -1.
  virtual bool EnableCollisions(IModel* pWorldModel, float gravity, float rx, float ry, float rz) = 0;
};

} // namespace vel
