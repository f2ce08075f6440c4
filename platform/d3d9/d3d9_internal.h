// State shared by the object families of the Direct3D 9 stand-in: the adapter in force, injected
// faults, device loss, frame capture, video-memory accounting and format facts.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d9.h"
#include "d3d9sim.h"

// Results are compared with D3D_OK rather than tested with FAILED, so that nothing here depends
// on the width of HRESULT (the D3DERR_ codes are negative only when it is 32 bits wide).

namespace d3d9impl {

// ---- adapter (direct3d.cpp) ----------------------------------------------------------------

// The description in force: the default one until d3d9sim::SetAdapter replaces it.
const d3d9sim::SAdapterDescription& Adapter();
// D3D_OK for HAL, and for REF while the reference rasteriser is offered; else D3DERR_NOTAVAILABLE.
HRESULT CheckDeviceTypeAvailable(D3DDEVTYPE type);
// The caps of a device type (DeviceType and AdapterOrdinal filled in); the type must be available.
D3DCAPS9 CapsOf(D3DDEVTYPE type);
// Number of full-screen modes enumerated under a display format.
UINT ModeCount(D3DFORMAT format);

// ---- simulation state (sim_state.cpp) ------------------------------------------------------

// True when a fault was injected for this kind of call; the fault is used up and `code` set.
bool TakeFault(d3d9sim::ECall call, HRESULT* code);

// Device loss works by epochs so that no registry of devices is needed: every LoseDevice starts
// a new epoch, and a device is lost while a loss epoch exists that is later than the one it was
// created or last reset in (and ResetAdapter has not forgiven it).
uint64_t CurrentLossEpoch();
bool LostSince(uint64_t epoch);
bool LossResettable();

bool StrictReset();
bool CapturingFrames();
void StorePresentedFrame(int width, int height, std::vector<uint8_t>&& rgba);

// Default-pool memory of every device and resource together, checked against the adapter's
// videoMemoryBytes (0 = unlimited). Reserve before creating, free exactly what was reserved.
HRESULT ReserveVideoMemory(uint64_t bytes);  // D3D_OK or D3DERR_OUTOFVIDEOMEMORY
void FreeVideoMemory(uint64_t bytes);
// Replaces a reservation by one of another size; on failure the old one is kept.
HRESULT ResizeVideoMemory(uint64_t oldBytes, uint64_t newBytes);

// Drops pending faults, device loss and the captured frame (ResetAdapter).
void ClearSimulationState();

// ---- formats -------------------------------------------------------------------------------

inline UINT BitsPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8:
    case D3DFMT_A2B10G10R10: case D3DFMT_D32: case D3DFMT_D24S8: case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: case D3DFMT_D32F_LOCKABLE: case D3DFMT_D24FS8: case D3DFMT_INDEX32:
      return 32;
    case D3DFMT_R8G8B8:
      return 24;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: case D3DFMT_A8R3G3B2: case D3DFMT_A8L8: case D3DFMT_A8P8:
    case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1: case D3DFMT_INDEX16:
      return 16;
    case D3DFMT_R3G3B2: case D3DFMT_A8: case D3DFMT_P8: case D3DFMT_L8:
      return 8;
    default:
      return 0;
  }
}

inline bool HasStencil(D3DFORMAT format) {
  return format == D3DFMT_D24S8 || format == D3DFMT_D15S1 || format == D3DFMT_D24X4S4 ||
         format == D3DFMT_D24FS8;
}

// Colour formats without real alpha (none, or padding bits): what is presented of them is opaque.
inline bool IsOpaqueFormat(D3DFORMAT format) {
  return format == D3DFMT_X8R8G8B8 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_R5G6B5 ||
         format == D3DFMT_X8B8G8R8 || format == D3DFMT_X4R4G4B4 || format == D3DFMT_R8G8B8;
}

// The display format a back-buffer format is shown in (alpha formats show as their X twin).
inline D3DFORMAT DisplayFormatOf(D3DFORMAT backBuffer) {
  switch (backBuffer) {
    case D3DFMT_A8R8G8B8: return D3DFMT_X8R8G8B8;
    case D3DFMT_A1R5G5B5: return D3DFMT_X1R5G5B5;
    default: return backBuffer;
  }
}

// Levels of a full mip chain down to 1 x 1.
inline UINT MipChainLength(UINT width, UINT height) {
  UINT levels = 1;
  for (UINT size = width > height ? width : height; size > 1; size >>= 1) ++levels;
  return levels;
}

inline bool Contains(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
  for (D3DFORMAT f : formats)
    if (f == format) return true;
  return false;
}

} // namespace d3d9impl
