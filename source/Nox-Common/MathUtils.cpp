#include "MathUtils.h"

#include "Common.h"

namespace nox {

uint32_t Round(uint32_t uValue, uint32_t uMultiple, ERoundingMethod eMethod) {
  NOX_GUARD
  // Every method divides by the multiple; refuse 0 instead of dividing by zero.
  if (uMultiple == 0) NOX_RAISE("Invalid parameter");
  switch (eMethod) {
  case kRoundExact:
    return uValue % uMultiple == 0 ? uValue : kRoundNotExact;
  case kRoundDown:
    return uMultiple * (uValue / uMultiple);
  case kRoundUp:
    return uMultiple * ((uValue + uMultiple - 1) / uMultiple);
  case kRoundNearest:
    return uMultiple * ((uValue + uMultiple / 2) / uMultiple);
  }
  NOX_RAISE("Invalid rounding method");
  NOX_GUARD_END("nox::Round")
}

} // namespace nox
