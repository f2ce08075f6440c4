/*
 * Defines the shared axis constants and the out-of-line vector helpers: the length comes from the
 * squared length, and distance and normalised copies are built on those members.
 */
#include "CVector3.h"

#include <cmath>

namespace nox {

const CVector3 kNullVector(0.0f, 0.0f, 0.0f);
const CVector3 kUnitX(1.0f, 0.0f, 0.0f);
const CVector3 kUnitY(0.0f, 1.0f, 0.0f);
const CVector3 kUnitZ(0.0f, 0.0f, 1.0f);

float CVector3::Length() const {
  return std::sqrt(LengthSquared());
}

void CVector3::Normalise() {
  const float fLengthSquared = LengthSquared();
  // Near-null vectors become zero instead of being divided by a tiny length.
  if (fLengthSquared < kEpsilon) {
    x = y = z = 0.0f;
    return;
  }
  *this *= 1.0f / std::sqrt(fLengthSquared);
}

float Distance(const CVector3& a, const CVector3& b) {
  return (a - b).Length();
}

CVector3 Normalise(const CVector3& v) {
  CVector3 vResult(v);
  vResult.Normalise();
  return vResult;
}

} // namespace nox
