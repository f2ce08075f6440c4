// The engine factory: the one way a game obtains an engine.
#include <malloc.h>

#include <new>

#include "CIrrlichtEngine.h"
#include "CNoxEngine.h"
#include "CNoxSceneNode.h"
#include "I3DEngine.h"
#include "VelaGuard.h"

namespace vel {

namespace {

// The software renderer takes and frees several MB of scene memory every frame. The C library
// gives freed memory at the top of its heap back to the system once more than 128 KB of it is
// free, so each frame faulted the same pages in again: with 1000 models a frame took twice as
// long, or not, depending only on where other allocations happened to lie. Up to 32 MB stays
// with the process instead (its peak size does not change; a program may set its own values
// after New3DEngine).
// Setting that switches off the C library's own raising of the size from which blocks are mapped
// from the system one by one (and unmapped when freed), which would then stay at 128 KB: every
// picture decoded and every texture and buffer uploaded would fault fresh pages in (over 1 000
// faults and 20 ms of the game's start). Blocks up to 32 MB, where the C library would raise it
// itself at most, come from the heap and are reused.
void KeepFreedHeapMemory() {
#if defined(__GLIBC__) && defined(M_TRIM_THRESHOLD) && defined(M_MMAP_THRESHOLD)
  static const bool kept = mallopt(M_TRIM_THRESHOLD, 32 << 20) == 1 && mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
  (void)kept;
#endif
}

} // namespace

I3DEngine* New3DEngine(int kind) {
  VEL_GUARD("New3DEngine")
  if (kind == kNoxEngine || kind == kNoxLegacyEngine || kind == kIrrlichtEngine) KeepFreedHeapMemory();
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
