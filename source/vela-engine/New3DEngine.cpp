// The engine factory: the one way a game obtains an engine.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "CIrrlichtEngine.h"
#include "CNoxEngine.h"
#include "CNoxSceneNode.h"
#include "I3DEngine.h"
#include "VelaGuard.h"

namespace vel {

namespace {

const int kKeptHeapBytes = 32 << 20;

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
  static const bool kept = mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes) == 1 && mallopt(M_MMAP_THRESHOLD, kKeptHeapBytes) == 1;
  (void)kept;
#endif
}

// The scene's textures, buffers and the renderer's own memory come from the heap in the first
// second, some 20 MB of it, faulted in 4 KB at a time: 5 000 page faults and a sixth of the game's
// start (60 ms). The heap grows once now by nearly the freed memory it keeps, and that stretch is
// marked for transparent huge pages, which the system then backs 2 MB at a time where it gives
// them on request (the usual setting; where it never gives them, the mark changes nothing). The
// stretch stays as free memory at the top of the heap: what is never used of it is never
// faulted in.
void ReserveHeapOnHugePages() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
  static const bool reserved = [] {
    const uintptr_t kHugePage = uintptr_t(2) << 20;
    // Under the trim threshold with the default top pad, so that freeing it keeps it all.
    const size_t kReserve = size_t(kKeptHeapBytes) - (size_t(1) << 20);
    const uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
    const size_t top = mallinfo2().keepcost;
    if (top >= kReserve) return false;
    void* volatile block = std::malloc(kReserve - top);  // volatile: the compiler must not drop the pair
    const uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
    std::free(block);
    // Nothing to mark when the heap could not grow in place (the C library maps memory instead).
    const uintptr_t first = (before + kHugePage - 1) & ~(kHugePage - 1), last = after & ~(kHugePage - 1);
    if (!block || last <= first) return false;
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
  }();
  (void)reserved;
#endif
}

} // namespace

I3DEngine* New3DEngine(int kind) {
  VEL_GUARD("New3DEngine")
  if (kind == kNoxEngine || kind == kNoxLegacyEngine || kind == kIrrlichtEngine) {
    KeepFreedHeapMemory();
    ReserveHeapOnHugePages();
  }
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
