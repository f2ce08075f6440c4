// Controls of the Direct3D 9 stand-in beyond the API: the description of the simulated adapter,
// fault injection, and reading back presented frames. Tests use them to reach the display-mode,
// lost-device and out-of-memory paths for real.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9.h"

namespace d3d9sim {

// Everything the adapter reports. The default comes from the real display (SDL's display modes)
// and the OpenGL context (renderer string, maximum texture size).
struct SAdapterDescription {
  std::string description;       // D3DADAPTER_IDENTIFIER9::Description
  std::string driver;            // D3DADAPTER_IDENTIFIER9::Driver
  uint8_t identifier[16] = {};   // D3DADAPTER_IDENTIFIER9::DeviceIdentifier, stable per renderer
  // Full-screen modes; each mode's Format says under which display format it is enumerated.
  std::vector<D3DDISPLAYMODE> modes;
  D3DDISPLAYMODE desktopMode = {0, 0, 0, D3DFMT_UNKNOWN};
  D3DCAPS9 halCaps = {};
  bool referenceAvailable = true;  // the reference rasteriser shares the caps and formats
  D3DCAPS9 refCaps = {};
  // Formats usable as back buffers (CheckDeviceType) and, separately, as depth-stencil
  // surfaces and as textures (CheckDeviceFormat); every depth format matches every back buffer.
  std::vector<D3DFORMAT> backBufferFormats;
  std::vector<D3DFORMAT> depthFormats;
  std::vector<D3DFORMAT> textureFormats;
  uint64_t videoMemoryBytes = 0;  // budget for default-pool resources; 0 = unlimited
  UINT maxBackBufferCount = 3;    // CreateDevice/Reset lower a larger count to this and fail
};

// The description built from the real display and GL (the one in force until replaced).
SAdapterDescription DefaultAdapter();
// Replaces the description for every IDirect3D9 object, existing or new.
void SetAdapter(const SAdapterDescription& adapter);
// Back to the default description; also clears pending faults and device loss, forgets the
// captured frame, switches capturing off and strict Reset and the long-run faults back to what
// the environment asked for (off without it).
void ResetAdapter();

// The next call of the named kind fails with the given code (once).
enum class ECall {
  kCreateDevice,
  kReset,
  kPresent,
  kDitherEnable,
  kGetAdapterIdentifier,
  kGetDeviceCaps,
  kCreateVertexBuffer,
  kCreateIndexBuffer,
  kCreateTexture,
};
void FailNext(ECall call, HRESULT code);

// Loses every device: Present fails with D3DERR_DEVICELOST; TestCooperativeLevel reports
// D3DERR_DEVICELOST while `resettable` is false and D3DERR_DEVICENOTRESET once it is true;
// a successful Reset ends the loss.
void LoseDevice(bool resettable = true);

// Strict Reset, as Direct3D 9 has it: Reset fails with D3DERR_INVALIDCALL (and leaves the device
// needing another Reset) while the application holds resources of the device's default pool
// (D3DPOOL_DEFAULT buffers and textures). Off by default, when default-pool resources simply
// survive a Reset; ResetAdapter switches it off again.
void SetStrictReset(bool strict);

// The last frame presented by any device: width, height and RGBA bytes, top row first.
// Capturing costs a read-back per Present, so it is off until switched on.
void CapturePresentedFrames(bool capture);
bool GetPresentedFrame(int* width, int* height, std::vector<uint8_t>* rgba);

// A device draws straight into its window when it can, and what a window showed cannot be read
// back once it was swapped. While frames are kept, the device draws into its back buffer and
// presents from there (one copy a frame), so that ReadPresentedFrame can read the last one.
void KeepPresentedFrames(IDirect3DDevice9* device, bool keep);

// What the device presented last, read back now: its back buffer keeps that frame until the next
// Clear, scene or Reset. False when frames are not kept, the device has presented nothing since
// then, or its window is gone. Costs one read-back, and nothing while it is not called.
bool ReadPresentedFrame(IDirect3DDevice9* device, int* width, int* height, std::vector<uint8_t>* rgba);

// The flags of the last Lock of any vertex or index buffer (0 before the first), so that tests
// see how the engine locks: discard, no-overwrite, read-only.
DWORD LastBufferLockFlags();

// Bytes of default-pool memory held by live devices and resources (what videoMemoryBytes limits).
uint64_t VideoMemoryInUse();

// Faults of a long run, for soaking a whole program. Every `frames`-th Present fails with
// D3DERR_DEVICELOST and loses every device as LoseDevice(true) does (as a switch away from a
// full-screen program would); 0 switches it off.
void LoseDeviceEvery(uint32_t frames);
// Once a frame has been presented (so that a program can start), every `count`-th creation of a
// vertex buffer, index buffer or texture fails with D3DERR_OUTOFVIDEOMEMORY; 0 switches it off.
void RefuseVideoMemoryEvery(uint32_t count);
// What the long-run faults did so far in this process. A reset survived is a frame presented
// after a loss that LoseDeviceEvery caused.
struct SLongRunCounts {
  uint64_t presents = 0;  // frames presented
  uint64_t losses = 0;
  uint64_t resetsSurvived = 0;
  uint64_t refusals = 0;
};
SLongRunCounts LongRunCounts();
// A program started with these environment variables runs with the long-run faults, and prints
// the counts on standard error when it ends (ResetAdapter goes back to these settings):
//   VELA_D3D9_LOSE_EVERY=N     LoseDeviceEvery(N)
//   VELA_D3D9_REFUSE_EVERY=N   RefuseVideoMemoryEvery(N)
//   VELA_D3D9_STRICT_RESET=1   SetStrictReset(true)

// What the cache of linked programs did so far in this process: programs linked from their
// sources, loaded from the driver's binaries kept in $XDG_CACHE_HOME/vela/programs (else
// ~/.cache/vela/programs), entries refused (damaged, or the driver no longer takes them; they are
// removed and written again) and entries stored.
struct SProgramCacheStats {
  unsigned linked = 0;
  unsigned loaded = 0;
  unsigned rejected = 0;
  unsigned stored = 0;
};
SProgramCacheStats ProgramCacheStats();
void ResetProgramCacheStats();

// GL contexts made so far in this process. The context that read the adapter's description is
// kept for the next one asked for (the first device's), which then makes none.
unsigned GLContextsMade();

} // namespace d3d9sim
