/// \file CVector3.h
/// A 3D vector of floats: a point, a direction, a set of angles or axis scales.
#pragma once

#include "MathUtils.h"
#include "VelaExport.h"

/// The engine's core. Of it a program sees only CVector3, which IMesh's walks fill, and the
/// helpers its header brings.
namespace nox {

/// A 3D vector of floats: a point, a direction, a set of angles or axis scales.
class VELA_API CVector3 {
public:
  float x;  ///< the x component
  float y;  ///< the y component
  float z;  ///< the z component

  /// Leaves the components undefined, so arrays of vectors cost nothing to create.
  CVector3() = default;
  /// The vector (fX, fY, fZ).
  CVector3(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}
  /// A copy.
  CVector3(const CVector3&) = default;
  /// Copies v.
  CVector3& operator=(const CVector3&) = default;

  /// Adds v.

  CVector3& operator+=(const CVector3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  /// Subtracts v.
  CVector3& operator-=(const CVector3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  /// Scales by f.
  CVector3& operator*=(float f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
  }

  /// \return the squared length.
  float LengthSquared() const { return x * x + y * y + z * z; }
  /// \return the length.
  float Length() const;
  /// Scales to unit length; a vector with squared length below kEpsilon becomes zero.
  void Normalise();
};

extern VELA_API const CVector3 kNullVector;  ///< (0, 0, 0)
extern VELA_API const CVector3 kUnitX;       ///< (1, 0, 0)
extern VELA_API const CVector3 kUnitY;       ///< (0, 1, 0)
extern VELA_API const CVector3 kUnitZ;       ///< (0, 0, 1)

/// \return a + b.
inline CVector3 operator+(const CVector3& a, const CVector3& b) {
  return CVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

/// \return a - b.
inline CVector3 operator-(const CVector3& a, const CVector3& b) {
  return CVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

/// \return -v.
inline CVector3 operator-(const CVector3& v) {
  return CVector3(-v.x, -v.y, -v.z);
}

/// \return v scaled by f.
inline CVector3 operator*(const CVector3& v, float f) {
  return CVector3(v.x * f, v.y * f, v.z * f);
}

/// \return v scaled by f.
inline CVector3 operator*(float f, const CVector3& v) {
  return CVector3(v.x * f, v.y * f, v.z * f);
}

/// \return the dot product of a and b.
inline float Dot(const CVector3& a, const CVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

/// \return the cross product a x b.
inline CVector3 Cross(const CVector3& a, const CVector3& b) {
  return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

/// \return the length of v.
inline float Length(const CVector3& v) {
  return v.Length();
}

/// \return the distance between the points a and b.
VELA_API float Distance(const CVector3& a, const CVector3& b);

/// \return the normalised copy of v; see CVector3::Normalise.
VELA_API CVector3 Normalise(const CVector3& v);

} // namespace nox
