// A transform built from position, Euler angles and axis scales. It is an ordinary matrix
// otherwise, so it converts from any CMatrix4x4.
#pragma once

#include "CMatrix4x4.h"

namespace nox {

class CPositionMatrix : public CMatrix4x4 {
public:
  // Leaves the elements undefined.
  CPositionMatrix() = default;
  CPositionMatrix(const CMatrix4x4& m) : CMatrix4x4(m) {}
  // Rotation by the angles in the given order, axes scaled, then moved to the position.
  CPositionMatrix(const CVector3& vPosition, const CVector3& vAngles, ERotationOrder eOrder,
                  const CVector3& vScale);
};

} // namespace nox
