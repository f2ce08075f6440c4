// The clipping planes both back ends take for a camera. A near plane at 0 or behind the eye
// leaves no picture, and on the core back end no aperture to scale back later; a far plane at 0
// means none at all, and one behind the eye or at infinity leaves no depth scale.
#pragma once

#include <cmath>

namespace vel {

inline bool IsValidNearPlane(float fDistance) {
  return fDistance > 0.0f && std::isfinite(fDistance);
}

inline bool IsValidFarPlane(float fDistance) {
  return fDistance >= 0.0f && std::isfinite(fDistance);
}

} // namespace vel
