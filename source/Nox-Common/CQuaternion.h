// A rotation quaternion, w first. Matrices are built from it by CMatrix4x4(const CQuaternion&).
#pragma once

namespace nox {

class CQuaternion {
public:
  float w, x, y, z;

  // Leaves the components undefined.
  CQuaternion() = default;
  CQuaternion(float fW, float fX, float fY, float fZ) : w(fW), x(fX), y(fY), z(fZ) {}
  CQuaternion(const CQuaternion&) = default;
  CQuaternion& operator=(const CQuaternion&) = default;
};

} // namespace nox
