// IDirect3DDevice9: creation, Reset, loss, states, viewport, Clear and Present.
#include "device.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "d3d9sim.h"
#include "program_cache.h"
#include "win32sim.h"

namespace d3d9impl {

namespace {

// Sampler-state indices and values this header does not name yet.
constexpr DWORD kSampAddressW = 3;
constexpr DWORD kSampMaxAnisotropy = 10;
constexpr DWORD kTextureAddressWrap = 1;

struct SRenderStateDefault {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

// Initial values differing from 0, except ZENABLE which depends on the depth buffer. States
// declared later add theirs here.
const SRenderStateDefault kRenderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_LIGHTING, TRUE},
};

// VELA_GL_STATE_CACHE=0 sends every state call to GL, to rule the cache out when hunting a fault.
bool StateCacheWanted() {
  const char* value = std::getenv("VELA_GL_STATE_CACHE");
  return !(value && std::strcmp(value, "0") == 0);
}

// Depth and stencil bits a depth format needs of the window's framebuffer to stand in for it.
// 32-bit depth is served by 24 bits, the most a window offers: nothing reads depth back, and the
// difference shows only in the steepest depth fights.
void DepthNeeds(D3DFORMAT format, int* depth, int* stencil) {
  switch (format) {
    case D3DFMT_D16: *depth = 16; *stencil = 0; return;
    case D3DFMT_D24S8: *depth = 24; *stencil = 8; return;
    case D3DFMT_D24X8: case D3DFMT_D32: *depth = 24; *stencil = 0; return;
    default: *depth = 0; *stencil = 0; return;
  }
}

bool IsSingleInterval(UINT interval) {
  return interval != 0 && (interval & (interval - 1)) == 0;
}

bool HasFullScreenMode(D3DFORMAT displayFormat, UINT width, UINT height, UINT refreshRate) {
  for (const D3DDISPLAYMODE& mode : Adapter().modes)
    if (mode.Format == displayFormat && mode.Width == width && mode.Height == height &&
        (refreshRate == 0 || mode.RefreshRate == refreshRate))
      return true;
  return false;
}

// Checks the present parameters the way Direct3D does and fills in what it fills in (back-buffer
// count, windowed size and format), writing those back into `pp`.
HRESULT ResolvePresentParameters(HWND window, D3DPRESENT_PARAMETERS* pp, SSwapChainDesc* out) {
  const d3d9sim::SAdapterDescription& adapter = Adapter();
  if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
  if (pp->BackBufferCount > adapter.maxBackBufferCount) {
    pp->BackBufferCount = adapter.maxBackBufferCount;
    return D3DERR_INVALIDCALL;
  }
  if (pp->SwapEffect < D3DSWAPEFFECT_DISCARD || pp->SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
  if (pp->SwapEffect == D3DSWAPEFFECT_COPY && pp->BackBufferCount != 1) return D3DERR_INVALIDCALL;
  if (pp->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;  // none offered
  if (pp->PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT &&
      (!IsSingleInterval(pp->PresentationInterval) ||
       !(pp->PresentationInterval & adapter.halCaps.PresentationIntervals)))
    return D3DERR_INVALIDCALL;

  if (pp->Windowed) {
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = adapter.desktopMode.Format;
    if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) {
      RECT client = {0, 0, 0, 0};
      GetClientRect(window, &client);
      if (pp->BackBufferWidth == 0) pp->BackBufferWidth = UINT(std::max<LONG>(1, client.right - client.left));
      if (pp->BackBufferHeight == 0) pp->BackBufferHeight = UINT(std::max<LONG>(1, client.bottom - client.top));
    }
  } else if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) {
    return D3DERR_INVALIDCALL;
  }

  if (!Contains(adapter.backBufferFormats, pp->BackBufferFormat) || !d3d9gl::ColourStorage(pp->BackBufferFormat))
    return D3DERR_NOTAVAILABLE;
  const D3DFORMAT depth = pp->EnableAutoDepthStencil ? pp->AutoDepthStencilFormat : D3DFMT_UNKNOWN;
  if (pp->EnableAutoDepthStencil && (!Contains(adapter.depthFormats, depth) || !d3d9gl::DepthStorage(depth)))
    return D3DERR_NOTAVAILABLE;
  if (!pp->Windowed && !HasFullScreenMode(DisplayFormatOf(pp->BackBufferFormat), pp->BackBufferWidth,
                                          pp->BackBufferHeight, pp->FullScreen_RefreshRateInHz))
    return D3DERR_NOTAVAILABLE;

  out->width = pp->BackBufferWidth;
  out->height = pp->BackBufferHeight;
  out->colourFormat = pp->BackBufferFormat;
  out->backBufferCount = pp->BackBufferCount;
  out->depthFormat = depth;
  out->windowed = pp->Windowed != FALSE;
  out->refreshRate = pp->FullScreen_RefreshRateInHz;
  out->presentationInterval = pp->PresentationInterval;
  out->swapEffect = pp->SwapEffect;
  const uint64_t pixels = uint64_t(out->width) * out->height;
  out->videoMemoryBytes =
      pixels * (BitsPerPixel(out->colourFormat) / 8 * uint64_t(out->backBufferCount) + BitsPerPixel(depth) / 8);
  return D3D_OK;
}

} // namespace

// ---- creation and destruction ------------------------------------------------------------------

CDevice::CDevice(IDirect3D9* owner, D3DDEVTYPE type, HWND window, DWORD behaviorFlags)
    : m_pOwner(owner), m_Type(type), m_hWindow(window), m_iBehaviorFlags(behaviorFlags),
      m_iLossEpoch(CurrentLossEpoch()) {
  m_pOwner->AddRef();
}

CDevice::~CDevice() {
  // Bindings end with the device; what only they kept alive goes now, while the context is there.
  ResetTextureStages();
  ResetVertexState();
  ResetShaderState(true);
  if (m_pContext) {
    if (MakeCurrent()) {
      m_BackBuffer.Destroy();
      for (const auto& entry : m_HelperPrograms)
        if (entry.second) glDeleteProgram(entry.second);
      // Releasing a full-screen device gives the desktop back.
      if (!m_SwapChain.windowed) SDL_SetWindowFullscreen(m_pContext->Window(), 0);
    } else {
      m_pContext->ForgetWindow();
    }
    m_pContext.reset();
  }
  FreeVideoMemory(m_iVideoMemory);
  m_pOwner->Release();
}

HRESULT CDevice::Create(IDirect3D9* owner, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                        D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** returnedDevice) {
  HRESULT result;
  if (TakeFault(d3d9sim::ECall::kCreateDevice, &result)) return result;
  result = CheckDeviceTypeAvailable(type);
  if (result != D3D_OK) return result;

  // Exactly one kind of vertex processing; hardware kinds need hardware transform and lighting.
  const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
  if (processing == 0 || (processing & (processing - 1)) != 0) return D3DERR_INVALIDCALL;
  if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !(CapsOf(type).DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
    return D3DERR_INVALIDCALL;

  const HWND window = pp->hDeviceWindow ? pp->hDeviceWindow : focusWindow;
  SDL_Window* pSDLWindow = win32sim::GetSDLWindow(window);
  if (!IsWindow(window) || !pSDLWindow) return D3DERR_INVALIDCALL;

  SSwapChainDesc swapChain;
  result = ResolvePresentParameters(window, pp, &swapChain);
  if (result != D3D_OK) return result;
  result = ReserveVideoMemory(swapChain.videoMemoryBytes);
  if (result != D3D_OK) return result;

  CDevice* device = new CDevice(owner, type, window, behaviorFlags);
  device->m_iVideoMemory = swapChain.videoMemoryBytes;
  device->m_pContext.reset(d3d9gl::CContext::Create(pSDLWindow));
  if (!device->m_pContext) {
    device->Release();
    return D3DERR_NOTAVAILABLE;
  }
  device->m_pGL.reset(new d3d9gl::CGLState(StateCacheWanted()));
  result = device->ApplySwapChain(swapChain);
  if (result != D3D_OK) {
    device->Release();
    return result;
  }
  device->ResetStates();
  if (device->WindowCanBeTheBackBuffer()) device->ClearNewWindowBuffers();
  *returnedDevice = device;
  return D3D_OK;
}

GLuint CDevice::HelperProgram(const char* vertex, const char* pixel) {
  const auto key = std::make_pair(vertex, pixel);
  const auto found = m_HelperPrograms.find(key);
  if (found != m_HelperPrograms.end()) return found->second;
  std::string log;
  const GLuint program = LinkProgram(vertex, pixel, &log);
  m_HelperPrograms.emplace(key, program);
  return program;
}

void CDevice::ClearNewWindowBuffers() {
  // A new device's window buffers have not been touched yet. Clearing them now and flushing has a
  // software renderer take their first touch of memory (some 10 ms for 720p colour, depth and
  // stencil) on its own threads while the program loads its scene, instead of in the first
  // frame. What they hold before the first Clear is undefined anyway.
  d3d9gl::CGLState& gl = GL();
  gl.BindFramebuffer(0);
  gl.Enable(GL_SCISSOR_TEST, false);
  gl.ColourMask(true, true, true, true);
  gl.DepthMask(true);
  gl.StencilMask(0xFF);
  gl.ClearColour(0.0f, 0.0f, 0.0f, 1.0f);
  gl.ClearDepth(1.0f);
  gl.ClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glFlush();
}

HRESULT CDevice::ApplySwapChain(const SSwapChainDesc& swapChain) {
  SDL_Window* window = m_pContext->Window();
  if (!swapChain.windowed) {
    SDL_DisplayMode mode = {};
    mode.w = int(swapChain.width);
    mode.h = int(swapChain.height);
    mode.refresh_rate = int(swapChain.refreshRate);
    SDL_SetWindowDisplayMode(window, &mode);
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) return D3DERR_NOTAVAILABLE;
  } else if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
    SDL_SetWindowFullscreen(window, 0);
  }
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  m_SwapChain = swapChain;
  // Frames that can go straight into the window need the back buffer only once the window changes
  // size or frames are kept, and BeginTarget makes it then: making it costs the renderer some
  // 40 ms of start-up, clearing 7 MB it would never show. Otherwise it is made now, and failing
  // here is how a back buffer that cannot be had is reported.
  m_BackBuffer.Destroy();
  const bool made = WindowCanBeTheBackBuffer() || MakeBackBuffer();
  m_pGL->Forget();
  m_Target = ETarget::kNone;
  if (!made) return D3DERR_OUTOFVIDEOMEMORY;
  m_pContext->SetSwapInterval(swapChain.presentationInterval == DWORD(D3DPRESENT_INTERVAL_IMMEDIATE) ? 0 : 1);
  return D3D_OK;
}

void CDevice::ResetStates() {
  m_RenderStates.fill(0);
  for (const SRenderStateDefault& entry : kRenderStateDefaults) m_RenderStates[entry.state] = entry.value;
  m_RenderStates[D3DRS_ZENABLE] = m_SwapChain.depthFormat != D3DFMT_UNKNOWN ? D3DZB_TRUE : D3DZB_FALSE;

  for (auto& sampler : m_SamplerStates) {
    sampler.fill(0);
    sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[kSampAddressW] = kTextureAddressWrap;
    sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sampler[kSampMaxAnisotropy] = 1;
  }
  m_iDirtySamplers = ~0u;
  // Reset leaves no texture, buffer or shader set, like every other state back at its default.
  ResetTextureStages();
  ResetVertexState();
  ResetShaderState(false);

  m_Viewport = {0, 0, m_SwapChain.width, m_SwapChain.height, 0.0f, 1.0f};
  m_bInScene = false;
}

ULONG CDevice::AddRef() {
  return ++m_iRefCount;
}

ULONG CDevice::Release() {
  const ULONG left = --m_iRefCount;
  if (left == 0) delete this;
  return left;
}

bool CDevice::MakeCurrent() {
  if (!m_pContext || !m_pContext->Window()) return false;
  // The window may have been destroyed under the device.
  if (win32sim::GetSDLWindow(m_hWindow) != m_pContext->Window()) {
    m_pContext->ForgetWindow();
    return false;
  }
  return m_pContext->MakeCurrent();
}

// ---- objects of the device ---------------------------------------------------------------------

CDeviceChild::CDeviceChild(CDevice* device) : m_pDevice(device) {
  m_pDevice->AddRef();
}

CDeviceChild::~CDeviceChild() {
  if (m_bHoldsDevice) m_pDevice->Release();  // last: it may be the device's last reference
}

ULONG CDeviceChild::AddRefChild() {
  if (m_iRefCount++ == 0) {
    // Back in the application's hands while still bound.
    m_pDevice->AddRef();
    m_bHoldsDevice = true;
    if (m_bDefaultPool) m_pDevice->CountDefaultPoolObjects(1);
  }
  return m_iRefCount;
}

void CDeviceChild::CountAsDefaultPool() {
  if (m_bDefaultPool) return;
  m_bDefaultPool = true;
  if (m_iRefCount != 0) m_pDevice->CountDefaultPoolObjects(1);
}

ULONG CDeviceChild::ReleaseChild() {
  const ULONG left = --m_iRefCount;
  if (left != 0) return left;
  if (m_bDefaultPool) m_pDevice->CountDefaultPoolObjects(-1);
  if (m_iBindings == 0) {
    delete this;
  } else {
    // Bound only: the device keeps this alive, not the other way round. Releasing the device may
    // end it, and its bindings with it, so nothing of this is touched afterwards.
    m_bHoldsDevice = false;
    m_pDevice->Release();
  }
  return 0;
}

void CDeviceChild::ReleaseBinding() {
  if (--m_iBindings == 0 && m_iRefCount == 0) delete this;
}

// ---- loss and Reset ------------------------------------------------------------------------------

bool CDevice::IsLost() const {
  return m_bNeedsReset || LostSince(m_iLossEpoch);
}

HRESULT CDevice::TestCooperativeLevel() {
  if (LostSince(m_iLossEpoch)) return LossResettable() ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
  if (m_bNeedsReset) return D3DERR_DEVICENOTRESET;
  return D3D_OK;
}

HRESULT CDevice::Reset(D3DPRESENT_PARAMETERS* pp) {
  if (!pp) return D3DERR_INVALIDCALL;
  HRESULT result;
  if (TakeFault(d3d9sim::ECall::kReset, &result)) return result;
  // The swap chain stays on the device's window; its context belongs to that window.
  if (pp->hDeviceWindow && pp->hDeviceWindow != m_hWindow) return D3DERR_INVALIDCALL;
  if (pp->BackBufferCount > Adapter().maxBackBufferCount) {
    pp->BackBufferCount = Adapter().maxBackBufferCount;
    return D3DERR_INVALIDCALL;
  }
  if (LostSince(m_iLossEpoch) && !LossResettable()) return D3DERR_DEVICELOST;
  if (StrictReset() && m_iDefaultPoolObjects > 0) {
    // The swap chain cannot be rebuilt under resources that depend on it.
    m_bNeedsReset = true;
    return D3DERR_INVALIDCALL;
  }
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;

  SSwapChainDesc swapChain;
  result = ResolvePresentParameters(m_hWindow, pp, &swapChain);
  if (result != D3D_OK) return result;
  result = ResizeVideoMemory(m_iVideoMemory, swapChain.videoMemoryBytes);
  if (result != D3D_OK) return result;
  m_iVideoMemory = swapChain.videoMemoryBytes;

  m_bPresentedFrameKept = false;
  result = ApplySwapChain(swapChain);
  if (result != D3D_OK) {
    m_bNeedsReset = true;
    return result;
  }
  ResetStates();
  m_bNeedsReset = false;
  m_iLossEpoch = CurrentLossEpoch();
  return D3D_OK;
}

HRESULT CDevice::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  HRESULT fault;
  if (TakeFault(d3d9sim::ECall::kGetDeviceCaps, &fault)) return fault;
  *caps = CapsOf(m_Type);
  return D3D_OK;
}

// ---- states ----------------------------------------------------------------------------------------

HRESULT CDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (DWORD(state) >= kRenderStateCount) return D3DERR_INVALIDCALL;
  if (state == D3DRS_DITHERENABLE && value) {
    HRESULT fault;
    if (TakeFault(d3d9sim::ECall::kDitherEnable, &fault)) return fault;
  }
  // Taken to GL by the next draw, and only if it changed.
  m_RenderStates[state] = value;
  return D3D_OK;
}

HRESULT CDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (DWORD(state) >= kRenderStateCount || !value) return D3DERR_INVALIDCALL;
  *value = m_RenderStates[state];
  return D3D_OK;
}

HRESULT CDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (sampler >= kSamplerCount || DWORD(type) == 0 || DWORD(type) >= kSamplerStateCount) return D3DERR_INVALIDCALL;
  m_SamplerStates[sampler][type] = value;
  m_iDirtySamplers |= 1u << sampler;
  return D3D_OK;
}

HRESULT CDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (sampler >= kSamplerCount || DWORD(type) == 0 || DWORD(type) >= kSamplerStateCount || !value)
    return D3DERR_INVALIDCALL;
  *value = m_SamplerStates[sampler][type];
  return D3D_OK;
}

BOOL CDevice::ShowCursor(BOOL show) {
  const BOOL previous = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE ? TRUE : FALSE;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  return previous;
}

// ---- viewport and scene ------------------------------------------------------------------------

HRESULT CDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  const D3DVIEWPORT9& v = *viewport;
  if (uint64_t(v.X) + v.Width > m_SwapChain.width || uint64_t(v.Y) + v.Height > m_SwapChain.height)
    return D3DERR_INVALIDCALL;
  if (!(v.MinZ >= 0.0f && v.MinZ <= v.MaxZ && v.MaxZ <= 1.0f)) return D3DERR_INVALIDCALL;
  m_Viewport = v;
  return D3D_OK;
}

HRESULT CDevice::GetViewport(D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = m_Viewport;
  return D3D_OK;
}

HRESULT CDevice::BeginScene() {
  if (m_bInScene) return D3DERR_INVALIDCALL;
  m_bInScene = true;
  m_bPresentedFrameKept = false;
  return D3D_OK;
}

HRESULT CDevice::EndScene() {
  if (!m_bInScene) return D3DERR_INVALIDCALL;
  m_bInScene = false;
  return D3D_OK;
}

// ---- Clear and Present ---------------------------------------------------------------------------

HRESULT CDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  if (flags & ~DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
  if (count != 0 && !rects) return D3DERR_INVALIDCALL;
  const D3DFORMAT depth = m_SwapChain.depthFormat;
  if ((flags & D3DCLEAR_ZBUFFER) && (depth == D3DFMT_UNKNOWN || !(z >= 0.0f && z <= 1.0f)))
    return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !HasStencil(depth)) return D3DERR_INVALIDCALL;
  if (flags == 0) return D3D_OK;
  if (!MakeCurrent() || !BeginTarget()) return D3DERR_INVALIDCALL;
  m_bPresentedFrameKept = false;

  // Clears write whatever the write masks of drawing say; draws set their own again.
  d3d9gl::CGLState& gl = GL();
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    const float alpha = IsOpaqueFormat(m_SwapChain.colourFormat) ? 1.0f : float((color >> 24) & 0xFF) / 255.0f;
    gl.ClearColour(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                   float(color & 0xFF) / 255.0f, alpha);
    gl.ColourMask(true, true, true, true);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    gl.ClearDepth(z);
    gl.DepthMask(true);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    gl.ClearStencil(GLint(stencil & 0xFF));
    gl.StencilMask(0xFF);
    mask |= GL_STENCIL_BUFFER_BIT;
  } else if ((flags & D3DCLEAR_ZBUFFER) && !HasStencil(depth)) {
    // The GL buffer behind a format without stencil may still have stencil bits (the window's
    // has), which nothing can see. Clearing them with depth lets the renderer fill the buffer
    // instead of rewriting depth pixel by pixel around them, which costs three times as much.
    gl.ClearStencil(0);
    gl.StencilMask(0xFF);
    mask |= GL_STENCIL_BUFFER_BIT;
  }

  // Direct3D clears the viewport, or the given rectangles within it.
  gl.Enable(GL_SCISSOR_TEST, true);
  const LONG left = LONG(m_Viewport.X), top = LONG(m_Viewport.Y);
  const LONG right = left + LONG(m_Viewport.Width), bottom = top + LONG(m_Viewport.Height);
  auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
    x1 = std::max(x1, left);
    y1 = std::max(y1, top);
    x2 = std::min(x2, right);
    y2 = std::min(y2, bottom);
    if (x1 >= x2 || y1 >= y2) return;
    GLint x, y;
    GLsizei w, h;
    ToGLRect(x1, y1, x2, y2, &x, &y, &w, &h);
    gl.Scissor(x, y, w, h);
    glClear(mask);
  };
  if (count == 0) clearRect(left, top, right, bottom);
  for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
  return D3D_OK;
}

HRESULT CDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                         const RGNDATA* dirtyRegion) {
  // Only whole frames to the device window are presented.
  if (sourceRect || destRect || destWindowOverride || dirtyRegion) return D3DERR_INVALIDCALL;
  if (IsLost()) return D3DERR_DEVICELOST;
  HRESULT fault;
  if (TakeFault(d3d9sim::ECall::kPresent, &fault)) return fault;
  if (!MakeCurrent() || !BeginTarget()) return D3DERR_INVALIDCALL;

  const int width = int(m_SwapChain.width), height = int(m_SwapChain.height);
  const bool opaque = IsOpaqueFormat(m_SwapChain.colourFormat);
  d3d9gl::CGLState& gl = GL();
  if (m_Target == ETarget::kWindow) {
    // The frame is in the window already.
    if (CapturingFrames()) {
      std::vector<uint8_t> rgba;
      d3d9gl::CBackBuffer::ReadWindowRGBA(width, height, &rgba);
      StorePresentedFrame(width, height, std::move(rgba));
    }
  } else {
    int drawableWidth, drawableHeight;
    m_pContext->GetDrawableSize(&drawableWidth, &drawableHeight);
    gl.Enable(GL_SCISSOR_TEST, false);  // blits honour it
    m_BackBuffer.BlitToWindow(drawableWidth, drawableHeight);
    if (CapturingFrames()) {
      std::vector<uint8_t> rgba;
      m_BackBuffer.ReadRGBA(opaque, &rgba);
      StorePresentedFrame(width, height, std::move(rgba));
    }
    gl.ForgetFramebuffer(m_BackBuffer.Framebuffer());  // read and draw bindings now differ
    gl.ForgetFramebuffer(0);
  }
  m_pContext->Swap();
  // The back buffer keeps what was presented until the next frame begins; the window does not.
  m_bPresentedFrameKept = m_Target == ETarget::kBackBuffer;
  // The next frame chooses its target afresh: the window may have changed size meanwhile.
  m_Target = ETarget::kNone;
  return D3D_OK;
}

// ---- the target of drawing -------------------------------------------------------------------------

bool CDevice::WindowCanBeTheBackBuffer() const {
  // Frames to be read back after they were presented stay in the back buffer.
  if (m_bKeepPresentedFrames) return false;
  // What the window shows after a swap is undefined, which only the discard effect allows.
  if (m_SwapChain.swapEffect != D3DSWAPEFFECT_DISCARD) return false;
  const d3d9gl::CContext::SWindowFormat& window = m_pContext->WindowFormat();
  // The window has no alpha to offer (it would show through on a compositing desktop), and its
  // colour must keep the format's precision.
  if (m_SwapChain.colourFormat != D3DFMT_X8R8G8B8 || window.red != 8 || window.green != 8 || window.blue != 8)
    return false;
  int depth, stencil;
  DepthNeeds(m_SwapChain.depthFormat, &depth, &stencil);
  if (m_SwapChain.depthFormat != D3DFMT_UNKNOWN && (depth == 0 || window.depth < depth || window.stencil < stencil))
    return false;
  int drawableWidth, drawableHeight;
  m_pContext->GetDrawableSize(&drawableWidth, &drawableHeight);
  return drawableWidth == int(m_SwapChain.width) && drawableHeight == int(m_SwapChain.height);
}

bool CDevice::MakeBackBuffer() {
  return m_BackBuffer.Create(int(m_SwapChain.width), int(m_SwapChain.height), m_SwapChain.colourFormat,
                             m_SwapChain.depthFormat);
}

bool CDevice::BeginTarget() {
  if (m_Target == ETarget::kNone) m_Target = WindowCanBeTheBackBuffer() ? ETarget::kWindow : ETarget::kBackBuffer;
  if (m_Target == ETarget::kBackBuffer && !m_BackBuffer.Valid()) {
    if (!MakeBackBuffer()) return false;
    m_pGL->Forget();  // making it bound framebuffers behind the cache's back
  }
  d3d9gl::CGLState& gl = GL();
  gl.BindFramebuffer(m_Target == ETarget::kWindow ? 0 : m_BackBuffer.Framebuffer());
  // Clip-space +y is the top of the picture either way: the FBO is stored top-down, the window
  // bottom-up.
  if (m_pContext->HasClipControl()) gl.ClipOrigin(m_Target == ETarget::kWindow ? GL_LOWER_LEFT : GL_UPPER_LEFT);
  return true;
}

void CDevice::ToGLRect(LONG left, LONG top, LONG right, LONG bottom, GLint* x, GLint* y, GLsizei* w,
                       GLsizei* h) const {
  *x = GLint(left);
  *w = GLsizei(right - left);
  *h = GLsizei(bottom - top);
  // The FBO is stored top-down, so Direct3D's rows are its rows; the window counts from the bottom.
  *y = m_Target == ETarget::kWindow ? GLint(LONG(m_SwapChain.height) - bottom) : GLint(top);
}

void CDevice::ApplyViewport(const D3DVIEWPORT9& viewport) {
  GLint x, y;
  GLsizei w, h;
  ToGLRect(LONG(viewport.X), LONG(viewport.Y), LONG(viewport.X + viewport.Width), LONG(viewport.Y + viewport.Height),
           &x, &y, &w, &h);
  GL().Viewport(x, y, w, h);
  GL().DepthRange(viewport.MinZ, viewport.MaxZ);
}

void CDevice::PositionTransform(float scale[4], float offset[4]) const {
  // Direct3D 9 puts pixel centres on whole coordinates, GL half a pixel right of and below them:
  // half a pixel is 1 / size in clip space. A 64th of a pixel less, so that an edge on a whole
  // coordinate lies just before the centre it passes through rather than on it: then the top and
  // left edges take the pixel and the bottom and right ones leave it, as Direct3D's fill rule
  // says, whatever GL does with centres exactly on an edge.
  const float shift = 1.0f - 1.0f / 32.0f;
  const float halfX = m_Viewport.Width ? shift / float(m_Viewport.Width) : 0.0f;
  const float halfY = m_Viewport.Height ? shift / float(m_Viewport.Height) : 0.0f;
  if (m_pContext->HasClipControl()) {
    const float s[4] = {1.0f, 1.0f, 1.0f, 1.0f}, o[4] = {halfX, -halfY, 0.0f, 0.0f};
    std::memcpy(scale, s, sizeof(s));
    std::memcpy(offset, o, sizeof(o));
    return;
  }
  // Without clip control the vertex stage turns y over for the top-down FBO and takes depth from
  // [0, 1] to GL's [-1, 1].
  const float flip = m_Target == ETarget::kWindow ? 1.0f : -1.0f;
  const float s[4] = {1.0f, flip, 2.0f, 1.0f}, o[4] = {halfX, -halfY * flip, -1.0f, 0.0f};
  std::memcpy(scale, s, sizeof(s));
  std::memcpy(offset, o, sizeof(o));
}

} // namespace d3d9impl

bool d3d9sim::ReadPresentedFrame(IDirect3DDevice9* device, int* width, int* height, std::vector<uint8_t>* rgba) {
  d3d9impl::CDevice* pDevice = dynamic_cast<d3d9impl::CDevice*>(device);
  if (!pDevice || !pDevice->m_bKeepPresentedFrames || !pDevice->m_bPresentedFrameKept || !pDevice->MakeCurrent() || !pDevice->m_BackBuffer.Valid())
    return false;
  std::vector<uint8_t> pixels;
  pDevice->m_BackBuffer.ReadRGBA(d3d9impl::IsOpaqueFormat(pDevice->m_SwapChain.colourFormat), &pixels);
  if (width) *width = int(pDevice->m_BackBuffer.Width());
  if (height) *height = int(pDevice->m_BackBuffer.Height());
  if (rgba) *rgba = std::move(pixels);
  return true;
}

void d3d9sim::KeepPresentedFrames(IDirect3DDevice9* device, bool keep) {
  if (d3d9impl::CDevice* pDevice = dynamic_cast<d3d9impl::CDevice*>(device)) pDevice->m_bKeepPresentedFrames = keep;
}
