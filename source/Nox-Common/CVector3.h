// A 3D vector of floats: a point, a direction, a set of angles or axis scales.
#pragma once

#include "MathUtils.h"

namespace nox {

class CVector3 {
public:
  float x, y, z;

  // Leaves the components undefined, so arrays of vectors cost nothing to create.
  CVector3() = default;
  CVector3(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}
  CVector3(const CVector3&) = default;
  CVector3& operator=(const CVector3&) = default;

  CVector3& operator+=(const CVector3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  CVector3& operator-=(const CVector3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  CVector3& operator*=(float f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
  }

  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const;
  // Scales to unit length; a vector with squared length below kEpsilon becomes zero.
  void Normalise();
};

extern const CVector3 kNullVector;
extern const CVector3 kUnitX;
extern const CVector3 kUnitY;
extern const CVector3 kUnitZ;

inline CVector3 operator+(const CVector3& a, const CVector3& b) {
  return CVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

inline CVector3 operator-(const CVector3& a, const CVector3& b) {
  return CVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

inline CVector3 operator-(const CVector3& v) {
  return CVector3(-v.x, -v.y, -v.z);
}

inline CVector3 operator*(const CVector3& v, float f) {
  return CVector3(v.x * f, v.y * f, v.z * f);
}

inline CVector3 operator*(float f, const CVector3& v) {
  return CVector3(v.x * f, v.y * f, v.z * f);
}

inline float Dot(const CVector3& a, const CVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline CVector3 Cross(const CVector3& a, const CVector3& b) {
  return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float Length(const CVector3& v) {
  return v.Length();
}

float Distance(const CVector3& a, const CVector3& b);

// The normalised copy; see CVector3::Normalise.
CVector3 Normalise(const CVector3& v);

} // namespace nox
