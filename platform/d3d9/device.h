// IDirect3DDevice9 over an OpenGL core context on the device window. Resource families (buffers,
// textures, shaders) reach the device's GL context through MakeCurrent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "d3d9.h"
#include "d3d9_internal.h"
#include "gl_context.h"

namespace d3d9impl {

// Present parameters after validation, with the defaults Direct3D fills in applied.
struct SSwapChainDesc {
  UINT width = 0;
  UINT height = 0;
  D3DFORMAT colourFormat = D3DFMT_UNKNOWN;
  UINT backBufferCount = 1;
  D3DFORMAT depthFormat = D3DFMT_UNKNOWN;  // UNKNOWN: no automatic depth-stencil buffer
  bool windowed = true;
  UINT refreshRate = 0;
  UINT presentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  uint64_t videoMemoryBytes = 0;
};

class CDevice final : public IDirect3DDevice9 {
public:
  // The body of IDirect3D9::CreateDevice once the adapter and out pointers are checked.
  static HRESULT Create(IDirect3D9* owner, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                        D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDevice);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT TestCooperativeLevel() override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  BOOL ShowCursor(BOOL show) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const RGNDATA* dirtyRegion) override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

  // Vertex data and draws (buffers.cpp).
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vertexBuffer,
                             HANDLE* sharedHandle) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) override;
  HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                          UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                               UINT numVertices, UINT startIndex, UINT primitiveCount) override;

  // Textures (textures.cpp).
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  // What draws need of the texture stages: BindTextureStages puts every stage's texture on the GL
  // texture unit of the same number, with a sampler object made from the stage's filter and
  // address states. Call it before each draw; StageGLTexture is 0 for an empty stage.
  void BindTextureStages();
  IDirect3DBaseTexture9* StageTexture(DWORD stage) const { return stage < kSamplerCount ? m_pTextures[stage] : nullptr; }
  GLuint StageGLTexture(DWORD stage) const;

  // Makes the device's context current; false when its window has been destroyed. Every GL call
  // of a device or its resources comes after this, as several devices may share the thread.
  bool MakeCurrent();
  bool IsLost() const;
  D3DDEVTYPE DeviceType() const { return m_Type; }
  DWORD BehaviorFlags() const { return m_iBehaviorFlags; }
  const SSwapChainDesc& SwapChain() const { return m_SwapChain; }
  const d3d9gl::CContext* Context() const { return m_pContext.get(); }
  d3d9gl::CBackBuffer& BackBuffer() { return m_BackBuffer; }

  // Stream, index and declaration bindings and the GL objects of draws (buffers.cpp); made on
  // first use.
  struct SVertexState;
  SVertexState& VertexState();
  // What is bound, without adding a reference (null when nothing is): for the draws of D3DX and
  // for tests, as bindings do not show in reference counts.
  IDirect3DVertexBuffer9* BoundStream(UINT stream, UINT* offset = nullptr, UINT* stride = nullptr);
  IDirect3DIndexBuffer9* BoundIndices();
  IDirect3DVertexDeclaration9* BoundDeclaration();

  // Default-pool resources the application holds (CDeviceChild keeps the count).
  void CountDefaultPoolObjects(int delta) { m_iDefaultPoolObjects += delta; }

  static constexpr DWORD kRenderStateCount = 256;  // above the highest Direct3D 9 render state
  static constexpr DWORD kSamplerCount = 16;
  static constexpr DWORD kSamplerStateCount = 14;  // D3DSAMP_ values run from 1 to 13

private:
  CDevice(IDirect3D9* owner, D3DDEVTYPE type, HWND window, DWORD behaviorFlags);
  ~CDevice() override;

  // Creates the back buffer and switches the window's mode for a validated description.
  HRESULT ApplySwapChain(const SSwapChainDesc& swapChain);
  // Direct3D's initial states (after creation and every Reset), applied to GL as well.
  void ResetStates();

  ULONG m_iRefCount = 1;
  IDirect3D9* m_pOwner;
  D3DDEVTYPE m_Type;
  HWND m_hWindow;
  DWORD m_iBehaviorFlags;
  std::unique_ptr<d3d9gl::CContext> m_pContext;
  d3d9gl::CBackBuffer m_BackBuffer;
  SSwapChainDesc m_SwapChain;
  uint64_t m_iVideoMemory = 0;  // reserved for the back buffers and the depth buffer
  uint64_t m_iLossEpoch = 0;    // the loss epoch at creation or at the last successful Reset
  bool m_bNeedsReset = false;   // a Reset failed half-way: only another Reset helps
  bool m_bInScene = false;
  int m_iDefaultPoolObjects = 0;
  D3DVIEWPORT9 m_Viewport = {};
  std::array<DWORD, kRenderStateCount> m_RenderStates = {};
  std::array<std::array<DWORD, kSamplerStateCount>, kSamplerCount> m_SamplerStates = {};
  struct SVertexStateDeleter {
    void operator()(SVertexState* state) const;
  };
  std::unique_ptr<SVertexState, SVertexStateDeleter> m_pVertexState;
  // Drops the stream, index and declaration bindings (buffers.cpp).
  void ResetVertexState();

  // Texture stages (textures.cpp): each stage holds a reference on its texture, as Direct3D does.
  void ApplySamplerStates(DWORD stage);
  void ResetTextureStages();
  std::array<IDirect3DBaseTexture9*, kSamplerCount> m_pTextures = {};
  std::array<GLuint, kSamplerCount> m_iSamplers = {};  // GL sampler objects, made on first use
};

// Reference counting of the objects a device makes (buffers, declarations, textures, shaders).
// AddRef and Release count the application's references and return that count. The device's
// bindings (streams, indices, declaration, texture stages, shaders) keep an object alive apart
// from it, as Direct3D 9's runtime does: an application that releases what it made sees 0 whether
// or not the object is still bound. The object holds its device only while the application holds
// the object, so a device whose last reference goes drops its bindings, and with them the objects
// nobody else holds.
class CDeviceChild {
public:
  CDevice* Device() const { return m_pDevice; }
  // For the device's bindings; never seen in AddRef or Release.
  void AddBinding() { ++m_iBindings; }
  void ReleaseBinding();
  // Once made: a default-pool resource, which a strict Reset refuses while the application holds it.
  void CountAsDefaultPool();

protected:
  explicit CDeviceChild(CDevice* device);  // takes a reference on the device
  virtual ~CDeviceChild();
  CDeviceChild(const CDeviceChild&) = delete;
  CDeviceChild& operator=(const CDeviceChild&) = delete;
  ULONG AddRefChild();
  ULONG ReleaseChild();

private:
  CDevice* m_pDevice;
  ULONG m_iRefCount = 1;
  ULONG m_iBindings = 0;
  bool m_bHoldsDevice = true;
  bool m_bDefaultPool = false;
};

// Binds `object` in `slot` (null unbinds), moving the binding reference from the old object.
template <class T>
void Rebind(T** slot, T* object) {
  if (object) object->AddBinding();  // first: the object may be the one bound already
  T* old = *slot;
  *slot = object;
  if (old) old->ReleaseBinding();
}

} // namespace d3d9impl
