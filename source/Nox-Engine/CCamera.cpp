#include "CCamera.h"

#include <cmath>

#include "Common.h"
#include "MathUtils.h"

namespace nox {

namespace {

// Shear angles must keep this far from 0 and a half turn, where the cotangent runs away.
constexpr float kShearMargin = 0.000001f;
// Q for a camera without a far plane: depth approaches 1 at infinity without reaching it.
constexpr float kInfiniteFarQ = 1.0f - 10.0f * 0.000001f;

// A perspective angle must be below a half turn: at or beyond it the tangent of the half angle
// changes sign and the aperture would come out inside out.
bool IsValidFOV(float fFOV) {
  return fFOV > 0.0f && fFOV < kPi;
}

// The comparisons are written so that a NaN fails them.
bool IsValidAspect(float fAspect) {
  return fAspect >= 0.0f;
}

} // namespace

CCamera::CCamera(const CMatrix4x4& placement, float fNearZ, float fFarZ, float fAspect, float fFOV,
                 float fOrthoWidth, bool bOrthographic)
    : CPositionNode(placement) {
  NOX_GUARD
  Initialise(fNearZ, fFarZ, fAspect, fFOV, fOrthoWidth, bOrthographic);
  NOX_GUARD_END("nox::CCamera::CCamera")
}

CCamera::CCamera(const CVector3& vPosition, const CVector3& vAngles, ERotationOrder eOrder,
                 float fNearZ, float fFarZ, float fAspect, float fFOV, float fOrthoWidth,
                 bool bOrthographic)
    : CPositionNode(vPosition, vAngles, eOrder, CVector3(1.0f, 1.0f, 1.0f)) {
  NOX_GUARD
  Initialise(fNearZ, fFarZ, fAspect, fFOV, fOrthoWidth, bOrthographic);
  NOX_GUARD_END("nox::CCamera::CCamera")
}

void CCamera::Initialise(float fNearZ, float fFarZ, float fAspect, float fFOV, float fOrthoWidth,
                         bool bOrthographic) {
  // Nothing reads the matrix before the first traversal builds it, but a caller might.
  for (float& f : m_ProjectionMatrix.e) f = 0.0f;
  m_bProjectionDirty = true;
  m_bLeftHanded = true;
  m_fNearZ = fNearZ;
  m_fFarZ = fFarZ;
  // There is no aperture yet whose ratio an aspect of 0 could keep.
  if (!(fAspect > 0.0f)) NOX_RAISE("Invalid parameter");
  if (bOrthographic) {
    SetApertureWidth(fOrthoWidth, fAspect);
  } else {
    SetFOVMin(fFOV, fAspect);
  }
  m_fApertureOffsetX = 0.0f;
  m_fApertureOffsetY = 0.0f;
  m_bOrthographic = bOrthographic;
  m_fObliqueShearX = 0.0f;
  m_fObliqueShearY = 0.0f;
  m_fObliqueShearDepth = 0.0f;
}

CMatrix4x4 CCamera::GetViewMatrix() {
  return AbsMatrix().RigidInverse();
}

void CCamera::SetHandedness(bool bLeftHanded) {
  m_bLeftHanded = bLeftHanded;
  m_bProjectionDirty = true;
}

void CCamera::SetAperture(float fWidth, float fHeight) {
  NOX_GUARD
  if (!(fWidth > 0.0f) || !(fHeight > 0.0f)) NOX_RAISE("Invalid parameter");
  m_fApertureWidth = fWidth;
  m_fApertureHeight = fHeight;
  m_bProjectionDirty = true;
  NOX_GUARD_END("nox::CCamera::SetAperture")
}

void CCamera::SetApertureWidth(float fWidth, float fAspect) {
  NOX_GUARD
  if (!(fWidth > 0.0f) || !IsValidAspect(fAspect)) NOX_RAISE("Invalid parameter");
  const float fRatio = EffectiveAspect(fAspect);
  m_fApertureWidth = fWidth;
  m_fApertureHeight = fWidth / fRatio;
  m_bProjectionDirty = true;
  NOX_GUARD_END("nox::CCamera::SetApertureWidth")
}

void CCamera::SetApertureHeight(float fHeight, float fAspect) {
  NOX_GUARD
  if (!(fHeight > 0.0f) || !IsValidAspect(fAspect)) NOX_RAISE("Invalid parameter");
  const float fRatio = EffectiveAspect(fAspect);
  m_fApertureHeight = fHeight;
  m_fApertureWidth = fHeight * fRatio;
  m_bProjectionDirty = true;
  NOX_GUARD_END("nox::CCamera::SetApertureHeight")
}

void CCamera::SetApertureOffset(float fX, float fY) {
  m_fApertureOffsetX = fX;
  m_fApertureOffsetY = fY;
  m_bProjectionDirty = true;
}

void CCamera::SetRelativeApertureOffset(float fX, float fY) {
  m_fApertureOffsetX = fX * m_fApertureWidth;
  m_fApertureOffsetY = fY * m_fApertureHeight;
  m_bProjectionDirty = true;
}

float CCamera::GetFOVX() {
  NOX_GUARD
  return 2.0f * std::atan2(m_fApertureWidth, 2.0f * m_fNearZ);
  NOX_GUARD_END("nox::CCamera::GetFOVX")
}

float CCamera::GetFOVY() {
  NOX_GUARD
  return 2.0f * std::atan2(m_fApertureHeight, 2.0f * m_fNearZ);
  NOX_GUARD_END("nox::CCamera::GetFOVY")
}

float CCamera::GetFOVDiag() {
  NOX_GUARD
  const float fDiagonal = std::sqrt(m_fApertureWidth * m_fApertureWidth +
                                    m_fApertureHeight * m_fApertureHeight);
  return 2.0f * std::atan2(fDiagonal, 2.0f * m_fNearZ);
  NOX_GUARD_END("nox::CCamera::GetFOVDiag")
}

void CCamera::SetFOV(float fFOVX, float fFOVY) {
  NOX_GUARD
  if (!IsValidFOV(fFOVX) || !IsValidFOV(fFOVY)) NOX_RAISE("Invalid parameter");
  m_fApertureWidth = ApertureSpan(fFOVX);
  m_fApertureHeight = ApertureSpan(fFOVY);
  m_bProjectionDirty = true;
  NOX_GUARD_END("nox::CCamera::SetFOV")
}

void CCamera::SetFOVX(float fFOV, float fAspect) {
  NOX_GUARD
  if (!IsValidFOV(fFOV) || !IsValidAspect(fAspect)) NOX_RAISE("Invalid parameter");
  const float fRatio = EffectiveAspect(fAspect);
  m_fApertureWidth = ApertureSpan(fFOV);
  m_fApertureHeight = m_fApertureWidth / fRatio;
  m_bProjectionDirty = true;
  NOX_GUARD_END("nox::CCamera::SetFOVX")
}

void CCamera::SetFOVY(float fFOV, float fAspect) {
  NOX_GUARD
  if (!IsValidFOV(fFOV) || !IsValidAspect(fAspect)) NOX_RAISE("Invalid parameter");
  const float fRatio = EffectiveAspect(fAspect);
  m_fApertureHeight = ApertureSpan(fFOV);
  m_fApertureWidth = m_fApertureHeight * fRatio;
  m_bProjectionDirty = true;
  NOX_GUARD_END("nox::CCamera::SetFOVY")
}

void CCamera::SetFOVMax(float fFOV, float fAspect) {
  NOX_GUARD
  if (!IsValidFOV(fFOV) || !IsValidAspect(fAspect)) NOX_RAISE("Invalid parameter");
  // The argument itself goes on, so that 0 still means the ratio before the change.
  if (EffectiveAspect(fAspect) >= 1.0f) {
    SetFOVX(fFOV, fAspect);
  } else {
    SetFOVY(fFOV, fAspect);
  }
  NOX_GUARD_END("nox::CCamera::SetFOVMax")
}

void CCamera::SetFOVMin(float fFOV, float fAspect) {
  NOX_GUARD
  if (!IsValidFOV(fFOV) || !IsValidAspect(fAspect)) NOX_RAISE("Invalid parameter");
  if (EffectiveAspect(fAspect) >= 1.0f) {
    SetFOVY(fFOV, fAspect);
  } else {
    SetFOVX(fFOV, fAspect);
  }
  NOX_GUARD_END("nox::CCamera::SetFOVMin")
}

void CCamera::SetFOVDiag(float fFOV, float fAspect) {
  NOX_GUARD
  if (!IsValidFOV(fFOV) || !IsValidAspect(fAspect)) NOX_RAISE("Invalid parameter");
  const float fRatio = EffectiveAspect(fAspect);
  const float fDiagonal = ApertureSpan(fFOV);
  m_fApertureHeight = fDiagonal / std::sqrt(fRatio * fRatio + 1.0f);
  m_fApertureWidth = m_fApertureHeight * fRatio;
  m_bProjectionDirty = true;
  NOX_GUARD_END("nox::CCamera::SetFOVDiag")
}

void CCamera::SetNearZ(float fZ, bool bKeepFOV) {
  NOX_GUARD
  // A near plane at 0 (or at infinity) leaves no aperture to scale back: every later plane
  // would keep the camera's picture degenerate for good.
  if (!(fZ > 0.0f) || !std::isfinite(fZ)) NOX_RAISE("Invalid parameter");
  // An orthographic aperture is the same at every depth; one made with a near plane of 0 has
  // no field of view to keep.
  if (bKeepFOV && !m_bOrthographic && m_fNearZ > 0.0f) {
    const float fFactor = fZ / m_fNearZ;
    m_fApertureWidth *= fFactor;
    m_fApertureHeight *= fFactor;
  }
  m_fNearZ = fZ;
  m_bProjectionDirty = true;
  NOX_GUARD_END("nox::CCamera::SetNearZ")
}

void CCamera::SetFarZ(float fZ) {
  NOX_GUARD
  // 0 means no far plane; an infinite one would make the depth scale infinity over infinity.
  if (!(fZ >= 0.0f) || !std::isfinite(fZ)) NOX_RAISE("Invalid parameter");
  m_fFarZ = fZ;
  m_bProjectionDirty = true;
  NOX_GUARD_END("nox::CCamera::SetFarZ")
}

void CCamera::SetOrthographic(bool bOrthographic) {
  m_bOrthographic = bOrthographic;
  m_bProjectionDirty = true;
}

float CCamera::GetObliqueShearX() {
  NOX_GUARD
  // A cotangent of 0 gives atan(+inf), a right angle.
  return std::atan(1.0f / m_fObliqueShearX);
  NOX_GUARD_END("nox::CCamera::GetObliqueShearX")
}

float CCamera::GetObliqueShearY() {
  NOX_GUARD
  return std::atan(1.0f / m_fObliqueShearY);
  NOX_GUARD_END("nox::CCamera::GetObliqueShearY")
}

void CCamera::SetObliqueShear(float fAngleX, float fAngleY) {
  NOX_GUARD
  const float fMin = kShearMargin;
  const float fMax = kPi - kShearMargin;
  if (!(fAngleX > fMin && fAngleX < fMax) || !(fAngleY > fMin && fAngleY < fMax)) {
    NOX_RAISE("Invalid parameter");
  }
  m_fObliqueShearX = 1.0f / std::tan(fAngleX);
  m_fObliqueShearY = 1.0f / std::tan(fAngleY);
  m_bProjectionDirty = true;
  NOX_GUARD_END("nox::CCamera::SetObliqueShear")
}

void CCamera::SetObliqueShearDepth(float fDepth) {
  m_fObliqueShearDepth = fDepth;
  m_bProjectionDirty = true;
}

bool CCamera::DollyZoom(float fDistance, const CVector3& vTarget, float fOffset) {
  if (m_bOrthographic) return false;
  // Depth along the direction the camera looks, whichever way its Z axis points.
  const float fViewZ = GetViewMatrix().ApplyToPoint(vTarget).z;
  const float fDepth = (m_bLeftHanded ? fViewZ : -fViewZ) - fOffset;
  if (!(fDepth >= m_fNearZ)) return false;
  // At or past the target the near plane would shrink to nothing or turn round.
  if (!(fDistance < fDepth)) return false;
  TranslateLocalZ(m_bLeftHanded ? fDistance : -fDistance);
  m_fNearZ = (1.0f - fDistance / fDepth) * m_fNearZ;
  m_bProjectionDirty = true;
  return true;
}

void CCamera::Render(const CMatrix4x4& parentAbs) {
  NOX_GUARD
  ComputeAbsMatrix(parentAbs);
  CalculateProjectionMatrix();
  RenderChildren();
  NOX_GUARD_END("nox::CCamera::Render")
}

void CCamera::CalculateProjectionMatrix() {
  NOX_GUARD
  if (!m_bProjectionDirty) return;
  const float w = m_fApertureWidth;
  const float h = m_fApertureHeight;
  const float n = m_fNearZ;
  const float f = m_fFarZ;
  const float ox = m_fApertureOffsetX;
  const float oy = m_fApertureOffsetY;
  // Right-handed cameras look down -Z: the columns that meet view z change sign.
  const float fZSign = m_bLeftHanded ? 1.0f : -1.0f;
  if (!m_bOrthographic) {
    const float Q = f > 0.0f ? f / (f - n) : kInfiniteFarQ;
    m_ProjectionMatrix = CMatrix4x4(2.0f * n / w, 0.0f, -fZSign * 2.0f * ox / w, 0.0f,
                                    0.0f, 2.0f * n / h, -fZSign * 2.0f * oy / h, 0.0f,
                                    0.0f, 0.0f, fZSign * Q, -n * Q,
                                    0.0f, 0.0f, fZSign, 0.0f);
  } else {
    const float R = f > 0.0f ? 1.0f / (f - n) : 0.0f;
    const float sx = 2.0f / w;
    const float sy = 2.0f / h;
    const float cx = m_fObliqueShearX;
    const float cy = m_fObliqueShearY;
    const float d = m_fObliqueShearDepth;
    const float tx = -ox * sx - (sx * cx) * d;
    const float ty = -oy * sy - (sy * cy) * d;
    m_ProjectionMatrix = CMatrix4x4(sx, 0.0f, fZSign * sx * cx, tx,
                                    0.0f, sy, fZSign * sy * cy, ty,
                                    0.0f, 0.0f, fZSign * R, -n * R,
                                    0.0f, 0.0f, 0.0f, 1.0f);
  }
  m_bProjectionDirty = false;
  NOX_GUARD_END("nox::CCamera::CalculateProjectionMatrix")
}

float CCamera::EffectiveAspect(float fAspect) const {
  return fAspect == 0.0f ? m_fApertureWidth / m_fApertureHeight : fAspect;
}

float CCamera::ApertureSpan(float fFOV) const {
  return std::tan(fFOV / 2.0f) * m_fNearZ * 2.0f;
}

} // namespace nox
