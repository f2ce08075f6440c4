#include "CIrrlichtCamera.h"

#include "CameraPlanes.h"
#include "VelaGuard.h"

namespace vel {

namespace {

// Irrlicht has no camera without a far plane: its view frustum, which culls what it draws, needs
// one whose depth scale differs from 1 in single precision. "None" is a far plane this many near
// planes away (100 000 units for the near plane every camera starts with).
const float kNoFarPlaneRatio = 1e6f;

irr::core::vector3df Row(const irr::core::matrix4& matrix, int iRow) {
  return irr::core::vector3df(matrix[4 * iRow], matrix[4 * iRow + 1], matrix[4 * iRow + 2]);
}

} // namespace

CIrrlichtCamera::CIrrlichtCamera(int iKind, irr::scene::ISceneManager* pSceneManager,
                                 irr::scene::ICameraSceneNode* pCamera)
    : CIrrlichtSceneNode(pSceneManager, pCamera),
      m_pCamera(pCamera),
      m_iKind(iKind),
      m_bNoFarPlane(false),
      m_Rotation(0.0f, 0.0f, 0.0f) {
  RebuildRotation();
}

// The planes and messages of the core back end.
void CIrrlichtCamera::SetNearPlane(float distance) {
  VEL_GUARD("SetNearPlane")
  if (!IsValidNearPlane(distance)) throw CVelaException("Invalid near plane", __FILE__, __LINE__);
  m_pCamera->setNearValue(distance);
  if (m_bNoFarPlane) m_pCamera->setFarValue(distance * kNoFarPlaneRatio);
  VEL_GUARD_END
}

void CIrrlichtCamera::SetFarPlane(float distance) {
  VEL_GUARD("SetFarPlane")
  if (!IsValidFarPlane(distance)) throw CVelaException("Invalid far plane", __FILE__, __LINE__);
  // 0 means no far plane, as on the core back end; Irrlicht would map every depth to 0 with it.
  m_bNoFarPlane = distance == 0.0f;
  m_pCamera->setFarValue(m_bNoFarPlane ? m_pCamera->getNearValue() * kNoFarPlaneRatio : distance);
  VEL_GUARD_END
}

void CIrrlichtCamera::SetTravelSpeed(float) {
  VEL_GUARD("SetTravelSpeed")
  VEL_UNSUPPORTED("Camera speed adjustment is not supported for Irrlicht devices");
  VEL_GUARD_END
}

float CIrrlichtCamera::GetTravelSpeed() {
  VEL_GUARD("GetTravelSpeed")
  VEL_UNSUPPORTED("Camera speed adjustment is not supported for Irrlicht devices");
  VEL_GUARD_END
}

void CIrrlichtCamera::SetTurnSpeed(float) {
  VEL_GUARD("SetTurnSpeed")
  VEL_UNSUPPORTED("Camera speed adjustment is not supported for Irrlicht devices");
  VEL_GUARD_END
}

float CIrrlichtCamera::GetTurnSpeed() {
  VEL_GUARD("GetTurnSpeed")
  VEL_UNSUPPORTED("Camera speed adjustment is not supported for Irrlicht devices");
  VEL_GUARD_END
}

void CIrrlichtCamera::TranslateLocalX(float distance) {
  VEL_GUARD("TranslateLocalX")
  MoveAlong(m_RotationMatrix, distance, 0.0f, 0.0f);
  VEL_GUARD_END
}

void CIrrlichtCamera::TranslateLocalY(float distance) {
  VEL_GUARD("TranslateLocalY")
  MoveAlong(m_RotationMatrix, 0.0f, distance, 0.0f);
  VEL_GUARD_END
}

void CIrrlichtCamera::TranslateLocalZ(float distance) {
  VEL_GUARD("TranslateLocalZ")
  MoveAlong(m_RotationMatrix, 0.0f, 0.0f, distance);
  VEL_GUARD_END
}

void CIrrlichtCamera::TranslateLocal(float x, float y, float z) {
  VEL_GUARD("TranslateLocal")
  MoveAlong(m_RotationMatrix, x, y, z);
  VEL_GUARD_END
}

void CIrrlichtCamera::TurnX(float degrees) {
  VEL_GUARD("TurnX")
  m_Rotation.X += degrees;
  RebuildRotation();
  VEL_GUARD_END
}

void CIrrlichtCamera::TurnY(float degrees) {
  VEL_GUARD("TurnY")
  m_Rotation.Y += degrees;
  RebuildRotation();
  VEL_GUARD_END
}

void CIrrlichtCamera::TurnZ(float degrees) {
  VEL_GUARD("TurnZ")
  m_Rotation.Z += degrees;
  RebuildRotation();
  VEL_GUARD_END
}

void CIrrlichtCamera::FacePoint(float x, float y, float z) {
  VEL_GUARD("FacePoint")
  const irr::core::vector3df target(x, y, z);
  const irr::core::vector3df up(0.0f, 1.0f, 0.0f);
  m_pCamera->setTarget(target);
  m_pCamera->setUpVector(up);
  UpdateAbsoluteChain(m_pCamera);
  const irr::core::vector3df position = m_pCamera->getAbsolutePosition();
  if (target.equals(position)) return;
  // The camera node computes its view matrix only when it is drawn; this is the same matrix.
  irr::core::matrix4 view;
  view.buildCameraLookAtMatrixLH(position, target, up);
  irr::core::matrix4 orientation;
  if (view.getInverse(orientation)) {
    m_Rotation = orientation.getRotationDegrees();
    RebuildRotation();
  }
  VEL_GUARD_END
}

void CIrrlichtCamera::UpdateStill() {
  UpdateAbsoluteChain(m_pCamera);
  m_pCamera->setUpVector(Row(m_RotationMatrix, 1));
  // Irrlicht's target is a world point: the camera's world place plus its own Z axis.
  m_pCamera->setTarget(m_pCamera->getAbsolutePosition() + Row(m_RotationMatrix, 2));
}

} // namespace vel
