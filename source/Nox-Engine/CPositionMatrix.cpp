/*
 * Builds a placement matrix: rotation from the angles, each axis column multiplied by its scale,
 * then the position written into elements 12 to 14.
 */
#include "CPositionMatrix.h"

namespace nox {

CPositionMatrix::CPositionMatrix(const CVector3& vPosition, const CVector3& vAngles,
                                 ERotationOrder eOrder, const CVector3& vScale) {
  SetRotation(vAngles, eOrder);
  const float fScales[3] = {vScale.x, vScale.y, vScale.z};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 4; ++r) e[4 * c + r] *= fScales[c];
  }
  e[12] = vPosition.x;
  e[13] = vPosition.y;
  e[14] = vPosition.z;
}

} // namespace nox
