// Anything placed in the scene. Positions and distances are world units, angles degrees; parent
// space is the parent node's coordinate system (the world when there is none).
#pragma once

namespace vel {

class IModel;

class ISceneNode {
public:
  virtual ~ISceneNode() {}

  virtual float GetWorldX() = 0;
  virtual float GetWorldY() = 0;
  virtual float GetWorldZ() = 0;
  virtual void SetWorldX(float x) = 0;
  virtual void SetWorldY(float y) = 0;
  virtual void SetWorldZ(float z) = 0;
  virtual void SetWorldPosition(float x, float y, float z) = 0;

  virtual float PositionX() = 0;
  virtual float PositionY() = 0;
  virtual float PositionZ() = 0;
  virtual void AssignPositionX(float x) = 0;
  virtual void AssignPositionY(float y) = 0;
  virtual void AssignPositionZ(float z) = 0;
  virtual void AssignPosition(float x, float y, float z) = 0;

  // Along parent-space axes.
  virtual void TranslateX(float distance) = 0;
  virtual void TranslateY(float distance) = 0;
  virtual void TranslateZ(float distance) = 0;
  virtual void Translate(float x, float y, float z) = 0;

  // Along the node's own axes.
  virtual void TranslateLocalX(float distance) = 0;
  virtual void TranslateLocalY(float distance) = 0;
  virtual void TranslateLocalZ(float distance) = 0;
  virtual void TranslateLocal(float x, float y, float z) = 0;

  virtual void ClearRotation() = 0;
  // Turns so that the node's +Z axis points at the world point.
  virtual void FacePoint(float x, float y, float z) = 0;
  virtual void FaceNode(ISceneNode* pTarget) = 0;

  // About parent-space axes through the node.
  virtual void TurnX(float degrees) = 0;
  virtual void TurnY(float degrees) = 0;
  virtual void TurnZ(float degrees) = 0;
  // About the node's own axes.
  virtual void TurnLocalX(float degrees) = 0;
  virtual void TurnLocalY(float degrees) = 0;
  virtual void TurnLocalZ(float degrees) = 0;

  virtual void MultiplyScale(float factor) = 0;
  virtual void MultiplyScaleX(float factor) = 0;
  virtual void MultiplyScaleY(float factor) = 0;
  virtual void MultiplyScaleZ(float factor) = 0;
  virtual void ClearScale() = 0;

  // The relative 4x4 matrix, 16 floats in memory order.
  virtual void CopyMatrixTo(float out[16]) = 0;
  virtual void CopyMatrixFrom(const float in[16]) = 0;

  virtual bool SetParent(ISceneNode* pParent) = 0;
  virtual bool ClearParent() = 0;

  // Collision with a level model; not every back end carries it out.
  virtual bool EnableCollisions(IModel* pWorldModel, float gravity, float rx, float ry, float rz) = 0;
};

} // namespace vel
