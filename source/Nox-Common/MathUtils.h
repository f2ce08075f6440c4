/// \file MathUtils.h
/// Scalar helpers shared by the math classes: tolerances, pi and integer rounding.
#pragma once

#include <cmath>
#include <cstdint>

#include "VelaExport.h"

namespace nox {

/// Tolerance of every near-zero and equality test in the math library.
constexpr float kEpsilon = 1e-6f;
/// Pi as the nearest float.
constexpr float kPi = 3.14159274f;

/// \return true when f is within kEpsilon of 0.
inline bool IsNearZero(float f) {
  return std::fabs(f) < kEpsilon;
}

/// \return true when a and b are within kEpsilon of each other.
inline bool AreFloatsEqual(float a, float b) {
  return std::fabs(a - b) < kEpsilon;
}

/// How Round rounds.
enum ERoundingMethod : uint32_t {
  kRoundExact = 0,   ///< the value if it is a multiple, else kRoundNotExact
  kRoundDown = 1,    ///< the multiple at or below the value
  kRoundUp = 2,      ///< the multiple at or above the value
  kRoundNearest = 3, ///< the nearest multiple; halves round up
};

/// What kRoundExact returns for a value that is not a multiple.
constexpr uint32_t kRoundNotExact = 0x7FFFFFFE;

/// Rounds a value to a multiple of another: the engine's own helper, which raises the core's
/// fatal error (not a CVelaException) "Invalid rounding method" for an unknown method and
/// "Invalid parameter" for a multiple of 0.
/// \return the rounded value.
VELA_API uint32_t Round(uint32_t uValue, uint32_t uMultiple, ERoundingMethod eMethod);

} // namespace nox
