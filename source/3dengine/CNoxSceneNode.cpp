/*
 * Implements the scene-node operations shared by core-backed nodes, followed by plain scene nodes,
 * cameras and lights. CNoxNode does each operation by asking the subclass for a position node with
 * BeginEdit, running a lambda on it, then calling EndEdit, so subclasses that edit a copy can
 * write it back. World-space reads and sets go through the subclass's WorldMatrix and
 * ParentWorldMatrix. A process-wide flag selects legacy turns, where each node adds to stored
 * Euler angles reached through Angles() and rebuilds its orientation from them. CNoxCamera removes
 * its camera through the scene manager, and CNoxLight deletes the position node it creates.
 */
#include "CNoxSceneNode.h"

#include <cstring>

#include "CCamera.h"
#include "CPositionNode.h"
#include "CameraPlanes.h"
#include "VelaGuard.h"

namespace vel {

namespace {

// Read at every turn rather than kept per node, so a switch affects all nodes at once. Stored
// angles are updated only in legacy mode, so after turns made in the other mode they no longer
// match the matrix.
bool gbLegacyRotationMode = false;

const nox::CVector3 kWorldUp(0.0f, 1.0f, 0.0f);
// For a target straight above or below, where world up gives no sideways axis.
const nox::CVector3 kFallbackUp(0.0f, 0.0f, 1.0f);
// Compared with squared lengths. A target closer than 1e-3 counts as the node's own place, and a
// direction this close to parallel with world up counts as vertical.
const float kFacingEpsilon = 1e-6f;

// Turns the axes so that +Z points at the target and Y leans towards world up (scale is lost).
// A target at the node's own place gives no direction: the orientation stays as it is.
void Face(nox::CMatrix4x4* pMatrix, const nox::CVector3& vTarget) {
  // Elements 12 to 14 hold the translation, the same elements GetWorldX, GetWorldY and GetWorldZ
  // read.
  const nox::CVector3 vPosition(pMatrix->e[12], pMatrix->e[13], pMatrix->e[14]);
  const nox::CVector3 vDirection = vTarget - vPosition;
  if (vDirection.LengthSquared() < kFacingEpsilon) return;
  // Example: from the origin, a target at (0,5,0) normalises to (0,1,0). Its cross product with
  // world up is zero, so +Z is used as the up direction instead.
  const bool bVertical = nox::Cross(kWorldUp, nox::Normalise(vDirection)).LengthSquared() < kFacingEpsilon;
  pMatrix->SetFacing(vTarget, bVertical ? kFallbackUp : kWorldUp, true);
}

nox::CVector3 EulerAnglesOf(const nox::CMatrix4x4& matrix) {
  nox::CVector3 vAngles;
  matrix.GetEulerAngles(&vAngles, nox::kXYZ);
  return vAngles;
}

} // namespace

bool IsLegacyRotationMode() {
  return gbLegacyRotationMode;
}

void SetLegacyRotationMode(bool bOn) {
  gbLegacyRotationMode = bOn;
}

// --- the common part --------------------------------------------------------------------------

template <typename TEdit>
void CNoxNode::Edit(TEdit edit) {
  // Every operation goes through this pair. For a model part BeginEdit hands out a scratch copy,
  // so EndEdit is what stores the change.
  nox::IPositionNode* pNode = BeginEdit();
  edit(*pNode);
  EndEdit();
}

template <typename TRead>
float CNoxNode::Read(TRead read) {
  // Reads use the same pair, so a part's scratch is reloaded from its current node matrix before
  // it is read.
  nox::IPositionNode* pNode = BeginEdit();
  const float fValue = read(*pNode);
  EndEdit();
  return fValue;
}

// Recurses to the root first, so each ancestor's absolute matrix is updated before the matrix of
// the node below it.
void CNoxNode::UpdateAbsChain(nox::IPositionNode* pNode) {
  if (!pNode) return;
  UpdateAbsChain(pNode->Parent());
  pNode->UpdateAbsMatrix();
}

float CNoxNode::GetWorldX() {
  VEL_GUARD("GetWorldX")
  return WorldMatrix().e[12];
  VEL_GUARD_END
}

float CNoxNode::GetWorldY() {
  VEL_GUARD("GetWorldY")
  return WorldMatrix().e[13];
  VEL_GUARD_END
}

float CNoxNode::GetWorldZ() {
  VEL_GUARD("GetWorldZ")
  return WorldMatrix().e[14];
  VEL_GUARD_END
}

void CNoxNode::SetWorld(float x, float y, float z, bool bSetX, bool bSetY, bool bSetZ) {
  // With no parent, world and local coordinates are the same, so only the chosen components are
  // assigned and the rest are kept.
  if (!HasParent()) {
    Edit([&](nox::IPositionNode& node) {
      if (bSetX) node.AssignPositionX(x);
      if (bSetY) node.AssignPositionY(y);
      if (bSetZ) node.AssignPositionZ(z);
    });
    return;
  }
  // The wanted world place seen from the parent; the world orientation stays.
  nox::CMatrix4x4 world = WorldMatrix();
  const nox::CMatrix4x4 parentWorld = ParentWorldMatrix();
  if (bSetX) world.e[12] = x;
  if (bSetY) world.e[13] = y;
  if (bSetZ) world.e[14] = z;
  // Example: parent at world (10,0,0), unrotated and unscaled, and SetWorldX(15). The world copy
  // gets e[12]=15, and the parent's inverse brings it to a local x of 5.
  const nox::CMatrix4x4 relative = parentWorld.AffineInverse() * world;
  Edit([&](nox::IPositionNode& node) { node.Matrix() = relative; });
}

void CNoxNode::SetWorldX(float x) {
  VEL_GUARD("SetWorldX")
  SetWorld(x, 0.0f, 0.0f, true, false, false);
  VEL_GUARD_END
}

void CNoxNode::SetWorldY(float y) {
  VEL_GUARD("SetWorldY")
  SetWorld(0.0f, y, 0.0f, false, true, false);
  VEL_GUARD_END
}

void CNoxNode::SetWorldZ(float z) {
  VEL_GUARD("SetWorldZ")
  SetWorld(0.0f, 0.0f, z, false, false, true);
  VEL_GUARD_END
}

void CNoxNode::SetWorldPosition(float x, float y, float z) {
  VEL_GUARD("SetWorldPosition")
  SetWorld(x, y, z, true, true, true);
  VEL_GUARD_END
}

float CNoxNode::PositionX() {
  VEL_GUARD("PositionX")
  return Read([](nox::IPositionNode& node) { return node.PositionX(); });
  VEL_GUARD_END
}

float CNoxNode::PositionY() {
  VEL_GUARD("PositionY")
  return Read([](nox::IPositionNode& node) { return node.PositionY(); });
  VEL_GUARD_END
}

float CNoxNode::PositionZ() {
  VEL_GUARD("PositionZ")
  return Read([](nox::IPositionNode& node) { return node.PositionZ(); });
  VEL_GUARD_END
}

void CNoxNode::AssignPositionX(float x) {
  VEL_GUARD("AssignPositionX")
  Edit([&](nox::IPositionNode& node) { node.AssignPositionX(x); });
  VEL_GUARD_END
}

void CNoxNode::AssignPositionY(float y) {
  VEL_GUARD("AssignPositionY")
  Edit([&](nox::IPositionNode& node) { node.AssignPositionY(y); });
  VEL_GUARD_END
}

void CNoxNode::AssignPositionZ(float z) {
  VEL_GUARD("AssignPositionZ")
  Edit([&](nox::IPositionNode& node) { node.AssignPositionZ(z); });
  VEL_GUARD_END
}

void CNoxNode::AssignPosition(float x, float y, float z) {
  VEL_GUARD("AssignPosition")
  Edit([&](nox::IPositionNode& node) { node.AssignPosition(nox::CVector3(x, y, z)); });
  VEL_GUARD_END
}

void CNoxNode::TranslateX(float distance) {
  VEL_GUARD("TranslateX")
  Edit([&](nox::IPositionNode& node) { node.TranslateX(distance); });
  VEL_GUARD_END
}

void CNoxNode::TranslateY(float distance) {
  VEL_GUARD("TranslateY")
  Edit([&](nox::IPositionNode& node) { node.TranslateY(distance); });
  VEL_GUARD_END
}

void CNoxNode::TranslateZ(float distance) {
  VEL_GUARD("TranslateZ")
  Edit([&](nox::IPositionNode& node) { node.TranslateZ(distance); });
  VEL_GUARD_END
}

void CNoxNode::Translate(float x, float y, float z) {
  VEL_GUARD("Translate")
  Edit([&](nox::IPositionNode& node) { node.Translate(nox::CVector3(x, y, z)); });
  VEL_GUARD_END
}

void CNoxNode::TranslateLocalX(float distance) {
  VEL_GUARD("TranslateLocalX")
  Edit([&](nox::IPositionNode& node) { node.TranslateLocalX(distance); });
  VEL_GUARD_END
}

void CNoxNode::TranslateLocalY(float distance) {
  VEL_GUARD("TranslateLocalY")
  Edit([&](nox::IPositionNode& node) { node.TranslateLocalY(distance); });
  VEL_GUARD_END
}

void CNoxNode::TranslateLocalZ(float distance) {
  VEL_GUARD("TranslateLocalZ")
  Edit([&](nox::IPositionNode& node) { node.TranslateLocalZ(distance); });
  VEL_GUARD_END
}

void CNoxNode::TranslateLocal(float x, float y, float z) {
  VEL_GUARD("TranslateLocal")
  Edit([&](nox::IPositionNode& node) { node.TranslateLocal(nox::CVector3(x, y, z)); });
  VEL_GUARD_END
}

void CNoxNode::ClearRotation() {
  VEL_GUARD("ClearRotation")
  if (IsLegacyRotationMode()) Angles() = nox::CVector3(0.0f, 0.0f, 0.0f);
  // In legacy mode the stored angles are reset too, so later legacy turns start from zero.
  Edit([](nox::IPositionNode& node) { node.AssignEulerAngles(nox::CVector3(0.0f, 0.0f, 0.0f), nox::kZXY); });
  VEL_GUARD_END
}

void CNoxNode::FacePoint(float x, float y, float z) {
  VEL_GUARD("FacePoint")
  const nox::CVector3 vTarget(x, y, z);
  // Unparented nodes, and every node in legacy mode, face inside their own matrix. For a parented
  // node in legacy mode the target is therefore taken in the parent's frame.
  if (!HasParent() || IsLegacyRotationMode()) {
    Edit([&](nox::IPositionNode& node) {
      Face(&node.Matrix(), vTarget);
      // The stored angles are taken from the new matrix, so later legacy turns continue from the
      // facing.
      if (IsLegacyRotationMode()) Angles() = EulerAnglesOf(node.Matrix());
    });
    return;
  }
  // A parented node faces in world space, and the result is then brought back relative to the
  // parent, as in SetWorld.
  nox::CMatrix4x4 world = WorldMatrix();
  Face(&world, vTarget);
  const nox::CMatrix4x4 relative = ParentWorldMatrix().AffineInverse() * world;
  Edit([&](nox::IPositionNode& node) { node.Matrix() = relative; });
  VEL_GUARD_END
}

void CNoxNode::FaceNode(ISceneNode* pTarget) {
  VEL_GUARD("FaceNode")
  if (!pTarget) throw CVelaException("Attempt to face null node", __FILE__, __LINE__);
  // Any ISceneNode can be the target; only its world position is used.
  FacePoint(pTarget->GetWorldX(), pTarget->GetWorldY(), pTarget->GetWorldZ());
  VEL_GUARD_END
}

// The orientation is rebuilt from the three summed angles, so only the totals count. For example,
// TurnX(90) then TurnY(90) ends like TurnY(90) then TurnX(90).
void CNoxNode::LegacyTurn(int iAxis, float fRadians) {
  nox::CVector3& vAngles = Angles();
  if (iAxis == 0) vAngles.x += fRadians;
  else if (iAxis == 1) vAngles.y += fRadians;
  else vAngles.z += fRadians;
  const nox::CVector3 vNewAngles = vAngles;
  Edit([&](nox::IPositionNode& node) { node.AssignEulerAngles(vNewAngles, nox::kXYZ); });
}

void CNoxNode::TurnX(float degrees) {
  VEL_GUARD("TurnX")
  const float fRadians = DegreesToRadians(degrees);
  if (IsLegacyRotationMode()) LegacyTurn(0, fRadians);
  else Edit([&](nox::IPositionNode& node) { node.TurnX(fRadians); });
  VEL_GUARD_END
}

void CNoxNode::TurnY(float degrees) {
  VEL_GUARD("TurnY")
  const float fRadians = DegreesToRadians(degrees);
  if (IsLegacyRotationMode()) LegacyTurn(1, fRadians);
  else Edit([&](nox::IPositionNode& node) { node.TurnY(fRadians); });
  VEL_GUARD_END
}

void CNoxNode::TurnZ(float degrees) {
  VEL_GUARD("TurnZ")
  const float fRadians = DegreesToRadians(degrees);
  if (IsLegacyRotationMode()) LegacyTurn(2, fRadians);
  else Edit([&](nox::IPositionNode& node) { node.TurnZ(fRadians); });
  VEL_GUARD_END
}

void CNoxNode::TurnLocalX(float degrees) {
  VEL_GUARD("TurnLocalX")
  if (IsLegacyRotationMode()) VEL_UNSUPPORTED("Local rotations not supported for legacy Nox device");
  const float fRadians = DegreesToRadians(degrees);
  Edit([&](nox::IPositionNode& node) { node.TurnLocalX(fRadians); });
  VEL_GUARD_END
}

void CNoxNode::TurnLocalY(float degrees) {
  VEL_GUARD("TurnLocalY")
  if (IsLegacyRotationMode()) VEL_UNSUPPORTED("Local rotations not supported for legacy Nox device");
  const float fRadians = DegreesToRadians(degrees);
  Edit([&](nox::IPositionNode& node) { node.TurnLocalY(fRadians); });
  VEL_GUARD_END
}

void CNoxNode::TurnLocalZ(float degrees) {
  VEL_GUARD("TurnLocalZ")
  if (IsLegacyRotationMode()) VEL_UNSUPPORTED("Local rotations not supported for legacy Nox device");
  const float fRadians = DegreesToRadians(degrees);
  Edit([&](nox::IPositionNode& node) { node.TurnLocalZ(fRadians); });
  VEL_GUARD_END
}

void CNoxNode::MultiplyScale(float factor) {
  VEL_GUARD("MultiplyScale")
  Edit([&](nox::IPositionNode& node) { node.MultiplyScale(factor); });
  VEL_GUARD_END
}

void CNoxNode::MultiplyScaleX(float factor) {
  VEL_GUARD("MultiplyScaleX")
  Edit([&](nox::IPositionNode& node) { node.MultiplyScaleX(factor); });
  VEL_GUARD_END
}

void CNoxNode::MultiplyScaleY(float factor) {
  VEL_GUARD("MultiplyScaleY")
  Edit([&](nox::IPositionNode& node) { node.MultiplyScaleY(factor); });
  VEL_GUARD_END
}

void CNoxNode::MultiplyScaleZ(float factor) {
  VEL_GUARD("MultiplyScaleZ")
  Edit([&](nox::IPositionNode& node) { node.MultiplyScaleZ(factor); });
  VEL_GUARD_END
}

void CNoxNode::ClearScale() {
  VEL_GUARD("ClearScale")
  Edit([](nox::IPositionNode& node) { node.AssignAxisScales(nox::CVector3(1.0f, 1.0f, 1.0f)); });
  VEL_GUARD_END
}

void CNoxNode::CopyMatrixTo(float out[16]) {
  VEL_GUARD("CopyMatrixTo")
  if (!out) throw CVelaException("Attempt to copy null matrix", __FILE__, __LINE__);
  // Copies the node's own matrix, not its world matrix. For a model part other than 0, that matrix
  // is relative to its parent part.
  Edit([&](nox::IPositionNode& node) { std::memcpy(out, node.Matrix().e, 16 * sizeof(float)); });
  VEL_GUARD_END
}

void CNoxNode::CopyMatrixFrom(const float in[16]) {
  VEL_GUARD("CopyMatrixFrom")
  if (!in) throw CVelaException("Attempt to copy null matrix", __FILE__, __LINE__);
  Edit([&](nox::IPositionNode& node) {
    std::memcpy(node.Matrix().e, in, 16 * sizeof(float));
    // As in FacePoint, the stored legacy angles follow the copied matrix.
    if (IsLegacyRotationMode()) Angles() = EulerAnglesOf(node.Matrix());
  });
  VEL_GUARD_END
}

// --- plain scene nodes ------------------------------------------------------------------------

CNoxSceneNode::CNoxSceneNode(nox::IPositionNode* pNode)
    : CNoxNode("CNoxSceneNode"), m_pNode(pNode), m_vAngles(0.0f, 0.0f, 0.0f) {}

nox::CMatrix4x4 CNoxSceneNode::WorldMatrix() {
  // An unparented node's matrix is already its world matrix, so the chain update is skipped.
  if (!m_pNode->Parent()) return m_pNode->Matrix();
  UpdateAbsChain(m_pNode);
  return m_pNode->AbsMatrix();
}

nox::CMatrix4x4 CNoxSceneNode::ParentWorldMatrix() {
  nox::IPositionNode* pParent = m_pNode->Parent();
  if (!pParent) return nox::IdentityMatrix();
  UpdateAbsChain(pParent);
  return pParent->AbsMatrix();
}

bool CNoxSceneNode::SetParent(ISceneNode* pParent) {
  VEL_GUARD("SetParent")
  CNoxSceneNode* pNoxParent = dynamic_cast<CNoxSceneNode*>(pParent);
  // Only CNoxSceneNode parents are accepted. A null pointer or a model part fails the cast and is
  // refused.
  if (!pNoxParent) VEL_UNSUPPORTED("Parenting is not supported for model nodes");
  // A loop in the tree would make every traversal endless.
  for (nox::IPositionNode* pNode = pNoxParent->m_pNode; pNode; pNode = pNode->Parent()) {
    if (pNode == m_pNode) return false;
  }
  m_pNode->AttachTo(pNoxParent->m_pNode);
  return true;
  VEL_GUARD_END
}

bool CNoxSceneNode::ClearParent() {
  VEL_GUARD("ClearParent")
  m_pNode->Detach();
  return true;
  VEL_GUARD_END
}

bool CNoxSceneNode::EnableCollisions(IModel*, float, float, float, float) {
  VEL_GUARD("EnableCollisions")
  VEL_UNSUPPORTED("Function EnableCollisions not implemented yet for Nox devices");
  VEL_GUARD_END
}

// --- cameras ----------------------------------------------------------------------------------

CNoxCamera::CNoxCamera(int iKind, nox::ISceneManager* pSceneManager, nox::CCamera* pCamera)
    : CNoxSceneNode(pCamera),
      m_iKind(iKind),
      m_fTravelSpeed(600.0f),
      m_fTurnSpeed(1000.0f),
      m_pSceneManager(pSceneManager),
      m_pCamera(pCamera) {}

CNoxCamera::~CNoxCamera() {
  try {
    m_pSceneManager->RemoveCamera(m_pCamera);
  } catch (...) {
    // A destructor must not throw; the scene manager deletes what it still holds when it goes.
  }
}

// Both back ends refuse the same planes with the same messages: a near plane must lie in front
// of the eye, a far plane at a finite distance or at 0, which means none.
void CNoxCamera::SetNearPlane(float distance) {
  VEL_GUARD("SetNearPlane")
  if (!IsValidNearPlane(distance)) throw CVelaException("Invalid near plane", __FILE__, __LINE__);
  m_pCamera->SetNearZ(distance, true);
  VEL_GUARD_END
}

void CNoxCamera::SetFarPlane(float distance) {
  VEL_GUARD("SetFarPlane")
  if (!IsValidFarPlane(distance)) throw CVelaException("Invalid far plane", __FILE__, __LINE__);
  m_pCamera->SetFarZ(distance);
  VEL_GUARD_END
}

// --- lights -----------------------------------------------------------------------------------

CNoxLight::CNoxLight() : CNoxSceneNode(new nox::CPositionNode()), m_iKind(kPointLight), m_iReserved(0) {}

// The position node was allocated by this light's constructor, and only this destructor deletes
// it.
CNoxLight::~CNoxLight() {
  // Children (a model hung on the light) become roots and stay in the scene.
  delete m_pNode;
}

} // namespace vel
