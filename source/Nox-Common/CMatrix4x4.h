// A 4x4 float matrix acting on column vectors (M x v).
//
// Elements are stored column by column: column c is e[4c]..e[4c+3] and the element at row r,
// column c is e[4c + r]. In a transform, columns 0..2 are the images of the X, Y and Z axes
// (their lengths are the scales), column 3 is the translation and row 3 is 0, 0, 0, 1.
// Angles are radians.
#pragma once

#include <cstdint>

#include "CQuaternion.h"
#include "CVector3.h"
#include "CVector4.h"

namespace nox {

// The order in which Euler angles are applied; kXYZ rotates about X first, then Y, then Z.
enum ERotationOrder : int32_t {
  kXYZ = 0, // Rz(z) x Ry(y) x Rx(x)
  kXZY = 1, // Ry(y) x Rz(z) x Rx(x)
  kYZX = 2, // Rx(x) x Rz(z) x Ry(y)
  kYXZ = 3, // Rz(z) x Rx(x) x Ry(y)
  kZXY = 4, // Ry(y) x Rx(x) x Rz(z)
  kZYX = 5, // Rx(x) x Ry(y) x Rz(z)
};

class alignas(16) CMatrix4x4 {
public:
  float e[16];

  // Leaves the elements undefined.
  CMatrix4x4() = default;
  CMatrix4x4(const CMatrix4x4&) = default;
  CMatrix4x4& operator=(const CMatrix4x4&) = default;
  // The elements row by row, as a matrix is written on paper: fRC is row R, column C.
  CMatrix4x4(float f00, float f01, float f02, float f03,
             float f10, float f11, float f12, float f13,
             float f20, float f21, float f22, float f23,
             float f30, float f31, float f32, float f33);
  // Sixteen floats, copied in memory order when bColumns is set, otherwise read row by row.
  CMatrix4x4(const float* pElements, bool bColumns);
  // Four columns, or four rows.
  CMatrix4x4(const CVector4& v0, const CVector4& v1, const CVector4& v2, const CVector4& v3,
             bool bColumns);
  // Four columns completed with row 3 = 0, 0, 0, 1, or three rows and row 3 completed with
  // column 3 = 0, 0, 0, 1.
  CMatrix4x4(const CVector3& v0, const CVector3& v1, const CVector3& v2, const CVector3& v3,
             bool bColumns);
  // The rotation of a unit quaternion.
  explicit CMatrix4x4(const CQuaternion& q);

  float* Data() { return e; }
  const float* Data() const { return e; }

  CVector4 GetColumn(uint32_t uIndex) const;
  CVector4 GetRow(uint32_t uIndex) const;
  void SetColumn(uint32_t uIndex, const CVector4& v);
  // Replaces the first three elements of the column; the fourth stays.
  void SetColumn(uint32_t uIndex, const CVector3& v);
  void SetRow(uint32_t uIndex, const CVector4& v);
  // Replaces the first three elements of the row; the one in column 3 stays.
  void SetRow(uint32_t uIndex, const CVector3& v);
  // As the array constructor.
  void Set(const float* pElements, bool bColumns);

  // These replace the whole matrix.
  void SetIdentity();
  void SetTranslation(const CVector3& v);
  void SetScaling(const CVector3& v);
  void SetScaling(float f);
  void SetRotationX(float fAngle);
  void SetRotationY(float fAngle);
  void SetRotationZ(float fAngle);
  void SetRotationAxis(const CVector3& vAxis, float fAngle);
  void SetRotation(const CVector3& vAngles, ERotationOrder eOrder);

  // The angles (x, y, z) that SetRotation with the same order turns back into this rotation.
  // The first and last angles are in [-pi, pi], the middle one in [-pi/2, pi/2]; at a middle
  // angle of +-pi/2 the first one is 0 and the last one carries the whole remaining turn.
  void GetEulerAngles(CVector3* pAngles, ERotationOrder eOrder) const;
  // The angle (in [0, pi]) and unit axis of the rotation; the axis is kUnitZ for no rotation.
  void GetAxisAngle(CVector3* pAxis, float* pAngle) const;

  bool IsIdentity() const;

  void TransposeInPlace();
  CMatrix4x4 GetTransposed() const;

  // The inverse of an affine matrix; row 3 is not read. Raises "Cannot calculate inverse of
  // singular matrix".
  CMatrix4x4 AffineInverse() const;
  // Inverse of rotation plus translation: cheaper than AffineInverse, wrong with scaling.
  // The in-place form leaves row 3 alone; RigidInverse sets it to 0, 0, 0, 1.
  void InvertRigid();
  CMatrix4x4 RigidInverse() const;

  // Turns the axes so that Z points towards the target from the position in column 3 (or away
  // from it), with Y in the plane of Z and up. Column 3 and row 3 stay.
  void SetFacing(const CVector3& vTarget, const CVector3& vUp, bool bZTowardsTarget);

  CVector3 ApplyToVector(const CVector3& v) const;
  // Transforms with translation, without dividing by w.
  CVector3 ApplyToPoint(const CVector3& v) const;
  CVector4 ApplyToPoint4(const CVector3& v) const;

  // this = this x m.
  CMatrix4x4& operator*=(const CMatrix4x4& m);
  // this = this x m for affine matrices: rows 3 are taken as 0, 0, 0, 1.
  CMatrix4x4& MultiplyAffine(const CMatrix4x4& m);
  CMatrix4x4& operator*=(float f);
  CMatrix4x4& operator/=(float f);
};

CMatrix4x4 operator*(const CMatrix4x4& a, const CMatrix4x4& b);
CMatrix4x4 MultiplyAffine(const CMatrix4x4& a, const CMatrix4x4& b);
CVector4 operator*(const CMatrix4x4& m, const CVector4& v);
// v as a row vector: component i is column i dotted with v.
CVector4 operator*(const CVector4& v, const CMatrix4x4& m);
CMatrix4x4 operator*(float f, const CMatrix4x4& m);
CMatrix4x4 operator*(const CMatrix4x4& m, float f);
CMatrix4x4 operator/(const CMatrix4x4& m, float f);
// Element by element within kEpsilon.
bool operator==(const CMatrix4x4& a, const CMatrix4x4& b);
bool operator!=(const CMatrix4x4& a, const CMatrix4x4& b);

CMatrix4x4 IdentityMatrix();
CMatrix4x4 TranslationMatrix(const CVector3& v);
CMatrix4x4 ScalingMatrix(const CVector3& v);
CMatrix4x4 ScalingMatrix(float f);
CMatrix4x4 RotationMatrixX(float fAngle);
CMatrix4x4 RotationMatrixY(float fAngle);
CMatrix4x4 RotationMatrixZ(float fAngle);
CMatrix4x4 RotationMatrix(const CVector3& vAngles, ERotationOrder eOrder);
CMatrix4x4 RotationMatrix(const CVector3& vAxis, float fAngle);
// A transform at the position whose axes are those of SetFacing.
CMatrix4x4 FacingMatrix(const CVector3& vPosition, const CVector3& vTarget, const CVector3& vUp,
                        bool bZTowardsTarget);

} // namespace nox
