// Vertex and index buffers, vertex declarations and the vertex arrays draws read them through.
//
// A buffer keeps a CPU copy that Lock hands out and a GL buffer object that Unlock brings up to
// date, so locks never wait for the GL and read-only locks cost nothing. Declarations are matched
// to program inputs by semantic (usage and usage index), never by their order.
#pragma once

#include <array>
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
  // `written` (when given) receives the bytes the lock may have changed: none for a read-only lock.
  HRESULT Unlock(UINT* writtenOffset = nullptr, UINT* writtenSize = nullptr);

  CDevice* Device() const { return m_pDevice; }
  GLuint Name() const { return m_iName; }
  // Unique for the life of the process, unlike GL names, which come back after deletion: what
  // vertex arrays remember a binding by.
  uint64_t Serial() const { return m_iSerial; }
  UINT Length() const { return UINT(m_Data.size()); }
  const uint8_t* Data() const { return m_Data.data(); }
  DWORD Usage() const { return m_iUsage; }
  D3DPOOL Pool() const { return m_Pool; }

private:
  CDevice* m_pDevice = nullptr;
  std::vector<uint8_t> m_Data;
  GLuint m_iName = 0;
  uint64_t m_iSerial = 0;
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
  UINT IndexCount() const { return m_Store.Length() / IndexSize(); }
  // Lowest and highest of `count` indices from `start` (inside the buffer). The bounds come from
  // what each unlock left in the buffer, per block of indices, so they may be wider than the run
  // itself; `exact` reads the run instead, for when the wide bounds are not good enough.
  void IndexRange(UINT start, UINT count, bool exact, UINT* lowest, UINT* highest) const;

private:
  explicit CIndexBuffer(CDevice* device) : CDeviceChild(device) {}
  ~CIndexBuffer() override = default;
  void UpdateRange(UINT byteOffset, UINT bytes);
  UINT IndexAt(UINT i) const;

  D3DFORMAT m_Format = D3DFMT_INDEX16;
  CBufferStore m_Store;
  std::vector<uint32_t> m_BlockLowest, m_BlockHighest;  // per kIndexBlock indices
};

// The vertex inputs a program reads, by semantic: the attribute location each goes to and what it
// reads when the declaration does not supply it. Kept once per device for every distinct list, so
// that programs of equal inputs share their vertex arrays.
struct SInputLayout {
  struct SInput {
    BYTE usage;
    BYTE usageIndex;
    GLuint location;
    bool integer;       // read as integers (blend indices declared int)
    float fallback[4];  // without an element in the declaration
  };
  std::vector<SInput> inputs;
};

// A GL vertex array for one declaration and one input layout: its attribute formats and which
// buffers they point at, remembered so that a draw re-points only the streams that changed.
struct SVertexArray {
  struct SAttribute {
    GLuint location;
    const D3DVERTEXELEMENT9* element;
    bool integer;
  };
  struct SStream {
    uint64_t serial = 0;  // the buffer's; 0 for none yet
    UINT offset = 0;
    UINT stride = 0;
    bool operator==(const SStream& o) const { return serial == o.serial && offset == o.offset && stride == o.stride; }
  };
  const SInputLayout* layout = nullptr;
  GLuint name = 0;
  std::vector<SAttribute> attributes;
  std::vector<const SInputLayout::SInput*> unfed;  // inputs read from their fallback
  uint32_t streams = 0;                             // bit per stream the attributes read
  std::array<SStream, 16> bound = {};
  uint64_t indices = 0;  // serial of the element buffer bound in it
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
  bool HasTransformedPosition() const { return m_bTransformed; }
  // The vertex array for the layout, made on first use; needs the device's context current.
  SVertexArray& ArrayFor(const SInputLayout& layout);

private:
  explicit CVertexDeclaration(CDevice* device) : CDeviceChild(device) {}
  ~CVertexDeclaration() override;
  std::vector<D3DVERTEXELEMENT9> m_Elements;
  bool m_bTransformed = false;
  std::vector<SVertexArray> m_Arrays;
};

// The device's stream, index and declaration bindings; each keeps its object alive uncounted.
struct CDevice::SVertexState {
  struct SStream {
    CVertexBuffer* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
  };
  std::array<SStream, 16> streams;
  CIndexBuffer* indices = nullptr;
  CVertexDeclaration* declaration = nullptr;
};

// How GL reads a D3DDECLTYPE, and its size in bytes.
struct SAttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalised;
  UINT bytes;
};
const SAttribFormat& AttribFormat(BYTE declType);

} // namespace d3d9impl
