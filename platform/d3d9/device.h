// IDirect3DDevice9 over an OpenGL core context on the device window. Resource families (buffers,
// textures, shaders) reach the device's GL context through MakeCurrent.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "d3d9.h"
#include "d3d9_internal.h"
#include "d3d9sim.h"
#include "gl_context.h"
#include "gl_state.h"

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
  D3DSWAPEFFECT swapEffect = D3DSWAPEFFECT_DISCARD;
  uint64_t videoMemoryBytes = 0;
};

class CVertexShader;
class CPixelShader;
class CVertexDeclaration;
struct SProgram;
struct SDraw;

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

  // Vertex data and bindings (buffers.cpp).
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vertexBuffer,
                             HANDLE* sharedHandle) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) override;
  HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                          UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;

  // Draws (draw.cpp).
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                               UINT numVertices, UINT startIndex, UINT primitiveCount) override;

  // Textures (textures.cpp).
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;

  // Shaders and their constants (shaders.cpp).
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT SetVertexShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override;
  HRESULT SetPixelShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override;

  // ---- the stand-in's own ----------------------------------------------------------------------

  // Makes the device's context current; false when its window has been destroyed. Every GL call
  // of a device or its resources comes after this, as several devices may share the thread.
  bool MakeCurrent();
  bool IsLost() const;
  D3DDEVTYPE DeviceType() const { return m_Type; }
  DWORD BehaviorFlags() const { return m_iBehaviorFlags; }
  const SSwapChainDesc& SwapChain() const { return m_SwapChain; }
  const d3d9gl::CContext* Context() const { return m_pContext.get(); }
  // The GL state of the device's context: whatever binds or switches GL state on it goes through
  // this, so that draws set only what changed. Valid while the device has a context.
  d3d9gl::CGLState& GL() { return *m_pGL; }
  // A GL program of the library's own helpers (sprites, text) from its two sources, static strings
  // told apart by address: linked at the first call for this device and kept until the device
  // goes, so that every helper on the device shares one; 0 when it does not build (and is not
  // tried again). Needs the context current.
  GLuint HelperProgram(const char* vertex, const char* pixel);

  // Where the frame is drawn: the window's own framebuffer when it matches the back buffer (no
  // copy at Present), else the back buffer's FBO. Chosen at the first drawing of each frame and
  // bound by BeginTarget, which also sets the clip origin; needs the context current. False when
  // there is nothing to draw into.
  bool BeginTarget();
  bool DrawsIntoWindow() const { return m_Target == ETarget::kWindow; }
  bool TargetChosen() const { return m_Target != ETarget::kNone; }
  // Takes back the choice of a BeginTarget after which nothing was drawn, so that the frame
  // chooses at its first real drawing (by then it may be kept for screenshots).
  void UnchooseTarget() { m_Target = ETarget::kNone; }
  // Direct3D's viewport as the GL viewport of the target, and a rectangle of Direct3D pixels as
  // GL's (rows counted from the bottom in the window).
  void ApplyViewport(const D3DVIEWPORT9& viewport);
  void ToGLRect(LONG left, LONG top, LONG right, LONG bottom, GLint* x, GLint* y, GLsizei* w, GLsizei* h) const;
  // The clip-space position a vertex stage writes turned into what GL wants for the target:
  // p * scale + p.w * offset takes Direct3D's pixel centres (and, without clip control, the y
  // flip and depth range) into account.
  void PositionTransform(float scale[4], float offset[4]) const;
  // The back buffer's FBO (also for tests); drawing goes where BeginTarget says.
  d3d9gl::CBackBuffer& BackBuffer() { return m_BackBuffer; }

  IDirect3DBaseTexture9* StageTexture(DWORD stage) const { return stage < kSamplerCount ? m_pTextures[stage] : nullptr; }
  GLuint StageGLTexture(DWORD stage) const;
  // Binds the stage's texture and sampler on the GL unit of its number, sampler parameters
  // brought up to date first (textures.cpp).
  void ApplyTextureStage(DWORD stage);

  // Stream, index and declaration bindings (buffers.cpp).
  struct SVertexState;
  SVertexState& VertexState();
  // What is bound, without adding a reference (null when nothing is): for tests, as bindings do
  // not show in reference counts.
  IDirect3DVertexBuffer9* BoundStream(UINT stream, UINT* offset = nullptr, UINT* stride = nullptr);
  IDirect3DIndexBuffer9* BoundIndices();
  IDirect3DVertexDeclaration9* BoundDeclaration();

  // Shader bindings, constant registers and linked programs (shaders.cpp).
  struct SShaderState;
  SShaderState& ShaderState();
  // The program for the bound shaders and the states that shape it, linked on first use and
  // made current with its constants up to date; null when none can be had.
  SProgram* PrepareProgram(const CVertexDeclaration& declaration);
  // The id of a shader's code, shared by every shader object of equal code (one more object has it).
  uint32_t TakeCodeId(const DWORD* function);
  // One object of the code fewer; the last one takes the code's programs along.
  void ForgetShader(uint32_t codeId);

  // Default-pool resources the application holds (CDeviceChild keeps the count).
  void CountDefaultPoolObjects(int delta) { m_iDefaultPoolObjects += delta; }

  DWORD RenderState(D3DRENDERSTATETYPE state) const { return m_RenderStates[state]; }
  const D3DVIEWPORT9& Viewport() const { return m_Viewport; }

  static constexpr DWORD kRenderStateCount = 256;  // above the highest Direct3D 9 render state
  static constexpr DWORD kSamplerCount = 16;
  static constexpr DWORD kSamplerStateCount = 14;  // D3DSAMP_ values run from 1 to 13

private:
  CDevice(IDirect3D9* owner, D3DDEVTYPE type, HWND window, DWORD behaviorFlags);
  ~CDevice() override;

  // Creates the back buffer and switches the window's mode for a validated description.
  HRESULT ApplySwapChain(const SSwapChainDesc& swapChain);
  // Direct3D's initial states (after creation and every Reset).
  void ResetStates();
  // True when the window's framebuffer can stand in for the back buffer this frame.
  bool WindowCanBeTheBackBuffer() const;
  // The FBO back buffer of the swap chain's size and formats; false when GL cannot have it.
  bool MakeBackBuffer();
  // Clears the window buffers of a new device drawing into them, ahead of its first frame.
  void ClearNewWindowBuffers();
  HRESULT RunDraw(const SDraw& draw);
  void ApplyRenderStates();

  enum class ETarget { kNone, kWindow, kBackBuffer };

  ULONG m_iRefCount = 1;
  IDirect3D9* m_pOwner;
  D3DDEVTYPE m_Type;
  HWND m_hWindow;
  DWORD m_iBehaviorFlags;
  std::unique_ptr<d3d9gl::CContext> m_pContext;
  std::map<std::pair<const char*, const char*>, GLuint> m_HelperPrograms;  // by their sources' addresses
  std::unique_ptr<d3d9gl::CGLState> m_pGL;
  d3d9gl::CBackBuffer m_BackBuffer;
  SSwapChainDesc m_SwapChain;
  ETarget m_Target = ETarget::kNone;  // kNone until the frame's first drawing
  uint64_t m_iVideoMemory = 0;  // reserved for the back buffers and the depth buffer
  uint64_t m_iLossEpoch = 0;    // the loss epoch at creation or at the last successful Reset
  bool m_bNeedsReset = false;   // a Reset failed half-way: only another Reset helps
  bool m_bInScene = false;
  int m_iDefaultPoolObjects = 0;
  // The back buffer still holds the last presented frame: nothing was cleared or drawn since.
  bool m_bPresentedFrameKept = false;
  // Frames are drawn into the back buffer, not the window, so that they can be read back.
  bool m_bKeepPresentedFrames = false;

  friend bool d3d9sim::ReadPresentedFrame(IDirect3DDevice9*, int*, int*, std::vector<uint8_t>*);
  friend void d3d9sim::KeepPresentedFrames(IDirect3DDevice9*, bool);
  D3DVIEWPORT9 m_Viewport = {};
  std::array<DWORD, kRenderStateCount> m_RenderStates = {};
  std::array<std::array<DWORD, kSamplerStateCount>, kSamplerCount> m_SamplerStates = {};

  struct SVertexStateDeleter {
    void operator()(SVertexState* state) const;
  };
  std::unique_ptr<SVertexState, SVertexStateDeleter> m_pVertexState;
  // Drops the stream, index and declaration bindings (buffers.cpp).
  void ResetVertexState();

  struct SShaderStateDeleter {
    void operator()(SShaderState* state) const;
  };
  std::unique_ptr<SShaderState, SShaderStateDeleter> m_pShaderState;
  // Drops the shader bindings and zeroes the constants (shaders.cpp); `programs` also deletes the
  // linked programs (the device is going).
  void ResetShaderState(bool programs);

  // Texture stages (textures.cpp): a stage keeps its texture alive while bound.
  void ResetTextureStages();
  std::array<IDirect3DBaseTexture9*, kSamplerCount> m_pTextures = {};
  std::array<GLuint, kSamplerCount> m_iSamplers = {};  // GL sampler objects, made on first use
  uint32_t m_iDirtySamplers = ~0u;  // stages whose sampler states GL has not been given yet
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
