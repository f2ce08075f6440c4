// A camera of the Irrlicht back end. Irrlicht aims cameras at a target, so the camera keeps an
// orientation of its own (degrees) for the local moves and turns and for aiming still cameras.
#pragma once

#include <irrlicht.h>

#include "CIrrlichtSceneNode.h"
#include "ICamera.h"

namespace vel {

class CIrrlichtCamera : public ICamera, public CIrrlichtSceneNode {
public:
  static constexpr const char* kClassPart = "CIrrlichtCamera";

  CIrrlichtCamera(int iKind, irr::scene::ISceneManager* pSceneManager,
                  irr::scene::ICameraSceneNode* pCamera);

  int GetCameraKind() override { return m_iKind; }
  void SetNearPlane(float distance) override;
  void SetFarPlane(float distance) override;
  void SetTravelSpeed(float speed) override;
  float GetTravelSpeed() override;
  void SetTurnSpeed(float speed) override;
  float GetTurnSpeed() override;

  // Along the rows of the camera's own rotation.
  void TranslateLocalX(float distance) override;
  void TranslateLocalY(float distance) override;
  void TranslateLocalZ(float distance) override;
  void TranslateLocal(float x, float y, float z) override;
  // Add to the own rotation, without wrapping at 360.
  void TurnX(float degrees) override;
  void TurnY(float degrees) override;
  void TurnZ(float degrees) override;
  void FacePoint(float x, float y, float z) override;

  // Still cameras, once a frame: look along the own Z axis with the own Y axis up.
  void UpdateStill();

  irr::scene::ICameraSceneNode* GetCameraNode() const { return m_pCamera; }
  const irr::core::vector3df& GetRotation() const { return m_Rotation; }

private:
  void RebuildRotation() { m_RotationMatrix.setRotationDegrees(m_Rotation); }

  irr::scene::ICameraSceneNode* m_pCamera;
  int m_iKind;
  bool m_bNoFarPlane;  // SetFarPlane(0): the far plane follows the near plane, far away
  irr::core::vector3df m_Rotation;
  irr::core::matrix4 m_RotationMatrix;
};

} // namespace vel
