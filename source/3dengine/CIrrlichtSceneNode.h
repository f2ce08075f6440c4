// The scene-node operations of the interface over one Irrlicht scene node: the common part of
// the Irrlicht cameras, lights and models. Angles are degrees, as in Irrlicht.
#pragma once

#include <irrlicht.h>

#include "ISceneNode.h"

namespace vel {

class CIrrlichtSceneNode : public virtual ISceneNode {
public:
  static constexpr const char* kClassPart = "CIrrlichtSceneNode";

  CIrrlichtSceneNode(irr::scene::ISceneManager* pSceneManager, irr::scene::ISceneNode* pNode);
  // Hands the node's children to the root, then takes the node out of the scene.
  ~CIrrlichtSceneNode() override;

  float GetWorldX() override;
  float GetWorldY() override;
  float GetWorldZ() override;
  void SetWorldX(float x) override;
  void SetWorldY(float y) override;
  void SetWorldZ(float z) override;
  void SetWorldPosition(float x, float y, float z) override;

  float PositionX() override { return m_pNode->getPosition().X; }
  float PositionY() override { return m_pNode->getPosition().Y; }
  float PositionZ() override { return m_pNode->getPosition().Z; }
  void AssignPositionX(float x) override;
  void AssignPositionY(float y) override;
  void AssignPositionZ(float z) override;
  void AssignPosition(float x, float y, float z) override;

  void TranslateX(float distance) override;
  void TranslateY(float distance) override;
  void TranslateZ(float distance) override;
  void Translate(float x, float y, float z) override;

  void TranslateLocalX(float distance) override;
  void TranslateLocalY(float distance) override;
  void TranslateLocalZ(float distance) override;
  void TranslateLocal(float x, float y, float z) override;

  void ClearRotation() override;
  void FacePoint(float x, float y, float z) override;
  void FaceNode(ISceneNode* pTarget) override;

  void TurnX(float degrees) override;
  void TurnY(float degrees) override;
  void TurnZ(float degrees) override;
  void TurnLocalX(float degrees) override;
  void TurnLocalY(float degrees) override;
  void TurnLocalZ(float degrees) override;

  void MultiplyScale(float factor) override;
  void MultiplyScaleX(float factor) override;
  void MultiplyScaleY(float factor) override;
  void MultiplyScaleZ(float factor) override;
  void ClearScale() override;

  void CopyMatrixTo(float out[16]) override;
  void CopyMatrixFrom(const float in[16]) override;

  // False for a parent that is not an Irrlicht node, or that would close a loop in the tree.
  bool SetParent(ISceneNode* pParent) override;
  bool ClearParent() override;

  bool EnableCollisions(IModel* pWorldModel, float gravity, float rx, float ry, float rz) override;

  irr::scene::ISceneNode* GetIrrlichtNode() const { return m_pNode; }

  // Irrlicht brings a node's absolute transformation up to date from its parent's stored one;
  // this updates the whole chain from the root down, so a parent moved since the last frame counts.
  static void UpdateAbsoluteChain(irr::scene::ISceneNode* pNode);

protected:
  // Moves the node so that its world position becomes the wanted one; bKeep says which world
  // components stay as they are.
  void SetWorld(float x, float y, float z, bool bKeepX, bool bKeepY, bool bKeepZ);
  // Adds x, y, z times the rows (axes) of the matrix to the node's position.
  void MoveAlong(const irr::core::matrix4& axes, float x, float y, float z);

  irr::scene::ISceneManager* m_pSceneManager;
  irr::scene::ISceneNode* m_pNode;
};

} // namespace vel
