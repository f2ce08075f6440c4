// The camera: a position node whose scene traversal also brings its projection matrix up to date.
// The projection is rebuilt only when a parameter changed since the last traversal.
#pragma once

#include "CPositionNode.h"
#include "ICamera.h"

namespace nox {

class CCamera : public ICamera, public CPositionNode {
public:
  // The aspect must be positive: there is no earlier aperture whose ratio could be kept. An
  // orthographic camera gets an aperture fOrthoWidth wide; a perspective one gets fFOV across
  // the shorter side.
  CCamera(const CMatrix4x4& placement, float fNearZ, float fFarZ, float fAspect, float fFOV,
          float fOrthoWidth, bool bOrthographic);
  // Unscaled, turned by the angles in the given order.
  CCamera(const CVector3& vPosition, const CVector3& vAngles, ERotationOrder eOrder, float fNearZ,
          float fFarZ, float fAspect, float fFOV, float fOrthoWidth, bool bOrthographic);

  CMatrix4x4 GetViewMatrix() override;
  CMatrix4x4 GetProjectionMatrix() override { return m_ProjectionMatrix; }
  void SetHandedness(bool bLeftHanded) override;

  float GetApertureWidth() override { return m_fApertureWidth; }
  float GetApertureHeight() override { return m_fApertureHeight; }
  float GetAspectRatio() override { return m_fApertureWidth / m_fApertureHeight; }
  void SetAperture(float fWidth, float fHeight) override;
  void SetApertureWidth(float fWidth, float fAspect) override;
  void SetApertureHeight(float fHeight, float fAspect) override;

  float GetApertureOffsetX() override { return m_fApertureOffsetX; }
  float GetApertureOffsetY() override { return m_fApertureOffsetY; }
  float GetRelativeApertureOffsetX() override { return m_fApertureOffsetX / m_fApertureWidth; }
  float GetRelativeApertureOffsetY() override { return m_fApertureOffsetY / m_fApertureHeight; }
  void SetApertureOffset(float fX, float fY) override;
  void SetRelativeApertureOffset(float fX, float fY) override;

  float GetFOVX() override;
  float GetFOVY() override;
  float GetFOVDiag() override;
  void SetFOV(float fFOVX, float fFOVY) override;
  void SetFOVX(float fFOV, float fAspect) override;
  void SetFOVY(float fFOV, float fAspect) override;
  void SetFOVMax(float fFOV, float fAspect) override;
  void SetFOVMin(float fFOV, float fAspect) override;
  void SetFOVDiag(float fFOV, float fAspect) override;

  float GetNearZ() override { return m_fNearZ; }
  float GetFarZ() override { return m_fFarZ; }
  void SetNearZ(float fZ, bool bKeepFOV) override;
  void SetFarZ(float fZ) override;

  bool IsOrthographic() override { return m_bOrthographic; }
  void SetOrthographic(bool bOrthographic) override;

  float GetObliqueShearX() override;
  float GetObliqueShearY() override;
  void SetObliqueShear(float fAngleX, float fAngleY) override;
  float GetObliqueShearDepth() override { return m_fObliqueShearDepth; }
  void SetObliqueShearDepth(float fDepth) override;

  bool DollyZoom(float fDistance, const CVector3& vTarget, float fOffset) override;

  // Absolute matrix, then the projection if it is out of date, then the children.
  void Render(const CMatrix4x4& parentAbs) override;

  // Rebuilds the projection matrix if a parameter changed since it was last built.
  void CalculateProjectionMatrix();

private:
  // The constructors' common part, after the position node exists.
  void Initialise(float fNearZ, float fFarZ, float fAspect, float fFOV, float fOrthoWidth,
                  bool bOrthographic);
  // The ratio to use for an aspect argument: the argument, or the current ratio for 0.
  float EffectiveAspect(float fAspect) const;
  // Width or height of the aperture that spans the angle at the near plane.
  float ApertureSpan(float fFOV) const;

  // Zero until the first traversal builds it.
  alignas(16) CMatrix4x4 m_ProjectionMatrix;
  bool m_bProjectionDirty = true;
  bool m_bLeftHanded = true;
  float m_fApertureWidth = 0.0f;
  float m_fApertureHeight = 0.0f;
  float m_fApertureOffsetX = 0.0f;
  float m_fApertureOffsetY = 0.0f;
  float m_fNearZ = 0.0f;
  float m_fFarZ = 0.0f;
  bool m_bOrthographic = false;
  // Cotangents of the shear angles.
  float m_fObliqueShearX = 0.0f;
  float m_fObliqueShearY = 0.0f;
  float m_fObliqueShearDepth = 0.0f;
};

} // namespace nox
