// Scalar helpers shared by the math classes: tolerances, pi and integer rounding.
#pragma once

#include <cmath>
#include <cstdint>

namespace nox {

// Tolerance of every near-zero and equality test in the math library.
constexpr float kEpsilon = 1e-6f;
// Pi as the nearest float.
constexpr float kPi = 3.14159274f;

inline bool IsNearZero(float f) {
  return std::fabs(f) < kEpsilon;
}

inline bool AreFloatsEqual(float a, float b) {
  return std::fabs(a - b) < kEpsilon;
}

enum ERoundingMethod : uint32_t {
  kRoundExact = 0,   // the value if it is a multiple, else kRoundNotExact
  kRoundDown = 1,
  kRoundUp = 2,
  kRoundNearest = 3, // halves round up
};

// What kRoundExact returns for a value that is not a multiple.
constexpr uint32_t kRoundNotExact = 0x7FFFFFFE;

// Rounds a value to a multiple of another. Raises "Invalid rounding method" for an unknown
// method and "Invalid parameter" for a multiple of 0.
uint32_t Round(uint32_t uValue, uint32_t uMultiple, ERoundingMethod eMethod);

} // namespace nox
