// IDirect3D9 and the description of the simulated adapter.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

#include "d3d9_internal.h"
#include "d3d9sim.h"
#include "device.h"
#include "gl_context.h"

namespace {

// ---- the adapter description -----------------------------------------------------------------

uint64_t Fnv1a64(const std::string& text) {
  // Folds each byte of the text into the 64-bit FNV-1a hash: XOR the byte in, then multiply by the
  // FNV prime, starting from the FNV offset basis.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The caps start zeroed, so every field not set below stays 0. maxTextureSize also bounds the
// aspect ratio, so any width and height up to the limit may be combined.
D3DCAPS9 MakeCaps(DWORD maxTextureSize) {
  D3DCAPS9 caps = {};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.AdapterOrdinal = 0;
  caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP;
  caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST;
  // GL textures have no power-of-two or square rule.
  caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
  caps.MaxTextureWidth = maxTextureSize;
  caps.MaxTextureHeight = maxTextureSize;
  caps.MaxTextureAspectRatio = maxTextureSize;
  // Draws compare their primitive count against this value through CapsOf and refuse larger runs.
  caps.MaxPrimitiveCount = 0xFFFFF;
  caps.MaxVertexIndex = 0xFFFFFF;
  caps.MaxStreams = 16;
  caps.MaxStreamStride = 255;
  // REF caps are a copy of these, so both device types report the same shader versions.
  caps.VertexShaderVersion = D3DVS_VERSION(2, 0);  // the shader code taken is 2.0
  caps.MaxVertexShaderConst = 256;
  caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
  caps.NumSimultaneousRTs = 1;
  return caps;
}

// Fills the mode list and the desktop mode from SDL display 0, falling back step by step so that
// both are always filled.
void AddModes(d3d9sim::SAdapterDescription* adapter) {
  std::vector<std::tuple<UINT, UINT, UINT>> sizes;  // width, height, refresh
  D3DDISPLAYMODE desktop = {0, 0, 0, D3DFMT_X8R8G8B8};
  // Short-circuits when video is already up; otherwise it starts video and events itself. If that
  // fails, nothing is read from SDL and the fallbacks below take over.
  const bool video = SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  if (video) {
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode;
      // Headless drivers report a 0x0 placeholder mode; it is no mode at all.
      if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
      // A refresh rate of 0 or less means SDL does not know it; 60 is reported instead.
      sizes.emplace_back(UINT(mode.w), UINT(mode.h), mode.refresh_rate > 0 ? UINT(mode.refresh_rate) : 60u);
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
      desktop = {UINT(mode.w), UINT(mode.h), mode.refresh_rate > 0 ? UINT(mode.refresh_rate) : 60u, D3DFMT_X8R8G8B8};
  }
  // When there is no desktop mode, the first mode SDL listed is used (the list is still unsorted
  // here), or 1024x768 at 60 Hz when SDL listed none.
  if (desktop.Width == 0) {
    if (sizes.empty()) desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    else desktop = {std::get<0>(sizes[0]), std::get<1>(sizes[0]), std::get<2>(sizes[0]), D3DFMT_X8R8G8B8};
  }
  // This keeps the list from ever being empty: at least the desktop size appears.
  if (sizes.empty()) sizes.emplace_back(desktop.Width, desktop.Height, desktop.RefreshRate);
  // Ascending like a real adapter's list, each size once.
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());

  // Display modes are listed under X formats only; X1R5G5B5 stays empty as on most adapters,
  // while R5G6B5 is offered because it renders into the FBO just as well.
  for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
    for (const auto& size : sizes)
      adapter->modes.push_back({std::get<0>(size), std::get<1>(size), std::get<2>(size), format});
  // The desktop format is always X8R8G8B8, which the windowed checks in CheckDeviceType compare
  // against.
  adapter->desktopMode = desktop;
}

d3d9sim::SAdapterDescription BuildDefaultAdapter() {
  d3d9sim::SAdapterDescription adapter;
  AddModes(&adapter);

  d3d9gl::SGLInfo gl;
  std::string vendor;
  DWORD maxTextureSize;
  // On success ProbeGL may keep its context and hidden window for the first device to adopt.
  if (d3d9gl::ProbeGL(&gl)) {
    adapter.description = gl.renderer;
    adapter.driver = "vela-gl " + gl.version;
    vendor = gl.vendor;
    // Clamped to at least 1, so the caps never advertise a zero texture size.
    maxTextureSize = DWORD(std::max(gl.maxTextureSize, 1));
    // These are the depth formats for which a 1x1 FBO could be completed during the probe.
    adapter.depthFormats = gl.depthFormats;
  } else {
    // Without GL no device can be created, but the adapter still answers its questions (and
    // offers no depth format, so no mode passes the engine's checks).
    adapter.description = "Vela software adapter";
    adapter.driver = "vela-gl (no OpenGL)";
    vendor = "vela";
    maxTextureSize = 2048;
  }
  // Bytes 0 to 7 hold the vendor hash and bytes 8 to 15 the renderer hash, each lowest byte first.
  // Byte i is (hash >> 8*i) & 0xFF, so identifier[0] is the hash's lowest byte.
  const uint64_t vendorHash = Fnv1a64(vendor);
  const uint64_t rendererHash = Fnv1a64(adapter.description);
  for (int i = 0; i < 8; ++i) {
    adapter.identifier[i] = uint8_t(vendorHash >> (8 * i));
    adapter.identifier[8 + i] = uint8_t(rendererHash >> (8 * i));
  }

  // The REF caps differ from HAL only in device type and in lacking hardware transform and
  // lighting.
  adapter.halCaps = MakeCaps(maxTextureSize);
  adapter.refCaps = adapter.halCaps;
  adapter.refCaps.DeviceType = D3DDEVTYPE_REF;
  adapter.refCaps.DevCaps &= ~DWORD(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  // CheckDeviceTypeAvailable accepts D3DDEVTYPE_REF only while this is true; an override may turn
  // it off.
  adapter.referenceAvailable = true;

  // CheckDeviceType tests back buffers against this list, and CheckDeviceFormat tests textures
  // against the next one.
  adapter.backBufferFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5};
  adapter.textureFormats = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8,
                            D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_L8, D3DFMT_A8};
  return adapter;
}

// The override, when present, shadows the default. The default is built at most once and kept even
// while an override is set.
struct SAdapterState {
  std::unique_ptr<d3d9sim::SAdapterDescription> pDefault;  // built on first use
  std::unique_ptr<d3d9sim::SAdapterDescription> pOverride;
};

// A function-local static is constructed on first call, so no adapter state exists before the
// first query.
SAdapterState& AdapterState() {
  static SAdapterState state;
  return state;
}

const d3d9sim::SAdapterDescription& DefaultDescription() {
  SAdapterState& state = AdapterState();
  // Building probes SDL and GL, so it happens on the first query that needs the default, not at
  // load.
  if (!state.pDefault) state.pDefault.reset(new d3d9sim::SAdapterDescription(BuildDefaultAdapter()));
  return *state.pDefault;
}

// Copies at most size - 1 characters and always terminates, so size must be at least 1. For
// example, size 4 with "abcdef" gives "abc".
void CopyString(char* destination, size_t size, const std::string& text) {
  const size_t length = std::min(size - 1, text.size());
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

// ---- IDirect3D9 ------------------------------------------------------------------------------

class CDirect3D9 final : public IDirect3D9 {
public:
  // The count starts at 1 for the caller of Direct3DCreate9.
  ULONG AddRef() override { return ++m_iRefCount; }

  ULONG Release() override {
    // The result is taken before the delete, because no member can be read afterwards.
    const ULONG left = --m_iRefCount;
    if (left == 0) delete this;
    return left;
  }

  // Only adapter 0 exists; every method below rejects any other ordinal.
  UINT GetAdapterCount() override { return 1; }

  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override {
    if (adapter != 0 || !identifier) return D3DERR_INVALIDCALL;
    HRESULT fault;
    // An injected fault returns before the output is touched, so the identifier keeps whatever it
    // held.
    if (d3d9impl::TakeFault(d3d9sim::ECall::kGetAdapterIdentifier, &fault)) return fault;
    const d3d9sim::SAdapterDescription& description = d3d9impl::Adapter();
    *identifier = D3DADAPTER_IDENTIFIER9{};
    CopyString(identifier->Driver, sizeof(identifier->Driver), description.driver);
    CopyString(identifier->Description, sizeof(identifier->Description), description.description);
    CopyString(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY1");
    // Guarantees the 16 identifier bytes fill the GUID exactly, with no read past the array.
    static_assert(sizeof(GUID) == sizeof(description.identifier), "the identifier fills the GUID");
    std::memcpy(&identifier->DeviceIdentifier, description.identifier, sizeof(GUID));
    // PCI-style ids derived from the identifier: the vendor half and the renderer half.
    identifier->VendorId = DWORD(description.identifier[0] | (description.identifier[1] << 8));
    identifier->DeviceId = DWORD(description.identifier[8] | (description.identifier[9] << 8));
    return D3D_OK;
  }

  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    return adapter == 0 ? d3d9impl::ModeCount(format) : 0;
  }

  // The index counts only modes of the asked format, in list order. Modes are stored as all
  // X8R8G8B8 sizes, then all R5G6B5 sizes, so index 0 is always the smallest size of that format.
  // An index past the end gives D3DERR_INVALIDCALL.
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override {
    if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
    UINT index = 0;
    for (const D3DDISPLAYMODE& m : d3d9impl::Adapter().modes) {
      if (m.Format != format) continue;
      if (index++ == mode) {
        *displayMode = m;
        return D3D_OK;
      }
    }
    return D3DERR_INVALIDCALL;
  }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override {
    if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
    *displayMode = d3d9impl::Adapter().desktopMode;
    return D3D_OK;
  }

  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          BOOL windowed) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    const HRESULT available = d3d9impl::CheckDeviceTypeAvailable(type);
    if (available != D3D_OK) return available;
    const d3d9sim::SAdapterDescription& description = d3d9impl::Adapter();
    // Windowed, the display format must be the desktop's, and D3DFMT_UNKNOWN is accepted for the
    // back buffer. Full screen, the display format needs at least one mode, so X1R5G5B5 fails.
    if (windowed) {
      if (displayFormat != description.desktopMode.Format) return D3DERR_NOTAVAILABLE;
      if (backBufferFormat == D3DFMT_UNKNOWN) return D3D_OK;  // windowed: "the display's format"
    } else if (d3d9impl::ModeCount(displayFormat) == 0) {
      return D3DERR_NOTAVAILABLE;
    }
    return d3d9impl::Contains(description.backBufferFormats, backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    const HRESULT available = d3d9impl::CheckDeviceTypeAvailable(type);
    if (available != D3D_OK) return available;
    const d3d9sim::SAdapterDescription& description = d3d9impl::Adapter();
    // The adapter format passes if it is the desktop format or lists any mode.
    if (adapterFormat != description.desktopMode.Format && d3d9impl::ModeCount(adapterFormat) == 0)
      return D3DERR_NOTAVAILABLE;
    // Usage must be exactly D3DUSAGE_DEPTHSTENCIL; combined bits fall through to the final
    // refusal.
    if (usage == D3DUSAGE_DEPTHSTENCIL && resourceType == D3DRTYPE_SURFACE)
      return d3d9impl::Contains(description.depthFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    const DWORD textureUsages = D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
    // A texture passes with no usage or only DYNAMIC and AUTOGENMIPMAP. Any other bit, such as
    // D3DUSAGE_RENDERTARGET, leaves the mask nonzero and ends in D3DERR_NOTAVAILABLE.
    if (resourceType == D3DRTYPE_TEXTURE && (usage & ~textureUsages) == 0)
      return d3d9impl::Contains(description.textureFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT,
                                 D3DFORMAT depthStencilFormat) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    const HRESULT available = d3d9impl::CheckDeviceTypeAvailable(type);
    if (available != D3D_OK) return available;
    // The display and back buffer formats are ignored; any listed depth format matches any pair.
    return d3d9impl::Contains(d3d9impl::Adapter().depthFormats, depthStencilFormat) ? D3D_OK
                                                                                     : D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    HRESULT fault;
    // The fault check comes before the device-type check, so an injected fault wins even for an
    // unavailable type.
    if (d3d9impl::TakeFault(d3d9sim::ECall::kGetDeviceCaps, &fault)) return fault;
    const HRESULT available = d3d9impl::CheckDeviceTypeAvailable(type);
    if (available != D3D_OK) return available;
    *caps = d3d9impl::CapsOf(type);
    return D3D_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDevice) override {
    if (!returnedDevice) return D3DERR_INVALIDCALL;
    *returnedDevice = nullptr;
    if (adapter != 0 || !presentationParameters) return D3DERR_INVALIDCALL;
    return d3d9impl::CDevice::Create(this, type, focusWindow, behaviorFlags, presentationParameters,
                                     returnedDevice);
  }

private:
  ULONG m_iRefCount = 1;
};

} // namespace

// ---- internal access ---------------------------------------------------------------------------

const d3d9sim::SAdapterDescription& d3d9impl::Adapter() {
  SAdapterState& state = AdapterState();
  // Every query goes through here, so SetAdapter and ResetAdapter take effect on the next call.
  return state.pOverride ? *state.pOverride : DefaultDescription();
}

HRESULT d3d9impl::CheckDeviceTypeAvailable(D3DDEVTYPE type) {
  if (type == D3DDEVTYPE_HAL) return D3D_OK;
  // HAL is always available; REF depends on the current description.
  if (type == D3DDEVTYPE_REF && Adapter().referenceAvailable) return D3D_OK;
  return D3DERR_NOTAVAILABLE;
}

D3DCAPS9 d3d9impl::CapsOf(D3DDEVTYPE type) {
  // DeviceType and AdapterOrdinal are stamped after copying, so an override's caps cannot report
  // another type or ordinal. Any type other than REF copies the HAL caps.
  D3DCAPS9 caps = type == D3DDEVTYPE_REF ? Adapter().refCaps : Adapter().halCaps;
  caps.DeviceType = type;
  caps.AdapterOrdinal = 0;
  return caps;
}

UINT d3d9impl::ModeCount(D3DFORMAT format) {
  UINT count = 0;
  // This is a linear count over all modes, matching the order EnumAdapterModes walks.
  for (const D3DDISPLAYMODE& mode : Adapter().modes)
    if (mode.Format == format) ++count;
  return count;
}

// ---- the control API -------------------------------------------------------------------------

d3d9sim::SAdapterDescription d3d9sim::DefaultAdapter() {
  // Returns a copy of the built default even while an override is set, building it first if
  // needed.
  return DefaultDescription();
}

void d3d9sim::SetAdapter(const SAdapterDescription& adapter) {
  // The description is copied, so the caller's object may change or go away afterwards.
  AdapterState().pOverride.reset(new SAdapterDescription(adapter));
}

void d3d9sim::ResetAdapter() {
  // Dropping the override makes queries return to the default. The simulation state is cleared
  // along with it.
  AdapterState().pOverride.reset();
  d3d9impl::ClearSimulationState();
}

// ---- entry point -------------------------------------------------------------------------------

IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
  // Only the debug-info flag may differ from D3D_SDK_VERSION; any other mismatch returns null.
  // Each call creates a separate object with a count of 1.
  if ((sdkVersion & ~D3D_DEBUG_INFO_FLAG) != D3D_SDK_VERSION) return nullptr;
  return new CDirect3D9;
}
