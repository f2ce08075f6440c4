// Vertex and index buffers, vertex declarations and the program a draw runs.
//
// A buffer keeps a CPU copy that Lock hands out and a GL buffer object that Unlock brings up to
// date, so locks never wait for the GL and read-only locks cost nothing. Declarations are matched
// to program inputs by semantic (usage and usage index), never by their order.
#pragma once

#include <cstdint>
#include <vector>

#include "device.h"

namespace d3d9impl {

// Storage and lock state shared by vertex and index buffers; the buffer object holds the device.
class CBufferStore {
public:
  // Reserves video memory for default-pool buffers and makes the GL buffer.
  HRESULT Create(CDevice* device, UINT length, DWORD usage, D3DPOOL pool);
  ~CBufferStore();

  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT Unlock();

  CDevice* Device() const { return m_pDevice; }
  GLuint Name() const { return m_iName; }
  UINT Length() const { return UINT(m_Data.size()); }
  const uint8_t* Data() const { return m_Data.data(); }
  DWORD Usage() const { return m_iUsage; }
  D3DPOOL Pool() const { return m_Pool; }

private:
  CDevice* m_pDevice = nullptr;
  std::vector<uint8_t> m_Data;
  GLuint m_iName = 0;
  DWORD m_iUsage = 0;
  D3DPOOL m_Pool = D3DPOOL_DEFAULT;
  uint64_t m_iVideoMemory = 0;
  bool m_bLocked = false;
  UINT m_iLockOffset = 0;
  UINT m_iLockSize = 0;
  DWORD m_iLockFlags = 0;
};

class CVertexBuffer final : public IDirect3DVertexBuffer9, public CDeviceChild {
public:
  static HRESULT Create(CDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                        IDirect3DVertexBuffer9** buffer);
  ULONG AddRef() override { return AddRefChild(); }
  ULONG Release() override { return ReleaseChild(); }
  HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

  const CBufferStore& Store() const { return m_Store; }

private:
  explicit CVertexBuffer(CDevice* device) : CDeviceChild(device) {}
  ~CVertexBuffer() override = default;
  DWORD m_iFVF = 0;
  CBufferStore m_Store;
};

class CIndexBuffer final : public IDirect3DIndexBuffer9, public CDeviceChild {
public:
  static HRESULT Create(CDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DIndexBuffer9** buffer);
  ULONG AddRef() override { return AddRefChild(); }
  ULONG Release() override { return ReleaseChild(); }
  HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

  const CBufferStore& Store() const { return m_Store; }
  D3DFORMAT Format() const { return m_Format; }
  UINT IndexSize() const { return m_Format == D3DFMT_INDEX32 ? 4 : 2; }

private:
  explicit CIndexBuffer(CDevice* device) : CDeviceChild(device) {}
  ~CIndexBuffer() override = default;
  D3DFORMAT m_Format = D3DFMT_INDEX16;
  CBufferStore m_Store;
};

class CVertexDeclaration final : public IDirect3DVertexDeclaration9, public CDeviceChild {
public:
  // D3DERR_INVALIDCALL unless the elements up to D3DDECL_END are a valid declaration.
  static HRESULT Create(CDevice* device, const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration);
  ULONG AddRef() override { return AddRefChild(); }
  ULONG Release() override { return ReleaseChild(); }
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
  // The elements without the end marker.
  const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_Elements; }
  // The element with this semantic, or null.
  const D3DVERTEXELEMENT9* Find(BYTE usage, BYTE usageIndex) const;

private:
  explicit CVertexDeclaration(CDevice* device) : CDeviceChild(device) {}
  ~CVertexDeclaration() override = default;
  std::vector<D3DVERTEXELEMENT9> m_Elements;
};

// What a draw runs: a linked program, made current and given its uniforms, and where it takes
// each vertex input. Inputs the declaration does not supply get their constant value.
struct SDrawProgram {
  struct SInput {
    BYTE usage;
    BYTE usageIndex;
    GLuint location;
    float constant[4];
  };
  GLuint program = 0;
  std::vector<SInput> inputs;
};

// The seam for programmable shading: while a source is installed on a device, its program runs
// every draw instead of the built-in one. Draws bind the texture stages, then call Prepare, which
// makes the program current with its constants set; null refuses the draw. Render states,
// viewport and vertex inputs are the draw's business either way; the move of positions by half
// a pixel to Direct3D's pixel centres is the program's, as the built-in one does.
class IDrawProgramSource {
public:
  virtual const SDrawProgram* Prepare(CDevice& device, const CVertexDeclaration& declaration) = 0;

protected:
  ~IDrawProgramSource() = default;
};

// Null gives the device back its built-in program.
void SetDrawProgramSource(CDevice& device, IDrawProgramSource* source);

} // namespace d3d9impl
