// Vertex and index buffers, vertex declarations and draws of the Direct3D 9 stand-in, checked
// through the frames it presents.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "../render-device/D3D9Fixture.h"
#include "d3d9.h"
#include "d3d9sim.h"

namespace {

// Pre-transformed vertex: render-target pixels from its top-left, depth, 1/w, colour.
struct STVertex {
  // 16 bytes of floats and a 4-byte colour make 20 bytes. That is the stride UseTransformed binds,
  // with the colour at byte 16 where kTransformedColoured expects it.
  float x, y, z, rhw;
  D3DCOLOR colour;
};

// Clip-space vertex without colour.
struct SClipVertex {
  // 12 bytes, the stride the clip-space draws bind.
  float x, y, z;
};

// Colour listed before position: the draw must find its inputs by semantic, not by order.
const D3DVERTEXELEMENT9 kTransformedColoured[] = {
    {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    D3DDECL_END()};

// Position only, so a draw through it gets no colour input; the clip-space tests expect such draws
// to come out white.
const D3DVERTEXELEMENT9 kClipSpace[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};

// kClear is a mid grey, unlike black, white and the three drawn colours, so an undrawn pixel
// cannot pass for a drawn one. kTolerance is the allowed difference per channel.
const D3DCOLOR kClear = D3DCOLOR_XRGB(0x40, 0x40, 0x40);
const D3DCOLOR kRed = D3DCOLOR_XRGB(0xFF, 0, 0);
const D3DCOLOR kGreen = D3DCOLOR_XRGB(0, 0xFF, 0);
const D3DCOLOR kBlue = D3DCOLOR_XRGB(0, 0, 0xFF);
const int kTolerance = 3;

// A D3DCOLOR is 0xAARRGGBB, so red is bits 16 to 23, green bits 8 to 15 and blue bits 0 to 7;
// alpha is not compared. For example, kRed, 0xFFFF0000, expects 255, 0, 0.
#define EXPECT_COLOUR(frame, x, y, colour) \
  EXPECT_PIXEL(frame, x, y, int(((colour) >> 16) & 0xFF), int(((colour) >> 8) & 0xFF), int((colour) & 0xFF), kTolerance)

// Every vertex gets rhw 1 and the same depth and colour. Depth defaults to 0.5, between 0 and the
// cleared depth of 1.0.
std::vector<STVertex> Triangle(float x0, float y0, float x1, float y1, float x2, float y2, D3DCOLOR colour,
                               float z = 0.5f) {
  return {{x0, y0, z, 1.0f, colour}, {x1, y1, z, 1.0f, colour}, {x2, y2, z, 1.0f, colour}};
}

// Two clockwise triangles over a rectangle of pixels.
std::vector<STVertex> Rectangle(float left, float top, float right, float bottom, D3DCOLOR colour, float z = 0.5f) {
  // Both triangles share the diagonal from the top-left to the bottom-right corner, so together
  // they cover the rectangle once.
  return {{left, top, z, 1.0f, colour},     {right, top, z, 1.0f, colour},   {right, bottom, z, 1.0f, colour},
          {left, top, z, 1.0f, colour},     {right, bottom, z, 1.0f, colour}, {left, bottom, z, 1.0f, colour}};
}

// AddRef followed by Release leaves the count as it was, and Release returns that count.
template <class T>
ULONG RefCount(T* object) {
  object->AddRef();
  return object->Release();
}

// Objects made through the helpers are released at TearDown in the order they were made, before
// the fixture's own teardown runs.
class D3D9Buffers : public D3D9Fixture {
protected:
  void SetUp() override {
    D3D9Fixture::SetUp();
    if (HasFatalFailure()) return;
    CreateDevice(Windowed());
  }

  void TearDown() override {
    for (auto& release : m_Releases) release();
    D3D9Fixture::TearDown();
  }

  IDirect3DVertexBuffer9* VertexBuffer(const void* data, UINT bytes, DWORD usage = 0, D3DPOOL pool = D3DPOOL_MANAGED) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(bytes, usage, 0, pool, &buffer, nullptr));
    if (!buffer) return nullptr;
    m_Releases.push_back([buffer] { buffer->Release(); });
    if (data) Fill(buffer, 0, data, bytes, (usage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0);
    return buffer;
  }

  template <class TVertex>
  IDirect3DVertexBuffer9* VertexBuffer(const std::vector<TVertex>& vertices, DWORD usage = 0,
                                       D3DPOOL pool = D3DPOOL_MANAGED) {
    return VertexBuffer(vertices.data(), UINT(vertices.size() * sizeof(TVertex)), usage, pool);
  }

  // The index size picks the format: 4-byte indices give D3DFMT_INDEX32 and anything else gives
  // D3DFMT_INDEX16.
  template <class TIndex>
  IDirect3DIndexBuffer9* IndexBuffer(const std::vector<TIndex>& indices) {
    IDirect3DIndexBuffer9* buffer = nullptr;
    const UINT bytes = UINT(indices.size() * sizeof(TIndex));
    EXPECT_EQ(D3D_OK, m_pDevice->CreateIndexBuffer(bytes, 0, sizeof(TIndex) == 4 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                                   D3DPOOL_MANAGED, &buffer, nullptr));
    if (!buffer) return nullptr;
    m_Releases.push_back([buffer] { buffer->Release(); });
    void* target = nullptr;
    // Offset and size 0 lock the whole buffer.
    EXPECT_EQ(D3D_OK, buffer->Lock(0, 0, &target, 0));
    std::memcpy(target, indices.data(), bytes);
    EXPECT_EQ(D3D_OK, buffer->Unlock());
    return buffer;
  }

  // Bindings hold the declaration uncounted, so the fixture's reference is what keeps it alive
  // while it is bound.
  IDirect3DVertexDeclaration9* Declaration(const D3DVERTEXELEMENT9* elements) {
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &declaration));
    if (declaration) m_Releases.push_back([declaration] { declaration->Release(); });
    return declaration;
  }

  // An ASSERT in a void helper returns only from the helper; the calling test goes on.
  static void Fill(IDirect3DVertexBuffer9* buffer, UINT offset, const void* data, UINT bytes, DWORD flags) {
    void* target = nullptr;
    ASSERT_EQ(D3D_OK, buffer->Lock(offset, bytes, &target, flags));
    std::memcpy(target, data, bytes);
    ASSERT_EQ(D3D_OK, buffer->Unlock());
  }

  // Binds pre-transformed coloured vertices to stream 0.
  void UseTransformed(IDirect3DVertexBuffer9* buffer) {
    // A fresh declaration is made for each call and kept until TearDown.
    ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(Declaration(kTransformedColoured)));
    ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, buffer, 0, sizeof(STVertex)));
  }

  // Clears, runs the draws inside a scene and returns the presented frame.
  SFrame Frame(const std::function<void()>& draws) {
    // Depth is cleared to 1.0, so draws at any lower depth pass the default less-or-equal test.
    EXPECT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0));
    EXPECT_EQ(D3D_OK, m_pDevice->BeginScene());
    draws();
    EXPECT_EQ(D3D_OK, m_pDevice->EndScene());
    return PresentFrame();
  }

  std::vector<std::function<void()>> m_Releases;
};

// ---- creation ------------------------------------------------------------------------------------

TEST_F(D3D9Buffers, VertexBufferCreationChecksLengthUsageAndPool) {
  // Zero length, render-target usage, the system-memory pool and dynamic usage in the managed pool
  // are refused as invalid calls. A length near 4 GB is refused as out of memory.
  const struct {
    UINT length;
    DWORD usage;
    D3DPOOL pool;
    HRESULT expected;
  } cases[] = {
      {64, 0, D3DPOOL_MANAGED, D3D_OK},
      {64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, D3D_OK},
      {0, 0, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {64, D3DUSAGE_RENDERTARGET, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {64, 0, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
      {64, D3DUSAGE_DYNAMIC, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {0xFFFFFFF0u, 0, D3DPOOL_MANAGED, E_OUTOFMEMORY},
  };
  for (const auto& c : cases) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(c.expected, m_pDevice->CreateVertexBuffer(c.length, c.usage, D3DFVF_XYZ, c.pool, &buffer, nullptr))
        << "length " << c.length << ", usage " << c.usage << ", pool " << c.pool;
    // A refused creation leaves the out pointer null.
    if (c.expected != D3D_OK) {
      EXPECT_EQ(nullptr, buffer);
      continue;
    }
    ASSERT_NE(nullptr, buffer);
    D3DVERTEXBUFFER_DESC desc = {};
    ASSERT_EQ(D3D_OK, buffer->GetDesc(&desc));
    EXPECT_EQ(D3DFMT_VERTEXDATA, desc.Format);
    EXPECT_EQ(D3DRTYPE_VERTEXBUFFER, desc.Type);
    EXPECT_EQ(c.usage, desc.Usage);
    EXPECT_EQ(c.pool, desc.Pool);
    // Size reports the length that was asked for.
    EXPECT_EQ(c.length, desc.Size);
    EXPECT_EQ(DWORD(D3DFVF_XYZ), desc.FVF);
    // The test holds the only reference, so this Release ends the buffer.
    EXPECT_EQ(0u, buffer->Release());
  }
  HANDLE shared = nullptr;
  IDirect3DVertexBuffer9* buffer = nullptr;
  // A shared handle is refused: only a null pointer for it is accepted.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, &shared));
}

// Only the two index formats are accepted. 48 bytes hold 24 16-bit or 12 32-bit indices.
TEST_F(D3D9Buffers, IndexBufferTakesOnlyIndexFormats) {
  const struct {
    D3DFORMAT format;
    HRESULT expected;
  } cases[] = {{D3DFMT_INDEX16, D3D_OK},
               {D3DFMT_INDEX32, D3D_OK},
               {D3DFMT_UNKNOWN, D3DERR_INVALIDCALL},
               {D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL}};
  for (const auto& c : cases) {
    IDirect3DIndexBuffer9* buffer = nullptr;
    EXPECT_EQ(c.expected, m_pDevice->CreateIndexBuffer(48, D3DUSAGE_WRITEONLY, c.format, D3DPOOL_MANAGED, &buffer,
                                                       nullptr))
        << c.format;
    if (!buffer) continue;
    D3DINDEXBUFFER_DESC desc = {};
    ASSERT_EQ(D3D_OK, buffer->GetDesc(&desc));
    EXPECT_EQ(c.format, desc.Format);
    EXPECT_EQ(D3DRTYPE_INDEXBUFFER, desc.Type);
    EXPECT_EQ(DWORD(D3DUSAGE_WRITEONLY), desc.Usage);
    EXPECT_EQ(48u, desc.Size);
    EXPECT_EQ(0u, buffer->Release());
  }
}

TEST_F(D3D9Buffers, OnlyTheDefaultPoolCountsAgainstVideoMemory) {
  d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
  const uint64_t inUse = d3d9sim::VideoMemoryInUse();
  // The adapter is given room for exactly 1024 bytes more than are now in use.
  adapter.videoMemoryBytes = inUse + 1024;
  d3d9sim::SetAdapter(adapter);

  IDirect3DVertexBuffer9* first = nullptr;
  IDirect3DVertexBuffer9* second = nullptr;
  IDirect3DIndexBuffer9* managed = nullptr;
  // The 1024-byte dynamic buffer in the default pool fills that room. After it, even 4 more bytes
  // in the default pool fail, while 4096 bytes in the managed pool succeed.
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(1024, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &first, nullptr));
  EXPECT_EQ(inUse + 1024, d3d9sim::VideoMemoryInUse());
  EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, m_pDevice->CreateVertexBuffer(4, 0, 0, D3DPOOL_DEFAULT, &second, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateIndexBuffer(4096, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &managed, nullptr));

  // Releasing the first buffer gives back its 1024 bytes, and the 4-byte buffer then fits.
  EXPECT_EQ(0u, first->Release());
  EXPECT_EQ(inUse, d3d9sim::VideoMemoryInUse());
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(4, 0, 0, D3DPOOL_DEFAULT, &second, nullptr));
  EXPECT_EQ(0u, second->Release());
  EXPECT_EQ(0u, managed->Release());
}

// Each failure is queued for its own kind of call, and only the next call of that kind fails; the
// calls after it succeed.
TEST_F(D3D9Buffers, InjectedCreationFaultsFailTheNextCreationOnly) {
  d3d9sim::FailNext(d3d9sim::ECall::kCreateVertexBuffer, E_OUTOFMEMORY);
  d3d9sim::FailNext(d3d9sim::ECall::kCreateIndexBuffer, D3DERR_OUTOFVIDEOMEMORY);
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
  EXPECT_EQ(E_OUTOFMEMORY, m_pDevice->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr));
  EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, m_pDevice->CreateIndexBuffer(16, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices,
                                                                  nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateIndexBuffer(16, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr));
  vertices->Release();
  indices->Release();
}

// ---- locks ---------------------------------------------------------------------------------------

TEST_F(D3D9Buffers, LockRangesAndFlagsAreChecked) {
  // A size of 0 locks to the end. Offset 60 with 8 bytes reaches byte 68 of 64, and offset 65
  // starts past the end. D3DLOCK_DISCARD needs a dynamic buffer, and read-only locks may not be
  // combined with D3DLOCK_DISCARD or D3DLOCK_NOOVERWRITE.
  const struct {
    bool dynamic;
    UINT offset, size;
    DWORD flags;
    HRESULT expected;
  } cases[] = {
      {false, 0, 0, 0, D3D_OK},
      {false, 16, 48, D3DLOCK_NOSYSLOCK, D3D_OK},
      {false, 0, 0, D3DLOCK_NOOVERWRITE, D3D_OK},
      {false, 60, 8, 0, D3DERR_INVALIDCALL},
      {false, 65, 0, 0, D3DERR_INVALIDCALL},
      {false, 0, 0, D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
      {true, 0, 0, D3DLOCK_DISCARD, D3D_OK},
      {true, 0, 0, D3DLOCK_READONLY | D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
      {true, 0, 0, D3DLOCK_READONLY | D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
  };
  IDirect3DVertexBuffer9* fixed = VertexBuffer(nullptr, 64);
  IDirect3DVertexBuffer9* dynamic = VertexBuffer(nullptr, 64, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT);
  for (const auto& c : cases) {
    IDirect3DVertexBuffer9* buffer = c.dynamic ? dynamic : fixed;
    void* data = nullptr;
    EXPECT_EQ(c.expected, buffer->Lock(c.offset, c.size, &data, c.flags))
        << (c.dynamic ? "dynamic" : "static") << " " << c.offset << "+" << c.size << " flags " << c.flags;
    if (c.expected == D3D_OK) {
      EXPECT_EQ(c.flags, d3d9sim::LastBufferLockFlags());
      EXPECT_EQ(D3D_OK, buffer->Unlock());
    }
  }

  void* data = nullptr;
  // Unlocking a buffer that is not locked and locking one that already is are both refused.
  EXPECT_EQ(D3DERR_INVALIDCALL, fixed->Unlock()) << "not locked";
  ASSERT_EQ(D3D_OK, fixed->Lock(0, 0, &data, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, fixed->Lock(0, 0, &data, 0)) << "locked already";
  EXPECT_EQ(D3D_OK, fixed->Unlock());
}

TEST_F(D3D9Buffers, WritesThroughARangeReadBackAtTheirOffset) {
  // 32 zero indices of 2 bytes each, 64 bytes in all.
  IDirect3DIndexBuffer9* buffer = IndexBuffer(std::vector<uint16_t>(32, 0));
  const uint16_t written[4] = {11, 22, 33, 44};
  void* data = nullptr;
  // Bytes 20 to 27 are indices 20 / 2 = 10 to 13. The checks on indices 9 and 14 show that the
  // write stayed inside that range.
  ASSERT_EQ(D3D_OK, buffer->Lock(20, 8, &data, 0));
  std::memcpy(data, written, sizeof(written));
  ASSERT_EQ(D3D_OK, buffer->Unlock());

  ASSERT_EQ(D3D_OK, buffer->Lock(0, 0, &data, D3DLOCK_READONLY));
  const uint16_t* all = static_cast<const uint16_t*>(data);
  EXPECT_EQ(0, all[9]);
  EXPECT_EQ(0, std::memcmp(all + 10, written, sizeof(written)));
  EXPECT_EQ(0, all[14]);
  EXPECT_EQ(D3D_OK, buffer->Unlock());
}

// ---- declarations --------------------------------------------------------------------------------

TEST_F(D3D9Buffers, DeclarationsAreValidatedUpToTheEndMarker) {
  const D3DVERTEXELEMENT9 position = {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0};
  // Each declaration built by with is the position element, one more element, and the end marker.
  auto with = [&](D3DVERTEXELEMENT9 second) {
    return std::vector<D3DVERTEXELEMENT9>{position, second, D3DDECL_END()};
  };
  std::vector<D3DVERTEXELEMENT9> tooMany, mostAllowed;
  // Element i is a 4-byte float at byte 4 * i. Its usage is TEXCOORD + i / 16 and its usage index
  // is i % 16, so every usage pair is distinct and only the count can fail. mostAllowed keeps the
  // first 64 elements.
  for (int i = 0; i < 65; ++i)
    tooMany.push_back({0, WORD(4 * i), D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, BYTE(D3DDECLUSAGE_TEXCOORD + i / 16),
                       BYTE(i % 16)});
  mostAllowed.assign(tooMany.begin(), tooMany.begin() + 64);
  tooMany.push_back(D3DDECL_END());
  mostAllowed.push_back(D3DDECL_END());

  // Stream numbers and usage indices must stay below 16, and offsets must be multiples of 4, which
  // 14 is not. Usages past D3DDECLUSAGE_SAMPLE and method 1 are refused. A usage pair may appear
  // only once, even across streams.
  const struct {
    const char* what;
    std::vector<D3DVERTEXELEMENT9> elements;
    HRESULT expected;
  } cases[] = {
      {"two elements", with({0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}), D3D_OK},
      {"64 elements", mostAllowed, D3D_OK},
      {"stream 15", with({15, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}), D3D_OK},
      {"stream 16", with({16, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}), D3DERR_INVALIDCALL},
      {"unknown type", with({0, 12, D3DDECLTYPE_UNUSED, 0, D3DDECLUSAGE_TEXCOORD, 0}), D3DERR_INVALIDCALL},
      {"unknown usage", with({0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_SAMPLE + 1, 0}), D3DERR_INVALIDCALL},
      {"unknown method", with({0, 12, D3DDECLTYPE_FLOAT1, 1, D3DDECLUSAGE_TEXCOORD, 0}), D3DERR_INVALIDCALL},
      {"usage index 16", with({0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 16}), D3DERR_INVALIDCALL},
      {"unaligned offset", with({0, 14, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 0}), D3DERR_INVALIDCALL},
      {"same usage twice", with({1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}), D3DERR_INVALIDCALL},
      {"65 elements", tooMany, D3DERR_INVALIDCALL},
  };
  for (const auto& c : cases) {
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(c.expected, m_pDevice->CreateVertexDeclaration(c.elements.data(), &declaration)) << c.what;
    if (!declaration) continue;
    UINT count = 0;
    // A null array asks only for the count, which includes the end marker, as does the vector's
    // size.
    ASSERT_EQ(D3D_OK, declaration->GetDeclaration(nullptr, &count));
    ASSERT_EQ(c.elements.size(), count) << c.what;
    std::vector<D3DVERTEXELEMENT9> copy(count);
    ASSERT_EQ(D3D_OK, declaration->GetDeclaration(copy.data(), &count));
    // The stored declaration is the one given, byte for byte.
    EXPECT_EQ(0, std::memcmp(c.elements.data(), copy.data(), count * sizeof(D3DVERTEXELEMENT9))) << c.what;
    EXPECT_EQ(0u, declaration->Release());
  }
}

// ---- references ----------------------------------------------------------------------------------

TEST_F(D3D9Buffers, ObjectsKeepTheDeviceAndBindingsKeepTheObjectsUncounted) {
  // Each object created adds one reference to the device, so the vertex buffer, the index buffer
  // and the declaration bring it to alone + 3.
  const ULONG alone = RefCount(m_pDevice);
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(kClipSpace, &declaration));
  EXPECT_EQ(alone + 3, RefCount(m_pDevice));

  // A binding is the runtime's own business: the application's count does not move.
  ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, vertices, 0, 12));
  ASSERT_EQ(D3D_OK, m_pDevice->SetIndices(indices));
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(declaration));
  // Each object still has just the test's one reference.
  EXPECT_EQ(1u, RefCount(vertices));
  EXPECT_EQ(1u, RefCount(indices));
  EXPECT_EQ(1u, RefCount(declaration));

  // Released by the application but still bound: the objects live on, holding the device no more.
  EXPECT_EQ(0u, vertices->Release());
  EXPECT_EQ(0u, indices->Release());
  EXPECT_EQ(0u, declaration->Release());
  // Each release also dropped that object's device reference, so the device is back to alone.
  EXPECT_EQ(alone, RefCount(m_pDevice));
  EXPECT_EQ(D3D_OK, m_pDevice->BeginScene());
  // 64 bytes at stride 12 give 5 vertices, and the draw reads 3 of them.
  EXPECT_EQ(D3D_OK, m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1)) << "drawn from what is bound";
  EXPECT_EQ(D3D_OK, m_pDevice->EndScene());

  // Unbinding lets them go; the device is still whole.
  ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, nullptr, 0, 0));
  ASSERT_EQ(D3D_OK, m_pDevice->SetIndices(nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(nullptr));
  EXPECT_EQ(alone, RefCount(m_pDevice));
}

// The application releases both objects while they stay bound, and then releases the device.
TEST_F(D3D9Buffers, DeviceReleasedWhileObjectsAreBoundTakesThemWithIt) {
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &vertices, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(kClipSpace, &declaration));
  ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, vertices, 0, 12));
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(declaration));
  EXPECT_EQ(0u, vertices->Release());
  EXPECT_EQ(0u, declaration->Release());
  const uint64_t inUse = d3d9sim::VideoMemoryInUse();
  // No cycle between the device and what it binds: its last release ends it, and them.
  EXPECT_EQ(0u, m_pDevice->Release());
  // The device is gone, so the fixture must not use the pointer again.
  m_pDevice = nullptr;
  EXPECT_GT(inUse, d3d9sim::VideoMemoryInUse()) << "the default-pool buffer went with the device";
}

// These objects are also registered for release at TearDown. After Reset each still has exactly
// the test's one reference, so Reset neither releases them nor adds to them, and the default-pool
// vertex buffer can still be locked.
TEST_F(D3D9Buffers, ResetLeavesNothingBound) {
  IDirect3DVertexBuffer9* vertices = VertexBuffer(nullptr, 64, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT);
  IDirect3DIndexBuffer9* indices = IndexBuffer(std::vector<uint16_t>(4, 0));
  IDirect3DVertexDeclaration9* declaration = Declaration(kClipSpace);
  ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, vertices, 0, 12));
  ASSERT_EQ(D3D_OK, m_pDevice->SetIndices(indices));
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(declaration));
  D3DPRESENT_PARAMETERS pp = Windowed();
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&pp));
  EXPECT_EQ(1u, RefCount(vertices));
  EXPECT_EQ(1u, RefCount(indices));
  EXPECT_EQ(1u, RefCount(declaration));
  // The buffers themselves survive it, the default pool's as well.
  void* data = nullptr;
  EXPECT_EQ(D3D_OK, vertices->Lock(0, 0, &data, 0));
  EXPECT_EQ(D3D_OK, vertices->Unlock());
}

TEST_F(D3D9Buffers, StreamBindingsAreChecked) {
  IDirect3DVertexBuffer9* buffer = VertexBuffer(nullptr, 256);
  // Stream 15 is the last one; stride 255 is the largest accepted, and offset 4 is aligned.
  EXPECT_EQ(D3D_OK, m_pDevice->SetStreamSource(15, buffer, 4, 255));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetStreamSource(16, buffer, 0, 16));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetStreamSource(0, buffer, 0, 256)) << "stride above the caps";
  // Stream offsets must be multiples of 4.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetStreamSource(0, buffer, 2, 16)) << "unaligned offset";

  // Objects of one device cannot be bound to another.
  const HWND otherWindow = MakeWindow(16, 16);
  // The second device gets its own window.
  D3DPRESENT_PARAMETERS pp = Windowed();
  pp.hDeviceWindow = otherWindow;
  IDirect3DDevice9* other = nullptr;
  ASSERT_EQ(D3D_OK, m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, otherWindow,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &other));
  EXPECT_EQ(D3DERR_INVALIDCALL, other->SetStreamSource(0, buffer, 0, 16));
  // The test holds the second device's only reference.
  EXPECT_EQ(0u, other->Release());
}

// ---- draws ---------------------------------------------------------------------------------------

TEST_F(D3D9Buffers, TransformedTrianglesKeepTheirColourAndPlace) {
  // Red covers the top-left corner out to x 60 and y 44, and blue the bottom-right from x 10 and y
  // 10. Both turn clockwise on screen, so the default culling keeps them.
  std::vector<STVertex> vertices = Triangle(0, 0, 60, 0, 0, 44, kRed);
  const std::vector<STVertex> blue = Triangle(63, 10, 63, 47, 10, 47, kBlue);
  vertices.insert(vertices.end(), blue.begin(), blue.end());
  UseTransformed(VertexBuffer(vertices));
  const SFrame frame = Frame([&] { EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2)); });
  EXPECT_COLOUR(frame, 8, 8, kRed);     // near the top-left corner: the origin is there
  EXPECT_COLOUR(frame, 56, 40, kBlue);  // red and blue not swapped
  // (62, 3) lies right of the red edge, which ends at x 60, and above blue, which starts at y 10.
  // (4, 45) lies below red and left of blue's edge, which at y 45 is near x 13.
  EXPECT_COLOUR(frame, 62, 3, kClear);
  EXPECT_COLOUR(frame, 4, 45, kClear);
}

TEST_F(D3D9Buffers, ClipSpacePositionsWithoutColourDrawWhite) {
  // The top-left quarter of the viewport in clip space, as a strip.
  const std::vector<SClipVertex> strip = {{-1, 1, 0.5f}, {0, 1, 0.5f}, {-1, 0, 0.5f}, {0, 0, 0.5f}};
  // Clip x from -1 to 0 and y from 1 to 0 are the left and top halves: pixels 0 to 32 across and 0
  // to 24 down of the 64 by 48 viewport.
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(Declaration(kClipSpace)));
  ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, VertexBuffer(strip), 0, sizeof(SClipVertex)));
  // Culling is off so that the result does not depend on the winding of the strip's triangles.
  ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
  const SFrame frame = Frame([&] { EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2)); });
  // (16, 12) lies in the quarter; (48, 12) lies right of it and (16, 36) below it.
  EXPECT_COLOUR(frame, 16, 12, D3DCOLOR_XRGB(0xFF, 0xFF, 0xFF));
  EXPECT_COLOUR(frame, 48, 12, kClear);
  EXPECT_COLOUR(frame, 16, 36, kClear);
}

TEST_F(D3D9Buffers, IndexedDrawsUseBaseVertexStartIndexAndBothIndexSizes) {
  // Vertices 0-3 cover the right half in green, 4-7 the left half in red; with base vertex 4 the
  // indices 0-3 reach the red ones. The first three indices would be out of range if used.
  std::vector<STVertex> vertices = {{32, 0, 0.5f, 1, kGreen}, {64, 0, 0.5f, 1, kGreen}, {64, 48, 0.5f, 1, kGreen},
                                    {32, 48, 0.5f, 1, kGreen}, {0, 0, 0.5f, 1, kRed},    {32, 0, 0.5f, 1, kRed},
                                    {32, 48, 0.5f, 1, kRed},   {0, 48, 0.5f, 1, kRed}};
  UseTransformed(VertexBuffer(vertices));
  // Indices 3 to 8 are 0 1 2 0 2 3; with base vertex 4 they reach vertices 4 to 7, which minimum
  // index 0 and 4 vertices cover.
  const std::vector<uint32_t> indices = {100, 100, 100, 0, 1, 2, 0, 2, 3};
  for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
    // The 16-bit buffer is built from the same values, since 100 fits in 16 bits.
    if (format == D3DFMT_INDEX16)
      ASSERT_EQ(D3D_OK, m_pDevice->SetIndices(IndexBuffer(std::vector<uint16_t>(indices.begin(), indices.end()))));
    else
      ASSERT_EQ(D3D_OK, m_pDevice->SetIndices(IndexBuffer(indices)));
    const SFrame frame =
        Frame([&] { EXPECT_EQ(D3D_OK, m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 3, 2)); });
    SCOPED_TRACE(format == D3DFMT_INDEX16 ? "16-bit indices" : "32-bit indices");
    EXPECT_COLOUR(frame, 8, 8, kRed);
    EXPECT_COLOUR(frame, 24, 40, kRed);
    // (48, 24) lies in the green half, which no index used reaches.
    EXPECT_COLOUR(frame, 48, 24, kClear);
  }
}

// The range of index values a draw may reach is kept per block of the buffer at every unlock, so
// a draw does not read its indices; what a later lock writes must count, up or down.
TEST_F(D3D9Buffers, IndexRangesFollowEveryUnlock) {
  // Three vertices, so every index drawn must be 0, 1 or 2.
  UseTransformed(VertexBuffer(Triangle(8, 8, 56, 8, 8, 40, kRed)));  // vertices 0 to 2
  // 600 indices make 1200 bytes; the draw reads indices 300 to 302.
  std::vector<uint16_t> indices(600, 0);
  indices[300] = 0;
  indices[301] = 1;
  indices[302] = 2;
  IDirect3DIndexBuffer9* buffer = IndexBuffer(indices);
  ASSERT_EQ(D3D_OK, m_pDevice->SetIndices(buffer));
  // Each write locks just the 2 bytes of one index, so every write has its own unlock.
  auto write = [&](UINT at, uint16_t value) {
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, buffer->Lock(at * 2, 2, &data, 0));
    std::memcpy(data, &value, 2);
    ASSERT_EQ(D3D_OK, buffer->Unlock());
  };
  auto draw = [&] { return m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 300, 1); };
  ASSERT_EQ(D3D_OK, m_pDevice->BeginScene());
  EXPECT_EQ(D3D_OK, draw());
  // Index 301 becomes 3 and the draw is refused. Putting 1 back must lower the kept range for the
  // draw to pass again.
  write(301, 3);
  EXPECT_EQ(D3DERR_INVALIDCALL, draw()) << "index 3 is past the vertices";
  write(301, 1);
  EXPECT_EQ(D3D_OK, draw()) << "the range came down again";
  write(299, 40000);
  EXPECT_EQ(D3D_OK, draw()) << "a large index beside the run, in the same block, is not read";
  // Starting at 299 takes in the 40000, so the draw is refused.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 299, 1));
  // A read-only lock changes nothing the range would have to follow.
  void* data = nullptr;
  ASSERT_EQ(D3D_OK, buffer->Lock(0, 0, &data, D3DLOCK_READONLY));
  ASSERT_EQ(D3D_OK, buffer->Unlock());
  EXPECT_EQ(D3D_OK, draw());
  EXPECT_EQ(D3D_OK, m_pDevice->EndScene());
}

TEST_F(D3D9Buffers, CullModeNamesTheWindingSeenOnScreen) {
  // On screen, with y growing downward, (8, 8) to (56, 8) to (8, 40) turns clockwise, and the
  // second order turns the other way. D3DCULL_CCW removes counter-clockwise triangles, D3DCULL_CW
  // removes clockwise ones, and D3DCULL_NONE removes neither.
  const std::vector<STVertex> clockwise = Triangle(8, 8, 56, 8, 8, 40, kRed);
  const std::vector<STVertex> counterClockwise = Triangle(8, 8, 8, 40, 56, 8, kRed);
  const struct {
    DWORD cull;
    bool clockwise;
    bool drawn;
  } cases[] = {
      {D3DCULL_CCW, true, true}, {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false},
      {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true},  {D3DCULL_NONE, false, true},
  };
  IDirect3DVertexBuffer9* buffers[2] = {VertexBuffer(clockwise), VertexBuffer(counterClockwise)};
  for (const auto& c : cases) {
    UseTransformed(buffers[c.clockwise ? 0 : 1]);
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_CULLMODE, c.cull));
    const SFrame frame = Frame([&] { EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)); });
    SCOPED_TRACE(::testing::Message() << "cull " << c.cull << (c.clockwise ? ", clockwise" : ", counter-clockwise"));
    EXPECT_COLOUR(frame, 16, 16, c.drawn ? kRed : kClear);
  }
}

TEST_F(D3D9Buffers, DepthTestBlendingAndFillModeApplyAtDrawTime) {
  // Near blue first, far red over the same pixels.
  std::vector<STVertex> vertices = Rectangle(0, 0, 64, 48, kBlue, 0.2f);
  // Blue at depth 0.2 is drawn first and red at 0.8 second, both over all 64 by 48 pixels: 12
  // vertices, 4 triangles.
  const std::vector<STVertex> far = Rectangle(0, 0, 64, 48, kRed, 0.8f);
  vertices.insert(vertices.end(), far.begin(), far.end());
  const std::vector<STVertex> halfRed = Rectangle(0, 0, 64, 48, D3DCOLOR_ARGB(0x80, 0xFF, 0, 0));
  const std::vector<STVertex> triangle = Triangle(4, 4, 60, 4, 4, 44, kGreen);
  IDirect3DVertexBuffer9* depthPair = VertexBuffer(vertices);
  IDirect3DVertexBuffer9* blended = VertexBuffer(halfRed);
  IDirect3DVertexBuffer9* outline = VertexBuffer(triangle);

  // With the depth test on, red fails less-or-equal against 0.2 and blue stays. Without depth
  // writes the depth stays at 1.0 from the clear, so red passes. Alpha 0x80 red blended over the
  // blue clear gives 255 * 128 / 255 = 128 red and 255 * 127 / 255 = 127 blue, which is 0x80 and
  // 0x7F. Wireframe draws only the edges, so (16, 16) inside the triangle stays clear.
  const struct {
    const char* what;
    IDirect3DVertexBuffer9* buffer;
    UINT triangles;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
    D3DCOLOR clear;
    D3DCOLOR expected;
  } cases[] = {
      {"depth test on", depthPair, 4, {}, kClear, kBlue},
      {"depth test off", depthPair, 4, {{D3DRS_ZENABLE, D3DZB_FALSE}}, kClear, kRed},
      {"depth test always", depthPair, 4, {{D3DRS_ZFUNC, D3DCMP_ALWAYS}}, kClear, kRed},
      {"no depth writes", depthPair, 4, {{D3DRS_ZWRITEENABLE, FALSE}}, kClear, kRed},
      {"no blending", blended, 2, {}, kBlue, kRed},
      {"alpha blending", blended, 2,
       {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}},
       kBlue, D3DCOLOR_XRGB(0x80, 0, 0x7F)},
      {"solid", outline, 1, {}, kClear, kGreen},
      {"wireframe leaves the inside", outline, 1, {{D3DRS_FILLMODE, D3DFILL_WIREFRAME}}, kClear, kClear},
  };
  for (const auto& c : cases) {
    UseTransformed(c.buffer);
    for (const auto& state : c.states) ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(state.first, state.second));
    EXPECT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c.clear, 1.0f, 0));
    EXPECT_EQ(D3D_OK, m_pDevice->BeginScene());
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, c.triangles));
    EXPECT_EQ(D3D_OK, m_pDevice->EndScene());
    const SFrame frame = PresentFrame();
    SCOPED_TRACE(c.what);
    EXPECT_COLOUR(frame, 16, 16, c.expected);
    // Back to the defaults for the next case.
    const D3DRENDERSTATETYPE touched[] = {D3DRS_ZENABLE, D3DRS_ZFUNC, D3DRS_ZWRITEENABLE, D3DRS_ALPHABLENDENABLE,
                                          D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_FILLMODE};
    // The values match touched in order.
    const DWORD defaults[] = {D3DZB_TRUE, D3DCMP_LESSEQUAL, TRUE, FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, D3DFILL_SOLID};
    for (size_t i = 0; i < sizeof(touched) / sizeof(touched[0]); ++i)
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(touched[i], defaults[i]));
  }
}

// x 32, y 0, 32 wide and 48 high, with depth 0 to 1: the right half.
TEST_F(D3D9Buffers, DrawsLandInTheViewport) {
  const D3DVIEWPORT9 rightHalf = {32, 0, 32, 48, 0.0f, 1.0f};
  const std::vector<SClipVertex> wholeViewport = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
  IDirect3DVertexBuffer9* quad = VertexBuffer(wholeViewport);
  // Straddles the viewport's left edge.
  IDirect3DVertexBuffer9* corner = VertexBuffer(Triangle(16, 0, 56, 0, 16, 40, kRed));
  const SFrame frame = Frame([&] {
    // Set after the clear, which covers only the viewport.
    ASSERT_EQ(D3D_OK, m_pDevice->SetViewport(&rightHalf));
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(Declaration(kClipSpace)));
    ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, quad, 0, sizeof(SClipVertex)));
    // The clip-space quad fills the viewport its positions map to, white because it has no colour.
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    UseTransformed(corner);
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
  });
  EXPECT_COLOUR(frame, 16, 24, kClear);
  // (52, 40) lies in the viewport but past the red triangle's edge, where x + y = 56, so it stays
  // white from the quad. (16, 24) lies left of the viewport.
  EXPECT_COLOUR(frame, 52, 40, D3DCOLOR_XRGB(0xFF, 0xFF, 0xFF));
  // Pre-transformed positions are render-target pixels; the viewport only clips them.
  EXPECT_COLOUR(frame, 38, 6, kRed);
  // (20, 6) is inside the triangle but left of x 32.
  EXPECT_COLOUR(frame, 20, 6, kClear);
}

// Stride 0 on stream 1 makes every vertex read the same 4 bytes at offset 4, colours[1], which is
// green. Stream 0's own colour field, red, is not in the declaration and goes unread.
TEST_F(D3D9Buffers, SecondStreamWithStrideZeroGivesEveryVertexTheSameColour) {
  const D3DVERTEXELEMENT9 twoStreams[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
      {1, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END()};
  const std::vector<STVertex> positions = Triangle(8, 8, 56, 8, 8, 40, kRed);
  const D3DCOLOR colours[2] = {kRed, kGreen};  // the colour element sits at byte 4
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(Declaration(twoStreams)));
  ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, VertexBuffer(positions), 0, sizeof(STVertex)));
  ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(1, VertexBuffer(colours, sizeof(colours)), 0, 0));
  const SFrame frame = Frame([&] { EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)); });
  EXPECT_COLOUR(frame, 16, 16, kGreen);
}

TEST_F(D3D9Buffers, NoOverwriteKeepsEarlierDataAndDiscardStartsAfresh) {
  // Six vertices, 120 bytes, room for two triangles.
  IDirect3DVertexBuffer9* buffer = VertexBuffer(nullptr, 6 * sizeof(STVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                D3DPOOL_DEFAULT);
  const std::vector<STVertex> left = Triangle(2, 4, 28, 4, 2, 44, kRed);
  const std::vector<STVertex> right = Triangle(34, 4, 62, 4, 34, 44, kBlue);
  const std::vector<STVertex> leftAgain = Triangle(2, 4, 28, 4, 2, 44, kGreen);
  const UINT triangleBytes = 3 * sizeof(STVertex);
  Fill(buffer, 0, left.data(), triangleBytes, D3DLOCK_DISCARD);
  UseTransformed(buffer);

  SFrame frame = Frame([&] {
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    // Written with D3DLOCK_NOOVERWRITE inside the scene, after the first draw, into bytes 60 to
    // 119, which that draw did not use; both triangles show.
    Fill(buffer, triangleBytes, right.data(), triangleBytes, D3DLOCK_NOOVERWRITE);
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1));
  });
  EXPECT_COLOUR(frame, 8, 10, kRed);
  EXPECT_COLOUR(frame, 40, 10, kBlue);

  frame = Frame([&] {
    // D3DLOCK_DISCARD starts the buffer afresh. Only the first triangle is written again, in
    // green, and only it is drawn, so the right half stays clear.
    Fill(buffer, 0, leftAgain.data(), triangleBytes, D3DLOCK_DISCARD);
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
  });
  EXPECT_COLOUR(frame, 8, 10, kGreen);
  EXPECT_COLOUR(frame, 40, 10, kClear);

  void* data = nullptr;
  IDirect3DVertexBuffer9* fixed = VertexBuffer(left);
  EXPECT_EQ(D3DERR_INVALIDCALL, fixed->Lock(0, 0, &data, D3DLOCK_DISCARD)) << "discard needs a dynamic buffer";
}

// Drawing outside BeginScene and EndScene is refused.
TEST_F(D3D9Buffers, DrawsNeedASceneAndEverythingTheyRead) {
  UseTransformed(VertexBuffer(Triangle(8, 8, 56, 8, 8, 40, kRed)));
  ASSERT_EQ(D3D_OK, m_pDevice->SetIndices(IndexBuffer(std::vector<uint16_t>{0, 1, 2})));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)) << "outside a scene";

  ASSERT_EQ(D3D_OK, m_pDevice->BeginScene());
  // Three vertices and three indices are bound. Starting at vertex 1, a triangle needs vertices 1
  // to 3, and primitive type 7 is unknown. 0x100000 points are too many for one draw. Base vertex
  // 1 moves the indices up to vertices 1 to 3, base vertex -1 is refused, and start index 1 reads
  // indices 1 to 3 of 3.
  const struct {
    const char* what;
    std::function<HRESULT()> draw;
    HRESULT expected;
  } cases[] = {
      {"list", [&] { return m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); }, D3D_OK},
      {"indexed list", [&] { return m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1); }, D3D_OK},
      {"vertex past the end", [&] { return m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1); }, D3DERR_INVALIDCALL},
      {"unknown primitive", [&] { return m_pDevice->DrawPrimitive(D3DPRIMITIVETYPE(7), 0, 1); }, D3DERR_INVALIDCALL},
      {"too many primitives", [&] { return m_pDevice->DrawPrimitive(D3DPT_POINTLIST, 0, 0x100000); },
       D3DERR_INVALIDCALL},
      {"base vertex past the end",
       [&] { return m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 3, 0, 1); }, D3DERR_INVALIDCALL},
      {"negative vertex", [&] { return m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 3, 0, 1); },
       D3DERR_INVALIDCALL},
      {"index past the end", [&] { return m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 1, 1); },
       D3DERR_INVALIDCALL},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.draw()) << c.what;

  ASSERT_EQ(D3D_OK, m_pDevice->SetIndices(nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1)) << "no indices";
  ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, nullptr, 0, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)) << "no stream";
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)) << "no declaration";
  // A declaration with colour but no position cannot be drawn.
  const D3DVERTEXELEMENT9 colourOnly[] = {
      {0, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END()};
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(Declaration(colourOnly)));
  // 64 bytes at stride 4 give 16 colours, so only the missing position is at fault.
  ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, VertexBuffer(nullptr, 64), 0, 4));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)) << "no position";
  EXPECT_EQ(D3D_OK, m_pDevice->EndScene());
}

} // namespace
