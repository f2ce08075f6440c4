/*
 * Drives a Direct3D 9 device. The constructor creates the Direct3D object and catalogues the
 * default adapter's display modes through the base profile store. StartDevice creates a device for
 * a window, windowed or full screen; ResetDevice changes the mode or recovers a lost device;
 * StopDevice releases it. Start and reset both fill the present parameters from a mode profile,
 * probing candidate depth formats, then apply the dither and sampler states. A busy flag blocks
 * nested starts and rendering while either runs, and a lost device found at present time makes the
 * next StartRender reset first.
 */
#include "CRenderDeviceDX.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CBufferManagerDX.h"
#include "CMeshManagerDX.h"
#include "CRenderManagerDX.h"
#include "CTextureManagerDX.h"
#include "Common.h"
#include "D3DFormats.h"
#include "Log.h"

namespace nox {

// Holds the result of the latest Direct3D call made through any Keep, including the one in the
// index buffer file.
HRESULT gLastD3DResult = D3D_OK;

namespace {

// True only while a device start or reset runs; window messages handled meanwhile must not
// start another.
bool gDeviceBusy = false;

// The mip filter of every device start and reset. Trilinear by default; VELA_TEXTURE_FILTER=bilinear
// samples the nearest mip level only, which costs a software rasteriser about a third less per
// textured pixel and looks sharper in the distance, with steps where the levels meet.
D3DTEXTUREFILTERTYPE MipFilterWanted() {
  // An unset variable or any other value keeps trilinear filtering.
  const char* pValue = std::getenv("VELA_TEXTURE_FILTER");
  return pValue && std::strcmp(pValue, "bilinear") == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
}

// Clears the flag on every way out of a start or reset, including early returns and exceptions
// raised by the guard macros.
class CBusyScope {
public:
  CBusyScope() { gDeviceBusy = true; }
  ~CBusyScope() { gDeviceBusy = false; }
};

// Depth and stencil bits of a depth-buffer format; -1 for both when it is none.
void DepthStencilBits(D3DFORMAT format, int32_t* pDepth, int32_t* pStencil) {
  // Formats with 24 depth bits are reported as 32 here, so D24S8 gives 32 depth and 8 stencil
  // bits; the stencil count later decides whether clears touch the stencil.
  switch (format) {
    case D3DFMT_D16_LOCKABLE: *pDepth = 16; *pStencil = 0; return;
    case D3DFMT_D15S1: *pDepth = 16; *pStencil = 1; return;
    case D3DFMT_D16: *pDepth = 16; *pStencil = 0; return;
    case D3DFMT_D32: *pDepth = 32; *pStencil = 0; return;
    case D3DFMT_D24S8: *pDepth = 32; *pStencil = 8; return;
    case D3DFMT_D24X8: *pDepth = 32; *pStencil = 0; return;
    case D3DFMT_D24X4S4: *pDepth = 32; *pStencil = 4; return;
    case D3DFMT_D32F_LOCKABLE: *pDepth = 32; *pStencil = 0; return;
    case D3DFMT_D24FS8: *pDepth = 32; *pStencil = 8; return;
    default: *pDepth = -1; *pStencil = -1; return;
  }
}

HRESULT Keep(HRESULT hResult) {
  gLastD3DResult = hResult;
  return hResult;
}

// A full-screen window must be top-level: no parent, or the desktop itself.
bool HasForeignParent(HWND hWindow) {
  HWND hParent = GetParent(hWindow);
  return hParent && hParent != GetDesktopWindow();
}

} // namespace

CRenderDeviceDX::CRenderDeviceDX(const std::string& sProfilePath)
    : CRenderDevice(sProfilePath), m_bResetPending(false), m_hWindow(nullptr), m_bWindowed(true),
      m_iModeIndex(0), m_iWantedCaps(0), m_iBackBufferCount(0), m_WindowRect{0, 0, 0, 0},
      m_ClientRect{0, 0, 0, 0}, m_bWasWindowed(true), m_pD3D(nullptr), m_pDevice(nullptr),
      m_D3DDeviceType(D3DDEVTYPE_HAL), m_DeviceCaps{}, m_iBehaviourFlags(D3DCREATE_HARDWARE_VERTEXPROCESSING),
      m_Viewport{0, 0, 0, 0, 0.0f, 0.0f}, m_iBackBufferWidth(0), m_iBackBufferHeight(0),
      m_iBackBufferFormat(kFormatUnknown), m_iDepthBits(0), m_iStencilBits(0) {
  NOX_GUARD
  m_pD3D = Direct3DCreate9(D3D_SDK_VERSION | D3D_DEBUG_INFO_FLAG);
  if (!m_pD3D) NOX_RAISE("Direct3D initialisation failure - DirectX 9.0c or higher must be installed");
  // A throwing constructor never runs the destructor, so the Direct3D object is released here
  // before the exception goes on.
  try {
    ProfileSystem();
  } catch (...) {
    m_pD3D->Release();
    m_pD3D = nullptr;
    throw;
  }
  NOX_GUARD_END("nox::CRenderDeviceDX::CRenderDeviceDX")
}

CRenderDeviceDX::~CRenderDeviceDX() noexcept(false) {
  NOX_GUARD
  Stop();
  // The Direct3D object must hold no reference beyond this one when it is released.
  if (m_pD3D) {
    if (m_pD3D->Release() != 0) NOX_RAISE("Direct3D object has reference upon destruction");
    m_pD3D = nullptr;
  }
  NOX_GUARD_END("nox::CRenderDeviceDX::~CRenderDeviceDX")
}

bool CRenderDeviceDX::IsDeviceBusy() {
  return gDeviceBusy;
}

float CRenderDeviceDX::GetBackBufferRatio() {
  // The ratio is height over width: a 640x480 back buffer gives 0.75.
  return float(m_iBackBufferHeight) / float(m_iBackBufferWidth);
}

// ---- conversions ---------------------------------------------------------------------------

D3DDEVTYPE CRenderDeviceDX::DeviceTypeToD3D(int32_t iType) {
  // Only hardware and reference devices map to Direct3D; the software type and unknown values
  // raise.
  NOX_GUARD
  switch (iType) {
    case kHardwareDevice: return D3DDEVTYPE_HAL;
    case kReferenceDevice: return D3DDEVTYPE_REF;
    case kSoftwareDevice: NOX_RAISE("Software device type unimplemented");
    default: NOX_RAISE("Invalid device type");
  }
  NOX_GUARD_END("nox::CRenderDeviceDX::DeviceTypeToD3D")
}

int32_t CRenderDeviceDX::DeviceTypeFromD3D(D3DDEVTYPE type) {
  NOX_GUARD
  switch (type) {
    case D3DDEVTYPE_HAL: return kHardwareDevice;
    case D3DDEVTYPE_REF: return kReferenceDevice;
    case D3DDEVTYPE_SW: NOX_RAISE("Software device type unimplemented");
    default: NOX_RAISE("Invalid device type");
  }
  NOX_GUARD_END("nox::CRenderDeviceDX::DeviceTypeFromD3D")
}

// ---- adapter and catalogue -----------------------------------------------------------------

int32_t CRenderDeviceDX::GetHardwareID(SHardwareID* pHardwareID) {
  NOX_GUARD
  if (!pHardwareID) NOX_RAISE("No hardware ID structure provided");
  D3DADAPTER_IDENTIFIER9 identifier;
  if (FAILED(Keep(m_pD3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier))))
    NOX_RAISE("Error getting adapter identifier");
  static_assert(sizeof(identifier.DeviceIdentifier) == 16, "the identifier is 16 bytes");
  // The adapter's 16-byte device GUID is copied as raw bytes; the description and driver strings
  // are copied as they stand.
  std::memcpy(pHardwareID->identifier, &identifier.DeviceIdentifier, 16);
  pHardwareID->size = 16;
  pHardwareID->description = identifier.Description;
  pHardwareID->driver = identifier.Driver;
  return 0;
  NOX_GUARD_END("nox::CRenderDeviceDX::GetHardwareID")
}

void CRenderDeviceDX::BuildSystemProfile() {
  NOX_GUARD
  for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8})
    ProfileFormat(format);
  NOX_GUARD_END("nox::CRenderDeviceDX::BuildSystemProfile")
}

void CRenderDeviceDX::ProfileFormat(D3DFORMAT format) {
  NOX_GUARD
  const UINT iCount = m_pD3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
  for (UINT i = 0; i < iCount; ++i) {
    D3DDISPLAYMODE mode;
    // A mode index reported as not available is skipped; any other enumeration failure raises.
    // Each mode is offered once per device type.
    const HRESULT hResult = Keep(m_pD3D->EnumAdapterModes(D3DADAPTER_DEFAULT, format, i, &mode));
    if (hResult == D3DERR_NOTAVAILABLE) continue;
    if (FAILED(hResult)) NOX_RAISE("Error enumerating adapter mode");
    // A mode that is not supported is simply not catalogued.
    CreateModeProfile(D3DDEVTYPE_HAL, mode);
    CreateModeProfile(D3DDEVTYPE_REF, mode);
  }
  NOX_GUARD_END("nox::CRenderDeviceDX::ProfileFormat")
}

int32_t CRenderDeviceDX::MakeModeProfile(D3DDEVTYPE type, const D3DDISPLAYMODE& mode, int32_t iDeviceType,
                                         bool bWindowed, SDisplayModeProfile* pProfile) {
  // Returns 18 for a format with no engine equivalent, 16 when the device type rejects the format
  // or has no matching depth buffer, and 25 when the caps cannot be read. Only the mode's own
  // refresh rate is stored here.
  SDisplayModeProfile profile = {};
  profile.deviceType = iDeviceType;
  profile.width = mode.Width;
  profile.height = mode.Height;
  profile.format = SurfaceFormatFromD3D(mode.Format);
  if (profile.format == kFormatUnknown) return 18;
  if (!CheckModeSupport(type, mode.Format, bWindowed)) return 16;
  const EDeviceCaps iCaps = GetModeCaps(type, mode.Format);
  if (iCaps == -1) return 25;
  profile.caps = iCaps;
  profile.refreshCount = 1;
  profile.refreshRates[0] = int32_t(mode.RefreshRate);
  // 32-bit textures with alpha are never tested, so that bit is never set.
  for (ESurfaceFormat iFormat : {kFormatR5G6B5, kFormatX1R5G5B5, kFormatA1R5G5B5, kFormatR8G8B8, kFormatX8R8G8B8})
    if (CheckTextureSupport(SurfaceFormatToD3D(iFormat), type, mode.Format)) profile.textureFormats |= iFormat;
  *pProfile = profile;
  return 0;
}

int32_t CRenderDeviceDX::CreateModeProfile(D3DDEVTYPE type, const D3DDISPLAYMODE& mode) {
  NOX_GUARD
  SDisplayModeProfile key = {};
  key.deviceType = DeviceTypeFromD3D(type);
  key.width = mode.Width;
  key.height = mode.Height;
  key.format = SurfaceFormatFromD3D(mode.Format);
  if (key.format == kFormatUnknown) return 18;
  // Modes that differ only in refresh rate share one profile per device type. A second 1024x768
  // X8R8G8B8 hardware mode at 75 Hz adds 75 to the existing entry.
  if (FindDisplayModeProfile(&key)) {
    AddRefreshRate(&key, int32_t(mode.RefreshRate));
    return 0;
  }
  SDisplayModeProfile profile;
  // Catalogued modes are checked as full-screen, with windowed set to false.
  const int32_t iResult = MakeModeProfile(type, mode, key.deviceType, false, &profile);
  if (iResult != 0) return iResult;
  AddDisplayModeProfile(&profile);
  gLog << "Added " << (type == D3DDEVTYPE_HAL ? "hardware " : "reference ") << "mode: " << mode.Width << "x"
       << mode.Height << "x" << (ColourDepth(profile.format) == 16 ? "16\n" : "32\n");
  return 0;
  NOX_GUARD_END("nox::CRenderDeviceDX::CreateModeProfile")
}

bool CRenderDeviceDX::CheckModeSupport(D3DDEVTYPE type, D3DFORMAT format, bool bWindowed) {
  NOX_GUARD
  if (FAILED(Keep(m_pD3D->CheckDeviceType(D3DADAPTER_DEFAULT, type, format, format, bWindowed ? TRUE : FALSE))))
    return false;
  // A mode counts as supported only if some depth buffer matches its back buffer format.
  return GetMatchingDepthBuffer(type, format) != D3DFMT_UNKNOWN;
  NOX_GUARD_END("nox::CRenderDeviceDX::CheckModeSupport")
}

D3DFORMAT CRenderDeviceDX::GetMatchingDepthBuffer(D3DDEVTYPE type, D3DFORMAT backBufferFormat,
                                                  const D3DFORMAT* pCandidates) {
  NOX_GUARD
  static const D3DFORMAT k16BitCandidates[] = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D32, D3DFMT_D24S8,
                                               D3DFMT_D24X4S4, D3DFMT_D24X8, D3DFMT_UNKNOWN};
  static const D3DFORMAT kOtherCandidates[] = {D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D24X8,
                                               D3DFMT_D16, D3DFMT_D15S1, D3DFMT_UNKNOWN};
  if (!pCandidates)
    pCandidates = ColourDepth(SurfaceFormatFromD3D(backBufferFormat)) == 16 ? k16BitCandidates : kOtherCandidates;
  for (const D3DFORMAT* pCandidate = pCandidates; *pCandidate != D3DFMT_UNKNOWN; ++pCandidate) {
    if (FAILED(Keep(m_pD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, type, backBufferFormat, D3DUSAGE_DEPTHSTENCIL,
                                              D3DRTYPE_SURFACE, *pCandidate))))
      continue;
    if (SUCCEEDED(Keep(m_pD3D->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, type, backBufferFormat,
                                                      backBufferFormat, *pCandidate))))
      return *pCandidate;
  }
  return D3DFMT_UNKNOWN;
  NOX_GUARD_END("nox::CRenderDeviceDX::GetMatchingDepthBuffer")
}

// Caps here depend only on the device type: vsync if a one-frame presentation interval is offered,
// dither if the rasteriser can dither.
EDeviceCaps CRenderDeviceDX::GetModeCaps(D3DDEVTYPE type, D3DFORMAT) {
  NOX_GUARD
  D3DCAPS9 caps;
  // -1 signals that the caps could not be read; MakeModeProfile turns it into 25.
  if (FAILED(Keep(m_pD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, type, &caps)))) return -1;
  EDeviceCaps iCaps = 0;
  if (caps.PresentationIntervals & D3DPRESENT_INTERVAL_ONE) iCaps |= kCapVSync;
  if (caps.RasterCaps & D3DPRASTERCAPS_DITHER) iCaps |= kCapDither;
  return iCaps;
  NOX_GUARD_END("nox::CRenderDeviceDX::GetModeCaps")
}

bool CRenderDeviceDX::CheckTextureSupport(D3DFORMAT textureFormat, D3DDEVTYPE type, D3DFORMAT adapterFormat) {
  NOX_GUARD
  return SUCCEEDED(Keep(m_pD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, type, adapterFormat, 0, D3DRTYPE_TEXTURE,
                                                  textureFormat)));
  NOX_GUARD_END("nox::CRenderDeviceDX::CheckTextureSupport")
}

int32_t CRenderDeviceDX::GetDesktopProfile(EDeviceType iType, SDisplayModeProfile* pProfile) {
  NOX_GUARD
  if (!pProfile) NOX_RAISE("No profile structure provided");
  D3DDISPLAYMODE mode;
  if (FAILED(Keep(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))) NOX_RAISE("Error querying display mode");
  return MakeModeProfile(DeviceTypeToD3D(iType), mode, iType, true, pProfile);
  NOX_GUARD_END("nox::CRenderDeviceDX::GetDesktopProfile")
}

// ---- start, reset, stop --------------------------------------------------------------------

void CRenderDeviceDX::ReadWindowRectangles() {
  GetClientRect(m_hWindow, &m_ClientRect);
  GetWindowRect(m_hWindow, &m_WindowRect);
  bool bMove = false;
  // A device needs a back buffer of at least one pixel each way.
  if (m_ClientRect.right - m_ClientRect.left == 0) {
    ++m_ClientRect.right;
    ++m_WindowRect.right;
    bMove = true;
  }
  if (m_ClientRect.bottom - m_ClientRect.top == 0) {
    ++m_ClientRect.bottom;
    ++m_WindowRect.bottom;
    bMove = true;
  }
  // The window grows by the same pixel so its client area becomes 1 wide or high; FALSE skips the
  // repaint.
  if (bMove)
    MoveWindow(m_hWindow, m_WindowRect.left, m_WindowRect.top, m_WindowRect.right - m_WindowRect.left,
               m_WindowRect.bottom - m_WindowRect.top, FALSE);
}

int32_t CRenderDeviceDX::FillPresentParameters(const SDisplayModeProfile& profile, D3DPRESENT_PARAMETERS* pParameters) {
  D3DPRESENT_PARAMETERS& parameters = *pParameters;
  parameters = D3DPRESENT_PARAMETERS{};
  parameters.hDeviceWindow = m_hWindow;
  parameters.Windowed = m_bWindowed ? TRUE : FALSE;
  // A windowed back buffer takes the client area's size, and a full-screen one the mode's size. A
  // refresh rate of 0 lets Direct3D use its default.
  if (m_bWindowed) {
    parameters.BackBufferWidth = UINT(m_ClientRect.right - m_ClientRect.left);
    parameters.BackBufferHeight = UINT(m_ClientRect.bottom - m_ClientRect.top);
  } else {
    parameters.BackBufferWidth = profile.width;
    parameters.BackBufferHeight = profile.height;
  }
  parameters.FullScreen_RefreshRateInHz = 0;
  parameters.BackBufferFormat = SurfaceFormatToD3D(profile.format);
  if (parameters.BackBufferFormat == D3DFMT_UNKNOWN) NOX_RAISE("Unsupported format in profile");
  // These are recorded before the depth search, so they change even when it fails.
  m_iBackBufferWidth = parameters.BackBufferWidth;
  m_iBackBufferHeight = parameters.BackBufferHeight;
  m_iBackBufferFormat = profile.format;
  parameters.EnableAutoDepthStencil = TRUE;

  const D3DFORMAT depthFormat = GetMatchingDepthBuffer(m_D3DDeviceType, parameters.BackBufferFormat);
  // Every catalogued full-screen mode passed this same depth check, so failing here raises. The
  // windowed desktop mode was never checked, so it only returns 16.
  if (depthFormat == D3DFMT_UNKNOWN) {
    if (!m_bWindowed) NOX_RAISE("Cannot find usable depth buffer for profiled fullscreen mode");
    return 16;
  }
  DepthStencilBits(depthFormat, &m_iDepthBits, &m_iStencilBits);
  parameters.AutoDepthStencilFormat = depthFormat;
  parameters.BackBufferCount = m_iBackBufferCount;
  parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
  parameters.MultiSampleQuality = 0;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;

  // Any wanted cap the profile lacks returns 6. For example, wanting vsync and dither from a
  // profile with only kCapVSync fails.
  if (m_iWantedCaps & ~uint32_t(profile.caps)) return 6;
  parameters.PresentationInterval = (m_iWantedCaps & kCapVSync) ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  return 0;
}

void CRenderDeviceDX::ReadDeviceCaps() {
  if (FAILED(Keep(m_pDevice->GetDeviceCaps(&m_DeviceCaps)))) NOX_RAISE("Cannot get caps from supported device");
}

int32_t CRenderDeviceDX::ApplyDeviceStates(bool bReleaseOnDitherFailure) {
  // If dither cannot be enabled, a full-screen mode loses its dither cap in the catalogue and 15
  // is returned. At start the new device is also released; at reset it is kept.
  if (m_iWantedCaps & kCapDither) {
    if (FAILED(Keep(m_pDevice->SetRenderState(D3DRS_DITHERENABLE, TRUE)))) {
      if (!m_bWindowed) InvalidateDisplayModeCaps(m_iModeIndex, kCapDither);
      if (bReleaseOnDitherFailure) {
        m_pDevice->Release();
        m_pDevice = nullptr;
      }
      return 15;
    }
  } else if (FAILED(Keep(m_pDevice->SetRenderState(D3DRS_DITHERENABLE, FALSE)))) {
    NOX_RAISE("Unexpected failure setting dithering mode");
  }
  // Magnification and minification are always linear; only the mip filter follows MipFilterWanted.
  m_pDevice->ShowCursor(FALSE);
  Keep(m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR));
  Keep(m_pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR));
  Keep(m_pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, MipFilterWanted()));
  return 0;
}

int32_t CRenderDeviceDX::StartDevice(IOSWindow* pWindow, uint32_t iModeIndex, EDeviceType iType,
                                     EDeviceCaps iWantedCaps, uint32_t iBackBufferCount) {
  NOX_GUARD
  if (gDeviceBusy) return 34;
  CBusyScope busy;

  // The window's native handle is a pointer to its HWND.
  HWND* pHandle = pWindow ? static_cast<HWND*>(pWindow->GetNativeHandle()) : nullptr;
  m_hWindow = pHandle ? *pHandle : nullptr;
  m_iModeIndex = iModeIndex;
  m_iWantedCaps = uint32_t(iWantedCaps);
  m_iBackBufferCount = iBackBufferCount;
  // kWindowedMode selects the desktop; any other index names a catalogued full-screen mode.
  m_bWindowed = iModeIndex == kWindowedMode;

  // Returns 4 for a bad window, or one with a parent other than the desktop in full screen.
  // Returns 7 for a mode out of range, 5 for a windowed device type other than hardware or
  // reference, and 8 for a back buffer count outside 1 to 3.
  if (!IsWindow(m_hWindow)) return 4;
  if (!m_bWindowed && HasForeignParent(m_hWindow)) return 4;
  if (!m_bWindowed && iModeIndex >= GetNumDisplayModes()) return 7;
  if (m_bWindowed && iType != kHardwareDevice && iType != kReferenceDevice) return 5;
  if (iBackBufferCount == 0 || iBackBufferCount > 3) return 8;

  // A minimised window is restored first so its client rectangle has a real size.
  if (IsIconic(m_hWindow)) ShowWindow(m_hWindow, SW_RESTORE);
  ReadWindowRectangles();
  m_bWasWindowed = m_bWindowed;

  SDisplayModeProfile profile;
  // Windowed devices take their type from iType; full-screen ones take it from the mode's profile.
  const int32_t iProfileResult = m_bWindowed ? GetDesktopProfile(iType, &profile) : GetDisplayModeProfile(iModeIndex, &profile);
  if (iProfileResult != 0) return iProfileResult;
  m_D3DDeviceType = DeviceTypeToD3D(profile.deviceType);

  D3DPRESENT_PARAMETERS parameters;
  const int32_t iParameterResult = FillPresentParameters(profile, &parameters);
  if (iParameterResult != 0) return iParameterResult;

  if (FAILED(Keep(m_pD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, m_D3DDeviceType, &m_DeviceCaps))))
    NOX_RAISE("Cannot get caps from supported device");
  // Vertex processing is done in hardware only when the device reports hardware transform and
  // lighting.
  m_iBehaviourFlags = (m_DeviceCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                            : D3DCREATE_SOFTWARE_VERTEXPROCESSING;

  const HRESULT hCreate = Keep(m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, m_D3DDeviceType, m_hWindow, m_iBehaviourFlags,
                                                    &parameters, &m_pDevice));
  if (FAILED(hCreate) || !m_pDevice) {
    m_pDevice = nullptr;
    // When CreateDevice lowers BackBufferCount in the parameters, that count is kept and 17
    // returned, so a retry can ask for what the device offers.
    if (parameters.BackBufferCount != 0 && parameters.BackBufferCount < m_iBackBufferCount) {
      m_iBackBufferCount = parameters.BackBufferCount;
      return 17;
    }
    if (hCreate == D3DERR_OUTOFVIDEOMEMORY) return 23;
    // A full-screen mode that failed for a reason other than memory is removed from the catalogue.
    if (!m_bWindowed) InvalidateDisplayMode(iModeIndex);
    return 16;
  }

  ReadDeviceCaps();
  return ApplyDeviceStates(true);
  NOX_GUARD_END("nox::CRenderDeviceDX::StartDevice")
}

int32_t CRenderDeviceDX::ResetDevice(uint32_t iModeIndex, uint32_t iWantedCaps, uint32_t iBackBufferCount) {
  NOX_GUARD
  if (!m_pDevice) NOX_RAISE("No render device created");
  if (gDeviceBusy) return 34;
  CBusyScope busy;
  // The flag is set before any early return, so a reset that does not finish is tried again by the
  // next StartRender.
  m_bResetPending = true;

  // A device that is still lost cannot be reset yet; 24 asks the caller to try again later.
  if (Keep(m_pDevice->TestCooperativeLevel()) == D3DERR_DEVICELOST) return 24;

  // Each argument equal to kKeepCurrent keeps its current setting.
  if (iModeIndex != kKeepCurrent) m_iModeIndex = iModeIndex;
  if (iWantedCaps != kKeepCurrent) m_iWantedCaps = iWantedCaps;
  if (iBackBufferCount != kKeepCurrent) m_iBackBufferCount = iBackBufferCount;
  m_bWindowed = m_iModeIndex == kWindowedMode;
  if (!m_bWindowed && HasForeignParent(m_hWindow)) return 4;
  if (!m_bWindowed && m_iModeIndex >= GetNumDisplayModes()) return 7;
  if (m_iBackBufferCount == 0 || m_iBackBufferCount > 3) return 8;

  // While windowed and not minimised, the rectangles are refreshed, so they keep the last windowed
  // placement for the return from full screen.
  if (m_bWasWindowed && !IsIconic(m_hWindow)) ReadWindowRectangles();

  SDisplayModeProfile profile;
  int32_t iProfileResult;
  bool bRestorePosition = false;
  const EDeviceType iCurrentType = EDeviceType(DeviceTypeFromD3D(m_D3DDeviceType));
  if (!m_bWindowed || m_bWasWindowed) {
    iProfileResult = m_bWindowed ? GetDesktopProfile(iCurrentType, &profile) : GetDisplayModeProfile(m_iModeIndex, &profile);
  } else {
    // Back from full screen: the desktop mode is read with the window out of the way.
    ShowWindow(m_hWindow, SW_HIDE);
    iProfileResult = GetDesktopProfile(iCurrentType, &profile);
    ShowWindow(m_hWindow, SW_SHOW);
    m_bWasWindowed = true;
    // Marks the window's position to be restored once the reset succeeds.
    bRestorePosition = true;
  }
  if (iProfileResult != 0) return iProfileResult;

  D3DPRESENT_PARAMETERS parameters;
  const int32_t iParameterResult = FillPresentParameters(profile, &parameters);
  if (iParameterResult != 0) return iParameterResult;

  const HRESULT hReset = Keep(m_pDevice->Reset(&parameters));
  if (FAILED(hReset)) {
    // The reset failures map to the same codes as a failed start, except that a lost device
    // returns 24 and an internal driver error raises.
    if (parameters.BackBufferCount != 0 && parameters.BackBufferCount < m_iBackBufferCount) {
      m_iBackBufferCount = parameters.BackBufferCount;
      return 17;
    }
    if (hReset == D3DERR_OUTOFVIDEOMEMORY) return 23;
    if (hReset == D3DERR_DRIVERINTERNALERROR) NOX_RAISE("Internal driver error");
    if (hReset == D3DERR_DEVICELOST) return 24;
    if (!m_bWindowed) InvalidateDisplayMode(m_iModeIndex);
    return 16;
  }

  // Back from full screen, the window returns to its last windowed place and stops being topmost.
  if (bRestorePosition && !IsIconic(m_hWindow))
    SetWindowPos(m_hWindow, HWND_NOTOPMOST, m_WindowRect.left, m_WindowRect.top, m_WindowRect.right - m_WindowRect.left,
                 m_WindowRect.bottom - m_WindowRect.top, SWP_SHOWWINDOW);

  m_bWasWindowed = m_bWindowed;
  ReadDeviceCaps();
  // If dither fails on reset, the device is kept but the reset stays pending, so the next
  // StartRender tries it again.
  const int32_t iStateResult = ApplyDeviceStates(false);
  if (iStateResult != 0) return iStateResult;
  m_bResetPending = false;
  return 0;
  NOX_GUARD_END("nox::CRenderDeviceDX::ResetDevice")
}

void CRenderDeviceDX::StopDevice() {
  NOX_GUARD
  if (!m_pDevice) return;
  // The device must hold no reference beyond this one; StopDevice does nothing when no device
  // exists.
  if (m_pDevice->Release() != 0) NOX_RAISE("Direct3D device has reference upon destruction");
  m_pDevice = nullptr;
  NOX_GUARD_END("nox::CRenderDeviceDX::StopDevice")
}

// ---- frames --------------------------------------------------------------------------------

int32_t CRenderDeviceDX::SetViewport(uint32_t iX, uint32_t iY, uint32_t iWidth, uint32_t iHeight, float fMinZ,
                                     float fMaxZ) {
  NOX_GUARD
  m_Viewport = D3DVIEWPORT9{iX, iY, iWidth, iHeight, fMinZ, fMaxZ};
  // The viewport is stored even if the call fails.
  if (!m_pDevice || FAILED(Keep(m_pDevice->SetViewport(&m_Viewport)))) NOX_RAISE("Invalid call to SetViewport");
  return 0;
  NOX_GUARD_END("nox::CRenderDeviceDX::SetViewport")
}

int32_t CRenderDeviceDX::StartRender() {
  NOX_GUARD
  if (gDeviceBusy) return 34;
  // A pending reset runs first through Reset. A non-zero result is returned and no scene is begun.
  if (m_bResetPending) {
    const int32_t iResult = Reset(kKeepCurrent, kKeepCurrent, kKeepCurrent);
    if (iResult != 0) return iResult;
  }
  if (!m_pDevice) NOX_RAISE("No render device created");
  // The only BeginScene failure this expects is a scene that is already open.
  if (FAILED(Keep(m_pDevice->BeginScene()))) NOX_RAISE("StartRender called twice");
  return 0;
  NOX_GUARD_END("nox::CRenderDeviceDX::StartRender")
}

void CRenderDeviceDX::FinishRender() {
  NOX_GUARD
  if (!m_pDevice) NOX_RAISE("No render device created");
  if (FAILED(Keep(m_pDevice->EndScene()))) NOX_RAISE("FinishRender called before StartRender");
  NOX_GUARD_END("nox::CRenderDeviceDX::FinishRender")
}

int32_t CRenderDeviceDX::FlipBackBuffer() {
  NOX_GUARD
  if (gDeviceBusy) return 34;
  if (!m_pDevice) NOX_RAISE("No render device created");
  const HRESULT hResult = Keep(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  if (SUCCEEDED(hResult)) return 0;
  if (hResult == D3DERR_DRIVERINTERNALERROR) NOX_RAISE("Internal driver error");
  // A lost device or an invalid call sets the reset to pending for the next StartRender and
  // returns 24; other failures return 25.
  if (hResult == D3DERR_DEVICELOST || hResult == D3DERR_INVALIDCALL) {
    m_bResetPending = true;
    return 24;
  }
  return 25;
  NOX_GUARD_END("nox::CRenderDeviceDX::FlipBackBuffer")
}

void CRenderDeviceDX::ClearBackBuffer(bool bTarget, uint32_t iColour, bool bDepth, float fZ) {
  NOX_GUARD
  if (!(fZ >= 0.0f && fZ <= 1.0f)) NOX_RAISE("Invalid Z value");
  DWORD iFlags = 0;
  if (bTarget) iFlags |= D3DCLEAR_TARGET;
  if (bDepth) {
    iFlags |= D3DCLEAR_ZBUFFER;
    // Stencil is cleared with depth only when the chosen depth format has stencil bits.
    if (m_iStencilBits != 0) iFlags |= D3DCLEAR_STENCIL;
  }
  if (!m_pDevice) NOX_RAISE("No render device created");
  if (FAILED(Keep(m_pDevice->Clear(0, nullptr, iFlags, iColour, fZ, 0)))) NOX_RAISE("Failure clearing back buffer");
  NOX_GUARD_END("nox::CRenderDeviceDX::ClearBackBuffer")
}

// ---- managers ------------------------------------------------------------------------------

IBufferManager* CRenderDeviceDX::CreateBufferManager() {
  NOX_GUARD
  if (!m_pDevice) return nullptr;
  return new (std::nothrow) CBufferManagerDX(m_pDevice);
  NOX_GUARD_END("nox::CRenderDeviceDX::CreateBufferManager")
}

ITextureManager* CRenderDeviceDX::CreateTextureManager() {
  NOX_GUARD
  if (!m_pDevice || !GetResourceManager()) return nullptr;
  return new (std::nothrow) CTextureManagerDX(GetResourceManager(), m_pDevice, m_DeviceCaps);
  NOX_GUARD_END("nox::CRenderDeviceDX::CreateTextureManager")
}

IRenderManager* CRenderDeviceDX::CreateRenderManager() {
  NOX_GUARD
  if (!m_pDevice) return nullptr;
  return new (std::nothrow) CRenderManagerDX(m_pDevice);
  NOX_GUARD_END("nox::CRenderDeviceDX::CreateRenderManager")
}

IMeshManager* CRenderDeviceDX::CreateMeshManager() {
  NOX_GUARD
  if (!GetResourceManager()) return nullptr;
  return new (std::nothrow) CMeshManagerDX(GetResourceManager());
  NOX_GUARD_END("nox::CRenderDeviceDX::CreateMeshManager")
}

} // namespace nox
