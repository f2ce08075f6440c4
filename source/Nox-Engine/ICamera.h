// A position node with a projection. The projection is built from the aperture, a window on the
// near clipping plane; field-of-view angles are converted to and from it, never stored, so
// perspective and orthographic cameras share one set of parameters.
//
// Angles are radians. Where an operation takes an aspect ratio (width / height), 0 keeps the
// current one. Every setter takes effect at the next scene traversal, which rebuilds the cached
// projection matrix. The order of the operations below is part of the interface and must not
// change.
#pragma once

#include "CMatrix4x4.h"
#include "IPositionNode.h"

namespace nox {

class ICamera : public virtual IPositionNode {
public:
  // The inverse of the absolute matrix as last computed; exact only for an unscaled camera.
  virtual CMatrix4x4 GetViewMatrix() = 0;
  // The projection of the last traversal; it is not brought up to date here.
  virtual CMatrix4x4 GetProjectionMatrix() = 0;
  // Left-handed cameras look along their +Z axis, right-handed ones along -Z.
  virtual void SetHandedness(bool bLeftHanded) = 0;

  virtual float GetApertureWidth() = 0;
  virtual float GetApertureHeight() = 0;
  virtual float GetAspectRatio() = 0;
  virtual void SetAperture(float fWidth, float fHeight) = 0;
  virtual void SetApertureWidth(float fWidth, float fAspect) = 0;
  virtual void SetApertureHeight(float fHeight, float fAspect) = 0;

  // Where the aperture's centre lies from the view axis, in world units or as a fraction of
  // the aperture's size.
  virtual float GetApertureOffsetX() = 0;
  virtual float GetApertureOffsetY() = 0;
  virtual float GetRelativeApertureOffsetX() = 0;
  virtual float GetRelativeApertureOffsetY() = 0;
  virtual void SetApertureOffset(float fX, float fY) = 0;
  virtual void SetRelativeApertureOffset(float fX, float fY) = 0;

  virtual float GetFOVX() = 0;
  virtual float GetFOVY() = 0;
  virtual float GetFOVDiag() = 0;
  virtual void SetFOV(float fFOVX, float fFOVY) = 0;
  virtual void SetFOVX(float fFOV, float fAspect) = 0;
  virtual void SetFOVY(float fFOV, float fAspect) = 0;
  // The angle spans the longer side of the aperture.
  virtual void SetFOVMax(float fFOV, float fAspect) = 0;
  // The angle spans the shorter side of the aperture.
  virtual void SetFOVMin(float fFOV, float fAspect) = 0;
  virtual void SetFOVDiag(float fFOV, float fAspect) = 0;

  virtual float GetNearZ() = 0;
  // 0 or less: no far plane.
  virtual float GetFarZ() = 0;
  // With bKeepFOV a perspective camera scales its aperture along with the distance.
  virtual void SetNearZ(float fZ, bool bKeepFOV) = 0;
  virtual void SetFarZ(float fZ) = 0;

  virtual bool IsOrthographic() = 0;
  // The aperture stays as it is.
  virtual void SetOrthographic(bool bOrthographic) = 0;

  // Orthographic cameras only: a point is moved sideways by the cotangent of the shear angle
  // times its depth beyond the shear depth. A right angle shears nothing.
  virtual float GetObliqueShearX() = 0;
  virtual float GetObliqueShearY() = 0;
  virtual void SetObliqueShear(float fAngleX, float fAngleY) = 0;
  virtual float GetObliqueShearDepth() = 0;
  virtual void SetObliqueShearDepth(float fDepth) = 0;

  // Moves the camera fDistance towards the target along its view direction and narrows the
  // near plane so that things at the target's depth (less fOffset) keep their size on screen.
  // False, with nothing changed, for an orthographic camera or a target nearer than the near
  // plane.
  virtual bool DollyZoom(float fDistance, const CVector3& vTarget, float fOffset) = 0;
};

} // namespace nox
