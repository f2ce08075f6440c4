// The scene-node operations of the interface over the core scene: plain nodes, cameras, lights
// (and, in CNoxModel.h and CNoxModelNode.h, models and their parts). Angles are degrees here and
// radians in the core.
//
// In the legacy rotation mode (engine kind 1) turns about parent axes add up in three stored
// Euler angles that are applied again after every turn, so the order of turns about different
// axes does not matter; turns about own axes are refused in that mode.
#pragma once

#include "CMatrix4x4.h"
#include "EngineEnums.h"
#include "CVector3.h"
#include "ICamera.h"
#include "ILight.h"
#include "IPositionNode.h"
#include "ISceneManager.h"
#include "ISceneNode.h"

namespace nox {
class CCamera;
class CPositionNode;
} // namespace nox

namespace vel {

// The legacy rotation mode: one switch for the whole process, set by New3DEngine only.
bool IsLegacyRotationMode();
void SetLegacyRotationMode(bool bOn);

// Degrees at the interface, radians in the core.
inline float DegreesToRadians(float fDegrees) {
  return fDegrees * (3.1415927f / 180.0f);
}

// The 42 scene-node operations written once over a few hooks, for nodes with a position node of
// their own (CNoxSceneNode) and for the parts of a model, whose matrices the instance keeps
// (CNoxModelNode).
class CNoxNode : public virtual ISceneNode {
public:
  float GetWorldX() override;
  float GetWorldY() override;
  float GetWorldZ() override;
  void SetWorldX(float x) override;
  void SetWorldY(float y) override;
  void SetWorldZ(float z) override;
  void SetWorldPosition(float x, float y, float z) override;

  float PositionX() override;
  float PositionY() override;
  float PositionZ() override;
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

  // The stored legacy angles (radians).
  const nox::CVector3& GetLegacyAngles() { return Angles(); }

protected:
  // sClassPart names the class in the call-stack entries of the operations.
  explicit CNoxNode(const char* sClassPart) : kClassPart(sClassPart) {}

  // The node whose relative matrix the operations read and change. A model part lends out a
  // scratch node loaded with its matrix, and takes the matrix back in EndEdit.
  virtual nox::IPositionNode* BeginEdit() = 0;
  virtual void EndEdit() {}
  // Whether the node hangs below another one, whose world matrix then takes part in world moves.
  virtual bool HasParent() = 0;
  // World matrices, brought up to date first.
  virtual nox::CMatrix4x4 WorldMatrix() = 0;
  virtual nox::CMatrix4x4 ParentWorldMatrix() = 0;
  // The legacy mode's stored angles.
  virtual nox::CVector3& Angles() = 0;

  // Sets the chosen world components, keeping the others and the world orientation.
  void SetWorld(float x, float y, float z, bool bSetX, bool bSetY, bool bSetZ);

  // Brings the absolute matrices from the root down to the node up to date, so that a parent
  // moved since the last frame counts.
  static void UpdateAbsChain(nox::IPositionNode* pNode);

  const char* const kClassPart;

private:
  // Legacy turns: one stored angle changes and the orientation is rebuilt from all three.
  void LegacyTurn(int iAxis, float fRadians);
  // Runs the edit on the node of BeginEdit and hands the node back.
  template <typename TEdit>
  void Edit(TEdit edit);
  template <typename TRead>
  float Read(TRead read);
};

// A scene node over a core position node.
class CNoxSceneNode : public CNoxNode {
public:
  // The node is not owned.
  explicit CNoxSceneNode(nox::IPositionNode* pNode);

  // The parent must be a node of this back end (camera, light, model); anything else, null
  // included, is refused and ends the process. False, changing nothing, when the parent is the
  // node itself or hangs below it.
  bool SetParent(ISceneNode* pParent) override;
  bool ClearParent() override;
  bool EnableCollisions(IModel* pWorldModel, float gravity, float rx, float ry, float rz) override;

  nox::IPositionNode* GetPositionNode() const { return m_pNode; }

protected:
  nox::IPositionNode* BeginEdit() override { return m_pNode; }
  bool HasParent() override { return m_pNode->Parent() != nullptr; }
  nox::CMatrix4x4 WorldMatrix() override;
  nox::CMatrix4x4 ParentWorldMatrix() override;
  nox::CVector3& Angles() override { return m_vAngles; }

  nox::IPositionNode* m_pNode;
  nox::CVector3 m_vAngles;
};

// A camera of the core back end: its node is the core camera's.
class CNoxCamera : public ICamera, public CNoxSceneNode {
public:
  static constexpr const char* kClassPart = "CNoxCamera";

  CNoxCamera(int iKind, nox::ISceneManager* pSceneManager, nox::CCamera* pCamera);
  // The scene manager deletes the core camera.
  ~CNoxCamera() override;

  int GetCameraKind() override { return m_iKind; }
  void SetNearPlane(float distance) override;
  void SetFarPlane(float distance) override;
  void SetTravelSpeed(float speed) override { m_fTravelSpeed = speed; }
  float GetTravelSpeed() override { return m_fTravelSpeed; }
  void SetTurnSpeed(float speed) override { m_fTurnSpeed = speed; }
  float GetTurnSpeed() override { return m_fTurnSpeed; }

  nox::CCamera* GetCoreCamera() const { return m_pCamera; }

private:
  int m_iKind;
  float m_fTravelSpeed;
  float m_fTurnSpeed;
  nox::ISceneManager* m_pSceneManager;
  nox::CCamera* m_pCamera;
};

// A point light of the core back end. The core draws no lights, so the light only keeps its
// settings; it has a position node of its own so that it can be placed, moved, turned and
// linked like every other node.
class CNoxLight : public ILight, public CNoxSceneNode {
public:
  static constexpr const char* kClassPart = "CNoxLight";

  CNoxLight();
  ~CNoxLight() override;

  int GetLightKind() override { return m_iKind; }
  void SetLightOption(bool) override {}
  void SetLightColour(float, float, float) override {}
  void SetLightRadius(float) override {}

private:
  int m_iKind;
  int m_iReserved;
};

} // namespace vel
