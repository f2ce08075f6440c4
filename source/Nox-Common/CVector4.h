// A 4D vector of floats: a matrix row or column, or a point with its w.
#pragma once

#include "CVector3.h"

namespace nox {

class CVector4 {
public:
  float x, y, z, w;

  // Leaves the components undefined.
  CVector4() = default;
  CVector4(float fX, float fY, float fZ, float fW) : x(fX), y(fY), z(fZ), w(fW) {}
  CVector4(const CVector4&) = default;
  CVector4& operator=(const CVector4&) = default;

  // Drops w: a column of a transform read as an axis or a position.
  operator CVector3() const { return CVector3(x, y, z); }
};

} // namespace nox
