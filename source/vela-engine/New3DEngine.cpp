// The engine factory: the one way a game obtains an engine.
#include <new>

#include "CIrrlichtEngine.h"
#include "CNoxEngine.h"
#include "CNoxSceneNode.h"
#include "I3DEngine.h"
#include "VelaGuard.h"

namespace vel {

I3DEngine* New3DEngine(int kind) {
  VEL_GUARD("New3DEngine")
  switch (kind) {
  case kNoxEngine:
    SetLegacyRotationMode(false);
    return new (std::nothrow) CNoxEngine();
  case kNoxLegacyEngine:
    SetLegacyRotationMode(true);
    return new (std::nothrow) CNoxEngine();
  case kIrrlichtEngine:
    // The legacy rotation mode belongs to the core back end and stays as it is.
    return new (std::nothrow) CIrrlichtEngine();
  default:
    throw CVelaException("Unsupported engine type", __FILE__, __LINE__);
  }
  VEL_GUARD_END
}

} // namespace vel
