/*
 * Implements a 4x4 float matrix stored column by column, with e[4*c + r] holding row r of column
 * c. It is used with column vectors, so a product a * b applies b first. Setters build identity,
 * translation, scaling, rotations about an axis or by Euler angles in six orders, and facing
 * frames; readers recover Euler angles and axis-angle from the rotation part. Inverses come in
 * affine and rigid forms, and MultiplyAffine skips the bottom row by assuming it is (0, 0, 0, 1).
 */
#include "CMatrix4x4.h"

#include <algorithm>
#include <cmath>

#include "Common.h"

namespace nox {

namespace {

// With bColumns the source is already in storage order. Otherwise it is row by row and is
// transposed on copy, so source element 1 (row 0, column 1) lands in e[4].
void CopyElements(float* pTarget, const float* pSource, bool bColumns) {
  if (bColumns) {
    std::copy(pSource, pSource + 16, pTarget);
    return;
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) pTarget[4 * c + r] = pSource[4 * r + c];
  }
}

bool IsValidOrder(ERotationOrder eOrder) {
  return eOrder >= kXYZ && eOrder <= kZYX;
}

// Makes row 3 and column 3 those of the identity.
void ClearTranslationAndRow3(float* e) {
  e[3] = e[7] = e[11] = 0.0f;
  e[12] = e[13] = e[14] = 0.0f;
  e[15] = 1.0f;
}

} // namespace

// Arguments are given row by row as f<row><col> and stored column by column, so f01 becomes e[4].
CMatrix4x4::CMatrix4x4(float f00, float f01, float f02, float f03,
                       float f10, float f11, float f12, float f13,
                       float f20, float f21, float f22, float f23,
                       float f30, float f31, float f32, float f33)
    : e{f00, f10, f20, f30, f01, f11, f21, f31, f02, f12, f22, f32, f03, f13, f23, f33} {}

CMatrix4x4::CMatrix4x4(const float* pElements, bool bColumns) {
  NOX_GUARD
  if (!pElements) NOX_RAISE("Invalid parameter");
  CopyElements(e, pElements, bColumns);
  NOX_GUARD_END("nox::CMatrix4x4::CMatrix4x4")
}

CMatrix4x4::CMatrix4x4(const CVector4& v0, const CVector4& v1, const CVector4& v2,
                       const CVector4& v3, bool bColumns) {
  const CVector4* pVectors[4] = {&v0, &v1, &v2, &v3};
  for (int i = 0; i < 4; ++i) {
    const CVector4& v = *pVectors[i];
    // Vectors fill columns (start 4i, step 1) or rows (start i, step 4); v2 as a row writes e[2],
    // e[6], e[10] and e[14].
    const int iStart = bColumns ? 4 * i : i;
    const int iStep = bColumns ? 1 : 4;
    e[iStart] = v.x;
    e[iStart + iStep] = v.y;
    e[iStart + 2 * iStep] = v.z;
    e[iStart + 3 * iStep] = v.w;
  }
}

// The first three vectors get w = 0 and the fourth gets w = 1, so as columns they are three axes
// and a position.
CMatrix4x4::CMatrix4x4(const CVector3& v0, const CVector3& v1, const CVector3& v2,
                       const CVector3& v3, bool bColumns)
    : CMatrix4x4(CVector4(v0.x, v0.y, v0.z, 0.0f), CVector4(v1.x, v1.y, v1.z, 0.0f),
                 CVector4(v2.x, v2.y, v2.z, 0.0f), CVector4(v3.x, v3.y, v3.z, 1.0f), bColumns) {}

// Uses the unit-quaternion formula without normalising, so q must already have length one. The
// translation column and bottom row are reset to the identity's.
CMatrix4x4::CMatrix4x4(const CQuaternion& q) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  e[0] = 1.0f - 2.0f * yy - 2.0f * zz;
  e[1] = 2.0f * xy + 2.0f * wz;
  e[2] = 2.0f * xz - 2.0f * wy;
  e[4] = 2.0f * xy - 2.0f * wz;
  e[5] = 1.0f - 2.0f * xx - 2.0f * zz;
  e[6] = 2.0f * yz + 2.0f * wx;
  e[8] = 2.0f * xz + 2.0f * wy;
  e[9] = 2.0f * yz - 2.0f * wx;
  e[10] = 1.0f - 2.0f * xx - 2.0f * yy;
  ClearTranslationAndRow3(e);
}

CVector4 CMatrix4x4::GetColumn(uint32_t uIndex) const {
  NOX_GUARD
  if (uIndex > 3) NOX_RAISE("Invalid parameter");
  // Columns are contiguous, so column uIndex starts at e[4*uIndex]; rows are strided by 4.
  const float* p = e + 4 * uIndex;
  return CVector4(p[0], p[1], p[2], p[3]);
  NOX_GUARD_END("nox::CMatrix4x4::GetColumn")
}

CVector4 CMatrix4x4::GetRow(uint32_t uIndex) const {
  NOX_GUARD
  if (uIndex > 3) NOX_RAISE("Invalid parameter");
  return CVector4(e[uIndex], e[uIndex + 4], e[uIndex + 8], e[uIndex + 12]);
  NOX_GUARD_END("nox::CMatrix4x4::GetRow")
}

void CMatrix4x4::SetColumn(uint32_t uIndex, const CVector4& v) {
  NOX_GUARD
  if (uIndex > 3) NOX_RAISE("Invalid parameter");
  float* p = e + 4 * uIndex;
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
  p[3] = v.w;
  NOX_GUARD_END("nox::CMatrix4x4::SetColumn")
}

// This three-component form leaves the column's w, e[4*uIndex+3], unchanged.
void CMatrix4x4::SetColumn(uint32_t uIndex, const CVector3& v) {
  NOX_GUARD
  if (uIndex > 3) NOX_RAISE("Invalid parameter");
  float* p = e + 4 * uIndex;
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
  NOX_GUARD_END("nox::CMatrix4x4::SetColumn")
}

void CMatrix4x4::SetRow(uint32_t uIndex, const CVector4& v) {
  NOX_GUARD
  if (uIndex > 3) NOX_RAISE("Invalid parameter");
  e[uIndex] = v.x;
  e[uIndex + 4] = v.y;
  e[uIndex + 8] = v.z;
  e[uIndex + 12] = v.w;
  NOX_GUARD_END("nox::CMatrix4x4::SetRow")
}

// Leaves the row's element in column 3 unchanged.
void CMatrix4x4::SetRow(uint32_t uIndex, const CVector3& v) {
  NOX_GUARD
  if (uIndex > 3) NOX_RAISE("Invalid parameter");
  e[uIndex] = v.x;
  e[uIndex + 4] = v.y;
  e[uIndex + 8] = v.z;
  NOX_GUARD_END("nox::CMatrix4x4::SetRow")
}

void CMatrix4x4::Set(const float* pElements, bool bColumns) {
  NOX_GUARD
  if (!pElements) NOX_RAISE("Invalid parameter");
  CopyElements(e, pElements, bColumns);
  NOX_GUARD_END("nox::CMatrix4x4::Set")
}

void CMatrix4x4::SetIdentity() {
  std::fill(e, e + 16, 0.0f);
  e[0] = e[5] = e[10] = e[15] = 1.0f;
}

void CMatrix4x4::SetTranslation(const CVector3& v) {
  // Starts from the identity, so any rotation or scale already held is discarded.
  SetIdentity();
  e[12] = v.x;
  e[13] = v.y;
  e[14] = v.z;
}

void CMatrix4x4::SetScaling(const CVector3& v) {
  SetIdentity();
  e[0] = v.x;
  e[5] = v.y;
  e[10] = v.z;
}

void CMatrix4x4::SetScaling(float f) {
  SetScaling(CVector3(f, f, f));
}

// A positive angle turns y towards z: at pi/2 the y axis maps to (0, 0, 1), the new column 1.
void CMatrix4x4::SetRotationX(float fAngle) {
  const float s = std::sin(fAngle), c = std::cos(fAngle);
  SetIdentity();
  e[5] = c;
  e[6] = s;
  e[9] = -s;
  e[10] = c;
}

void CMatrix4x4::SetRotationY(float fAngle) {
  const float s = std::sin(fAngle), c = std::cos(fAngle);
  SetIdentity();
  e[0] = c;
  e[2] = -s;
  e[8] = s;
  e[10] = c;
}

void CMatrix4x4::SetRotationZ(float fAngle) {
  const float s = std::sin(fAngle), c = std::cos(fAngle);
  SetIdentity();
  e[0] = c;
  e[1] = s;
  e[4] = -s;
  e[5] = c;
}

void CMatrix4x4::SetRotationAxis(const CVector3& vAxis, float fAngle) {
  // The axis is normalised first. Every element is written, so any earlier translation is lost.
  const CVector3 n = Normalise(vAxis);
  const float s = std::sin(fAngle), c = std::cos(fAngle), t = 1.0f - c;
  e[0] = t * n.x * n.x + c;
  e[1] = t * n.x * n.y + s * n.z;
  e[2] = t * n.x * n.z - s * n.y;
  e[4] = t * n.x * n.y - s * n.z;
  e[5] = t * n.y * n.y + c;
  e[6] = t * n.y * n.z + s * n.x;
  e[8] = t * n.x * n.z + s * n.y;
  e[9] = t * n.y * n.z - s * n.x;
  e[10] = t * n.z * n.z + c;
  ClearTranslationAndRow3(e);
}

// The order names the axes in the sequence they act on a column vector: kXYZ applies x first, then
// y, then z, giving Rz Ry Rx.
void CMatrix4x4::SetRotation(const CVector3& vAngles, ERotationOrder eOrder) {
  NOX_GUARD
  if (!IsValidOrder(eOrder)) NOX_RAISE("Invalid parameter");
  const float sx = std::sin(vAngles.x), cx = std::cos(vAngles.x);
  const float sy = std::sin(vAngles.y), cy = std::cos(vAngles.y);
  const float sz = std::sin(vAngles.z), cz = std::cos(vAngles.z);
  // The products of the elementary rotations, written out per order.
  switch (eOrder) {
  case kXYZ: // Rz Ry Rx
    e[0] = cz * cy;
    e[1] = sz * cy;
    e[2] = -sy;
    e[4] = cz * sy * sx - sz * cx;
    e[5] = sz * sy * sx + cz * cx;
    e[6] = cy * sx;
    e[8] = cz * sy * cx + sz * sx;
    e[9] = sz * sy * cx - cz * sx;
    e[10] = cy * cx;
    break;
  case kXZY: // Ry Rz Rx
    e[0] = cy * cz;
    e[1] = sz;
    e[2] = -sy * cz;
    e[4] = sy * sx - cy * sz * cx;
    e[5] = cz * cx;
    e[6] = sy * sz * cx + cy * sx;
    e[8] = cy * sz * sx + sy * cx;
    e[9] = -cz * sx;
    e[10] = cy * cx - sy * sz * sx;
    break;
  case kYZX: // Rx Rz Ry
    e[0] = cz * cy;
    e[1] = cx * sz * cy + sx * sy;
    e[2] = sx * sz * cy - cx * sy;
    e[4] = -sz;
    e[5] = cx * cz;
    e[6] = sx * cz;
    e[8] = cz * sy;
    e[9] = cx * sz * sy - sx * cy;
    e[10] = sx * sz * sy + cx * cy;
    break;
  case kYXZ: // Rz Rx Ry
    e[0] = cz * cy - sz * sx * sy;
    e[1] = sz * cy + cz * sx * sy;
    e[2] = -cx * sy;
    e[4] = -sz * cx;
    e[5] = cz * cx;
    e[6] = sx;
    e[8] = cz * sy + sz * sx * cy;
    e[9] = sz * sy - cz * sx * cy;
    e[10] = cx * cy;
    break;
  case kZXY: // Ry Rx Rz
    e[0] = cy * cz + sy * sx * sz;
    e[1] = cx * sz;
    e[2] = cy * sx * sz - sy * cz;
    e[4] = sy * sx * cz - cy * sz;
    e[5] = cx * cz;
    e[6] = sy * sz + cy * sx * cz;
    e[8] = sy * cx;
    e[9] = -sx;
    e[10] = cy * cx;
    break;
  case kZYX: // Rx Ry Rz
    e[0] = cy * cz;
    e[1] = sx * sy * cz + cx * sz;
    e[2] = sx * sz - cx * sy * cz;
    e[4] = -cy * sz;
    e[5] = cx * cz - sx * sy * sz;
    e[6] = cx * sy * sz + sx * cz;
    e[8] = sy;
    e[9] = -sx * cy;
    e[10] = cx * cy;
    break;
  }
  ClearTranslationAndRow3(e);
  NOX_GUARD_END("nox::CMatrix4x4::SetRotation")
}

void CMatrix4x4::GetEulerAngles(CVector3* pAngles, ERotationOrder eOrder) const {
  NOX_GUARD
  if (!pAngles || !IsValidOrder(eOrder)) NOX_RAISE("Invalid parameter");
  // Per order: which angles come first, in the middle and last (0 = x, 1 = y, 2 = z), the
  // element giving the middle sine, the (sine, cosine) pairs of the first and last angles
  // scaled by the middle cosine, and the pair giving the last angle at gimbal lock.
  int iFirst = 0, iMiddle = 1, iLast = 2;
  float fMiddleSin = 0.0f;
  float fFirstSin = 0.0f, fFirstCos = 1.0f, fLastSin = 0.0f, fLastCos = 1.0f;
  float fLockSin = 0.0f, fLockCos = 1.0f;
  // For kXYZ, e[2] holds -sin y; e[6] and e[10] hold cos y sin x and cos y cos x; e[1] and e[0]
  // hold cos y sin z and cos y cos z.
  switch (eOrder) {
  case kXYZ:
    iFirst = 0; iMiddle = 1; iLast = 2;
    fMiddleSin = -e[2];
    fFirstSin = e[6]; fFirstCos = e[10]; fLastSin = e[1]; fLastCos = e[0];
    fLockSin = -e[4]; fLockCos = e[5];
    break;
  case kXZY:
    iFirst = 0; iMiddle = 2; iLast = 1;
    fMiddleSin = e[1];
    fFirstSin = -e[9]; fFirstCos = e[5]; fLastSin = -e[2]; fLastCos = e[0];
    fLockSin = e[8]; fLockCos = e[10];
    break;
  case kYZX:
    iFirst = 1; iMiddle = 2; iLast = 0;
    fMiddleSin = -e[4];
    fFirstSin = e[8]; fFirstCos = e[0]; fLastSin = e[6]; fLastCos = e[5];
    fLockSin = -e[9]; fLockCos = e[10];
    break;
  case kYXZ:
    iFirst = 1; iMiddle = 0; iLast = 2;
    fMiddleSin = e[6];
    fFirstSin = -e[2]; fFirstCos = e[10]; fLastSin = -e[4]; fLastCos = e[5];
    fLockSin = e[1]; fLockCos = e[0];
    break;
  case kZXY:
    iFirst = 2; iMiddle = 0; iLast = 1;
    fMiddleSin = -e[9];
    fFirstSin = e[1]; fFirstCos = e[5]; fLastSin = e[8]; fLastCos = e[10];
    fLockSin = -e[2]; fLockCos = e[0];
    break;
  case kZYX:
    iFirst = 2; iMiddle = 1; iLast = 0;
    fMiddleSin = e[8];
    fFirstSin = -e[4]; fFirstCos = e[0]; fLastSin = -e[9]; fLastCos = e[10];
    fLockSin = e[6]; fLockCos = e[5];
    break;
  }
  // Rounding can push the sine just past 1; clamped so the cosine is never NaN.
  fMiddleSin = std::clamp(fMiddleSin, -1.0f, 1.0f);
  // The square root is never negative, so the middle angle comes out in [-pi/2, pi/2] and the
  // outer angles take the rest.
  const float fMiddleCos = std::sqrt(1.0f - fMiddleSin * fMiddleSin);

  float fAngles[3];
  fAngles[iMiddle] = std::atan2(fMiddleSin, fMiddleCos);
  if (IsNearZero(fMiddleCos)) {
    // Gimbal lock: the first and last axes coincide, so the last angle takes the whole turn.
    fAngles[iFirst] = 0.0f;
    // A kXYZ matrix from (0.2, pi/2, 0.5) has -e[4] = sin 0.3 and e[5] = cos 0.3, so the result is
    // (0, pi/2, 0.3), which is the same rotation.
    fAngles[iLast] = std::atan2(fLockSin, fLockCos);
  } else {
    fAngles[iFirst] = std::atan2(fFirstSin / fMiddleCos, fFirstCos / fMiddleCos);
    fAngles[iLast] = std::atan2(fLastSin / fMiddleCos, fLastCos / fMiddleCos);
  }
  *pAngles = CVector3(fAngles[0], fAngles[1], fAngles[2]);
  NOX_GUARD_END("nox::CMatrix4x4::GetEulerAngles")
}

void CMatrix4x4::GetAxisAngle(CVector3* pAxis, float* pAngle) const {
  NOX_GUARD
  if (!pAxis || !pAngle) NOX_RAISE("Invalid parameter");
  // Rounding can push the cosine just past +-1; clamped so acos is never NaN.
  const float fCos = std::clamp((e[0] + e[5] + e[10] - 1.0f) * 0.5f, -1.0f, 1.0f);
  const float fAngle = std::acos(fCos);
  *pAngle = fAngle;
  // Near a half turn the antisymmetric part vanishes faster than the angle reaches pi in float
  // arithmetic; when it is too small to give a direction, the half-turn method below takes over.
  const CVector3 antisymmetric(e[6] - e[9], e[8] - e[2], e[1] - e[4]);
  // A zero angle has no defined axis, so unit z is returned.
  if (IsNearZero(fAngle)) {
    *pAxis = kUnitZ;
  } else if (fAngle < kPi - kEpsilon && !IsNearZero(Dot(antisymmetric, antisymmetric))) {
    *pAxis = Normalise(antisymmetric);
  } else {
    // A half turn is symmetric, so the axis comes from the largest diagonal element instead.
    const float d0 = e[0], d1 = e[5], d2 = e[10];
    // Picks the largest diagonal element so the square root below stays as far from zero as
    // possible.
    const int iCase = d1 > d0 ? (d2 > d1 ? 2 : 1) : (d2 > d0 ? 2 : 0);
    if (iCase == 0) {
      // At a half turn the matrix is 2nn^T - I, so d0 - d1 - d2 + 1 is 4x^2 and r/2 is the x
      // component. e[4] / r and e[2] / r then give y and z from the off-diagonal 2xy and 2xz. The
      // chosen component comes out positive, and the flipped axis is the same half turn.
      const float r = std::sqrt(d0 - d1 - d2 + 1.0f);
      *pAxis = CVector3(r / 2.0f, e[4] / r, e[2] / r);
    } else if (iCase == 1) {
      const float r = std::sqrt(d1 - d2 - d0 + 1.0f);
      *pAxis = CVector3(e[4] / r, r / 2.0f, e[9] / r);
    } else {
      const float r = std::sqrt(d2 - d0 - d1 + 1.0f);
      *pAxis = CVector3(e[2] / r, e[9] / r, r / 2.0f);
    }
  }
  NOX_GUARD_END("nox::CMatrix4x4::GetAxisAngle")
}

bool CMatrix4x4::IsIdentity() const {
  for (int i = 0; i < 16; ++i) {
    // Indices 0, 5, 10 and 15 are the diagonal. Each element is compared within the tolerance of
    // AreFloatsEqual or IsNearZero.
    const bool bDiagonal = i % 5 == 0;
    if (bDiagonal ? !AreFloatsEqual(e[i], 1.0f) : !IsNearZero(e[i])) return false;
  }
  return true;
}

void CMatrix4x4::TransposeInPlace() {
  for (int r = 0; r < 4; ++r) {
    // Starting c at r + 1 swaps each off-diagonal pair once; swapping over all 16 would undo
    // itself.
    for (int c = r + 1; c < 4; ++c) std::swap(e[4 * c + r], e[4 * r + c]);
  }
}

CMatrix4x4 CMatrix4x4::GetTransposed() const {
  CMatrix4x4 m(*this);
  m.TransposeInPlace();
  return m;
}

CMatrix4x4 CMatrix4x4::AffineInverse() const {
  NOX_GUARD
  const float a = e[5] * e[10] - e[6] * e[9];
  const float b = e[2] * e[9] - e[1] * e[10];
  const float c = e[1] * e[6] - e[2] * e[5];
  const float fDet = e[0] * a + e[4] * b + e[8] * c;
  if (IsNearZero(fDet)) NOX_RAISE("Cannot calculate inverse of singular matrix");
  const float k = 1.0f / fDet;

  CMatrix4x4 g;
  g.e[0] = a * k;
  g.e[1] = b * k;
  g.e[2] = c * k;
  g.e[4] = (e[6] * e[8] - e[4] * e[10]) * k;
  g.e[5] = (e[0] * e[10] - e[2] * e[8]) * k;
  g.e[6] = (e[2] * e[4] - e[0] * e[6]) * k;
  g.e[8] = (e[4] * e[9] - e[5] * e[8]) * k;
  g.e[9] = (e[1] * e[8] - e[0] * e[9]) * k;
  g.e[10] = (e[0] * e[5] - e[1] * e[4]) * k;
  g.e[3] = g.e[7] = g.e[11] = 0.0f;
  // The new translation is minus the inverted 3x3 applied to the old one, so a pure translation by
  // (1, 2, 3) inverts to (-1, -2, -3).
  for (int i = 0; i < 3; ++i) {
    g.e[12 + i] = -(g.e[i] * e[12] + g.e[4 + i] * e[13] + g.e[8 + i] * e[14]);
  }
  g.e[15] = 1.0f;
  return g;
  NOX_GUARD_END("nox::CMatrix4x4::AffineInverse")
}

void CMatrix4x4::InvertRigid() {
  // Holds only when the upper 3x3 is orthonormal, so that its inverse is its transpose and the new
  // translation is minus that transpose times the old one.
  const CVector3 vTranslation(e[12], e[13], e[14]);
  float fNew[3];
  for (int i = 0; i < 3; ++i) {
    // Row i of the transpose is column i of the original, so the dots are taken before the swaps
    // below. A quarter turn about z with translation (1, 0, 0) inverts to translation (0, 1, 0).
    fNew[i] = -Dot(CVector3(e[4 * i], e[4 * i + 1], e[4 * i + 2]), vTranslation);
  }
  std::swap(e[1], e[4]);
  std::swap(e[2], e[8]);
  std::swap(e[6], e[9]);
  e[12] = fNew[0];
  e[13] = fNew[1];
  e[14] = fNew[2];
}

CMatrix4x4 CMatrix4x4::RigidInverse() const {
  CMatrix4x4 m(*this);
  m.InvertRigid();
  // InvertRigid leaves the bottom row as it was; the copy gets the identity's.
  m.e[3] = m.e[7] = m.e[11] = 0.0f;
  m.e[15] = 1.0f;
  return m;
}

void CMatrix4x4::SetFacing(const CVector3& vTarget, const CVector3& vUp, bool bZTowardsTarget) {
  // The position is read from the current translation, which stays in place; only columns 0 to 2
  // are rewritten.
  const CVector3 vPosition(e[12], e[13], e[14]);
  CVector3 vX, vY, vZ;
  if (bZTowardsTarget) {
    // Z points at the target: with the target straight along +z and up (0, 1, 0), x comes out (1,
    // 0, 0) and y (0, 1, 0). An up vector parallel to the facing direction makes the cross product
    // zero.
    vZ = Normalise(vTarget - vPosition);
    vX = Normalise(Cross(vUp, vZ));
    vY = Normalise(Cross(vZ, vX));
  } else {
    // This convention points Z away from the target.
    vZ = Normalise(vPosition - vTarget);
    vX = Normalise(Cross(vZ, vUp));
    vY = Normalise(Cross(vX, vZ));
  }
  const CVector3* pAxes[3] = {&vX, &vY, &vZ};
  for (int i = 0; i < 3; ++i) {
    e[4 * i] = pAxes[i]->x;
    e[4 * i + 1] = pAxes[i]->y;
    e[4 * i + 2] = pAxes[i]->z;
  }
}

// Uses only the upper 3x3, so directions ignore translation.
CVector3 CMatrix4x4::ApplyToVector(const CVector3& v) const {
  return CVector3(e[0] * v.x + e[4] * v.y + e[8] * v.z,
                  e[1] * v.x + e[5] * v.y + e[9] * v.z,
                  e[2] * v.x + e[6] * v.y + e[10] * v.z);
}

CVector3 CMatrix4x4::ApplyToPoint(const CVector3& v) const {
  // Adds the translation but does no perspective divide; ApplyToPoint4 returns the full result
  // with w.
  return ApplyToVector(v) + CVector3(e[12], e[13], e[14]);
}

CVector4 CMatrix4x4::ApplyToPoint4(const CVector3& v) const {
  return *this * CVector4(v.x, v.y, v.z, 1.0f);
}

CMatrix4x4& CMatrix4x4::operator*=(const CMatrix4x4& m) {
  *this = *this * m;
  return *this;
}

CMatrix4x4& CMatrix4x4::MultiplyAffine(const CMatrix4x4& m) {
  *this = nox::MultiplyAffine(*this, m);
  return *this;
}

CMatrix4x4& CMatrix4x4::operator*=(float f) {
  for (float& fElement : e) fElement *= f;
  return *this;
}

CMatrix4x4& CMatrix4x4::operator/=(float f) {
  for (float& fElement : e) fElement /= f;
  return *this;
}

CMatrix4x4 operator*(const CMatrix4x4& a, const CMatrix4x4& b) {
  CMatrix4x4 m;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      // Row r of a times column c of b. With column vectors the product applies b first, so
      // TranslationMatrix(t) * RotationMatrixZ(a) rotates and then translates.
      m.e[4 * c + r] = a.e[r] * b.e[4 * c] + a.e[4 + r] * b.e[4 * c + 1] +
                       a.e[8 + r] * b.e[4 * c + 2] + a.e[12 + r] * b.e[4 * c + 3];
    }
  }
  return m;
}

CMatrix4x4 MultiplyAffine(const CMatrix4x4& a, const CMatrix4x4& b) {
  CMatrix4x4 m;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 3; ++r) {
      // Computes rows 0 to 2 only, treating both bottom rows as (0, 0, 0, 1). For column 3 this
      // gives a's 3x3 times b's translation, and adding a's translation completes it.
      m.e[4 * c + r] = a.e[r] * b.e[4 * c] + a.e[4 + r] * b.e[4 * c + 1] +
                       a.e[8 + r] * b.e[4 * c + 2];
    }
  }
  m.e[12] += a.e[12];
  m.e[13] += a.e[13];
  m.e[14] += a.e[14];
  m.e[3] = m.e[7] = m.e[11] = 0.0f;
  m.e[15] = 1.0f;
  return m;
}

CVector4 operator*(const CMatrix4x4& m, const CVector4& v) {
  const float* e = m.e;
  return CVector4(e[0] * v.x + e[4] * v.y + e[8] * v.z + e[12] * v.w,
                  e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13] * v.w,
                  e[2] * v.x + e[6] * v.y + e[10] * v.z + e[14] * v.w,
                  e[3] * v.x + e[7] * v.y + e[11] * v.z + e[15] * v.w);
}

CVector4 operator*(const CVector4& v, const CMatrix4x4& m) {
  const float* e = m.e;
  // A row vector times the matrix, the same as the transpose of m times v.
  return CVector4(e[0] * v.x + e[1] * v.y + e[2] * v.z + e[3] * v.w,
                  e[4] * v.x + e[5] * v.y + e[6] * v.z + e[7] * v.w,
                  e[8] * v.x + e[9] * v.y + e[10] * v.z + e[11] * v.w,
                  e[12] * v.x + e[13] * v.y + e[14] * v.z + e[15] * v.w);
}

CMatrix4x4 operator*(float f, const CMatrix4x4& m) {
  CMatrix4x4 r(m);
  r *= f;
  return r;
}

CMatrix4x4 operator*(const CMatrix4x4& m, float f) {
  CMatrix4x4 r(m);
  r *= f;
  return r;
}

CMatrix4x4 operator/(const CMatrix4x4& m, float f) {
  CMatrix4x4 r(m);
  r /= f;
  return r;
}

bool operator==(const CMatrix4x4& a, const CMatrix4x4& b) {
  for (int i = 0; i < 16; ++i) {
    // Compares elementwise within AreFloatsEqual's tolerance, not exactly.
    if (!AreFloatsEqual(a.e[i], b.e[i])) return false;
  }
  return true;
}

bool operator!=(const CMatrix4x4& a, const CMatrix4x4& b) {
  return !(a == b);
}

CMatrix4x4 IdentityMatrix() {
  CMatrix4x4 m;
  m.SetIdentity();
  return m;
}

CMatrix4x4 TranslationMatrix(const CVector3& v) {
  CMatrix4x4 m;
  m.SetTranslation(v);
  return m;
}

CMatrix4x4 ScalingMatrix(const CVector3& v) {
  CMatrix4x4 m;
  m.SetScaling(v);
  return m;
}

CMatrix4x4 ScalingMatrix(float f) {
  CMatrix4x4 m;
  m.SetScaling(f);
  return m;
}

CMatrix4x4 RotationMatrixX(float fAngle) {
  CMatrix4x4 m;
  m.SetRotationX(fAngle);
  return m;
}

CMatrix4x4 RotationMatrixY(float fAngle) {
  CMatrix4x4 m;
  m.SetRotationY(fAngle);
  return m;
}

CMatrix4x4 RotationMatrixZ(float fAngle) {
  CMatrix4x4 m;
  m.SetRotationZ(fAngle);
  return m;
}

CMatrix4x4 RotationMatrix(const CVector3& vAngles, ERotationOrder eOrder) {
  NOX_GUARD
  CMatrix4x4 m;
  m.SetRotation(vAngles, eOrder);
  return m;
  NOX_GUARD_END("nox::RotationMatrix")
}

CMatrix4x4 RotationMatrix(const CVector3& vAxis, float fAngle) {
  CMatrix4x4 m;
  m.SetRotationAxis(vAxis, fAngle);
  return m;
}

CMatrix4x4 FacingMatrix(const CVector3& vPosition, const CVector3& vTarget, const CVector3& vUp,
                        bool bZTowardsTarget) {
  // The translation is set first because SetFacing reads the position from it.
  CMatrix4x4 m = TranslationMatrix(vPosition);
  m.SetFacing(vTarget, vUp, bZTowardsTarget);
  return m;
}

} // namespace nox
