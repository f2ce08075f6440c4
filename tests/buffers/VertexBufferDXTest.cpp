// The Direct3D root buffers, vertex and index alike: device storage, locks, the dynamic ring,
// size limits, sharing rules and binding.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "BufferFixture.h"
#include "CRenderDeviceDX.h"
#include "device.h"

namespace buffertest {
namespace {

// What differs between the two kinds of root for the cases run on both.
struct SRootKind {
  const char* name;
  TMeshDataStruct layout;
  d3d9sim::ECall creation;
  std::string noun;  // in the messages: "vertex" or "index"
  std::string creationFailure;
};

// Each case that loops over this table runs once with a colour-position vertex root and once with
// a 16-bit index root. The name labels the trace, the layout and creation call pick the kind, and
// creationFailure is the fatal message expected when that creation call returns
// D3DERR_INVALIDCALL.
const SRootKind kRootKinds[] = {
    {"vertex", kPosColour, d3d9sim::ECall::kCreateVertexBuffer, "vertex", "Invalid call to CreateVertexBuffer"},
    {"index", kIndex16, d3d9sim::ECall::kCreateIndexBuffer, "index", "Invalid call to CreateIndexBuffer"},
};

class RootBufferTest : public BufferFixture {
protected:
  // A root of the manager's kind for the layout, not recorded by the manager.
  std::unique_ptr<nox::CBuffer> MakeRoot(const TMeshDataStruct& dataType, uint32_t iCount, uint32_t iCaps = 0,
                                         bool bAllocate = true) {
    // The unique_ptr owns the root, so it is destroyed at the end of the caller's scope. The
    // allocation test below relies on that to see the device's reference count fall back.
    std::unique_ptr<nox::CBuffer> pRoot(m_pManager->MakeRootCBuffer(iCaps, dataType, iCount, false));
    if (bAllocate) {
      // EXPECT is used rather than ASSERT because gtest's ASSERT macros only compile in functions
      // returning void.
      EXPECT_EQ(0, pRoot->AllocateResources());
    }
    return pRoot;
  }

  // The Direct3D object of either kind of root, through its own interface.
  static ULONG D3DRefCount(nox::CBuffer* pRoot) {
    // A failed dynamic_cast gives null for an index root, so control falls through to the index
    // interface.
    if (auto* pVertices = dynamic_cast<nox::CVertexBufferDX*>(pRoot)) return RefCount(pVertices->GetD3DBuffer());
    return RefCount(dynamic_cast<nox::CIndexBufferDX*>(pRoot)->GetD3DBuffer());
  }
  // The static_cast assumes the fixture's device is the simulator's CDevice. That gives the tests
  // BoundIndices and BoundStream to inspect what is bound.
  d3d9impl::CDevice* Device() { return static_cast<d3d9impl::CDevice*>(m_pDevice); }
  // Adds one reference to the root's device object, so a later ReleaseResources finds a reference
  // left over.
  static void D3DAddRef(nox::CBuffer* pRoot) {
    if (auto* pVertices = dynamic_cast<nox::CVertexBufferDX*>(pRoot)) pVertices->GetD3DBuffer()->AddRef();
    else dynamic_cast<nox::CIndexBufferDX*>(pRoot)->GetD3DBuffer()->AddRef();
  }
};

// ---- device storage ------------------------------------------------------------------------------

TEST_F(RootBufferTest, AllocationTakesUsageAndPoolFromTheCaps) {
  const struct {
    uint32_t caps;
    DWORD usage;
    D3DPOOL pool;
  } cases[] = {
      {0, 0, D3DPOOL_MANAGED},
      {nox::kWriteOnly, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED},
      {nox::kDynamic, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT},
      {nox::kDynamic | nox::kWriteOnly, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT},
  };
  // The device's count is taken once before the loop, so each iteration checks against the same
  // baseline.
  const ULONG iDeviceRefs = RefCount(m_pDevice);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caps);
    // kPosNormalTex is 32 bytes per element, so 8 elements give the 256 bytes checked below. Six
    // 32-bit indices give 24 bytes.
    auto pVertices = MakeRoot(kPosNormalTex, 8, c.caps);
    auto pIndices = MakeRoot(kIndex32, 6, c.caps);
    // Each device object keeps the device alive while it exists.
    EXPECT_EQ(iDeviceRefs + 2, RefCount(m_pDevice));

    D3DVERTEXBUFFER_DESC vertexDesc = {};
    ASSERT_EQ(D3D_OK, static_cast<nox::CVertexBufferDX*>(pVertices.get())->GetD3DBuffer()->GetDesc(&vertexDesc));
    EXPECT_EQ(c.usage, vertexDesc.Usage);
    EXPECT_EQ(c.pool, vertexDesc.Pool);
    EXPECT_EQ(8u * 32u, vertexDesc.Size);
    EXPECT_EQ(DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1), vertexDesc.FVF);
    D3DINDEXBUFFER_DESC indexDesc = {};
    ASSERT_EQ(D3D_OK, static_cast<nox::CIndexBufferDX*>(pIndices.get())->GetD3DBuffer()->GetDesc(&indexDesc));
    EXPECT_EQ(c.usage, indexDesc.Usage);
    EXPECT_EQ(c.pool, indexDesc.Pool);
    EXPECT_EQ(D3DFMT_INDEX32, indexDesc.Format);
    EXPECT_EQ(6u * 4u, indexDesc.Size);

    // Only the vertex root is released here. The index root still holds the device, hence baseline
    // + 1.
    pVertices->ReleaseResources();
    EXPECT_FALSE(pVertices->IsAllocated());
    EXPECT_EQ(nullptr, static_cast<nox::CVertexBufferDX*>(pVertices.get())->GetD3DBuffer());
    EXPECT_EQ(iDeviceRefs + 1, RefCount(m_pDevice));
  }
  // Both unique_ptrs die at each iteration's end, and the index root frees its device object
  // without an explicit ReleaseResources.
  EXPECT_EQ(iDeviceRefs, RefCount(m_pDevice)) << "destroyed roots give their storage back";
}

TEST_F(RootBufferTest, AllocationMisuseIsFatal) {
  for (const SRootKind& kind : kRootKinds) {
    SCOPED_TRACE(kind.name);
    auto pRoot = MakeRoot(kind.layout, 4, 0, false);
    EXPECT_FATAL(pRoot->ReleaseResources(), "Buffer is not allocated");
    ASSERT_EQ(0, pRoot->AllocateResources());
    EXPECT_FATAL(pRoot->AllocateResources(), "Buffer is already allocated");
  }
  // A null device is refused at construction, before any allocation is tried.
  EXPECT_FATAL(nox::CVertexBufferDX(nullptr, 0, kPosColour, 4), "Invalid Direct3D device");
  EXPECT_FATAL(nox::CIndexBufferDX(nullptr, 0, kIndex16, 4), "Invalid Direct3D device");
  // Index usage with a float3 type gets through MakeRootCBuffer unallocated; the layout is only
  // refused when the device buffer is made.
  auto pNotIndices = MakeRoot({{nox::kTypeFloat3, nox::kUsageIndex}}, 4, 0, false);
  EXPECT_FATAL(pNotIndices->AllocateResources(), "Invalid index buffer data syntax");
}

TEST_F(RootBufferTest, DeviceShortagesAreCodesAndLeaveTheBufferUnallocated) {
  for (const SRootKind& kind : kRootKinds) {
    const struct {
      HRESULT failure;
      int32_t code;
    } cases[] = {{E_OUTOFMEMORY, 22}, {D3DERR_OUTOFVIDEOMEMORY, 23}};
    auto pRoot = MakeRoot(kind.layout, 4, 0, false);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(c.code));
      d3d9sim::FailNext(kind.creation, c.failure);
      EXPECT_EQ(c.code, pRoot->AllocateResources());
      EXPECT_FALSE(pRoot->IsAllocated());
      EXPECT_FATAL(pRoot->Lock(0, 0), "Cannot lock unallocated buffer");
    }
    // D3DERR_INVALIDCALL is fatal instead, and the raw result stays in gLastD3DResult. FailNext
    // affects only the next creation call, so the retry succeeds and resets it to D3D_OK.
    d3d9sim::FailNext(kind.creation, D3DERR_INVALIDCALL);
    EXPECT_FATAL(pRoot->AllocateResources(), kind.creationFailure);
    EXPECT_EQ(D3DERR_INVALIDCALL, nox::gLastD3DResult);
    EXPECT_EQ(0, pRoot->AllocateResources()) << kind.name << ": a later attempt may succeed";
    EXPECT_EQ(D3D_OK, nox::gLastD3DResult);
  }
}

TEST_F(RootBufferTest, VideoMemoryBudgetRefusesDynamicRootsUntilMemoryIsFreed) {
  d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
  // Leaves exactly 1000 bytes of video memory for the dynamic roots made below.
  adapter.videoMemoryBytes = d3d9sim::VideoMemoryInUse() + 1000;
  d3d9sim::SetAdapter(adapter);
  // At 16 bytes per element, 320 bytes leave 680 free. The 800-byte root then fails with the
  // video-memory code 23.
  auto pSmall = MakeRoot(kPosColour, 20, nox::kDynamic);   // 320 bytes
  auto pLarge = MakeRoot(kPosColour, 50, nox::kDynamic, false);  // 800 bytes
  EXPECT_EQ(23, pLarge->AllocateResources());
  EXPECT_FALSE(pLarge->IsAllocated());
  // At 1600 bytes this would exceed the budget, yet it allocates because the managed pool is not
  // charged.
  auto pStatic = MakeRoot(kPosColour, 100);  // managed: not counted
  EXPECT_TRUE(pStatic->IsAllocated());
  // Freeing 320 bytes leaves 1000 free, enough for the 800-byte root.
  pSmall->ReleaseResources();
  EXPECT_EQ(0, pLarge->AllocateResources());
}

TEST_F(RootBufferTest, ReferenceLeftAtReleaseIsReported) {
  for (const SRootKind& kind : kRootKinds) {
    SCOPED_TRACE(kind.name);
    auto pRoot = MakeRoot(kind.layout, 4);
    // Raises the device object's count to 2, so the release below leaves one reference and reports
    // it.
    D3DAddRef(pRoot.get());
    EXPECT_FATAL(pRoot->ReleaseResources(), "D3D " + kind.noun + " buffer has reference on destruction");
    // Still allocated: releasing again gives the remaining reference back.
    EXPECT_TRUE(pRoot->IsAllocated());
    pRoot->ReleaseResources();
    EXPECT_FALSE(pRoot->IsAllocated());
  }
}

// ---- locks ---------------------------------------------------------------------------------------

TEST_F(RootBufferTest, LocksCheckTheRangeBeforeTheAllocation) {
  const struct {
    uint32_t elements;
    bool allocated;
    uint32_t first, count;
    const char* message;
  } cases[] = {
      {8, true, 8, 0, "Invalid first element parameter"},
      {8, true, 7, 2, "Invalid number of elements parameter"},
      {8, true, 1, 0xFFFFFFFF, "Invalid number of elements parameter"},
      {8, false, 0, 0, "Cannot lock unallocated buffer"},
      {0, false, 0, 0, "Invalid first element parameter"},
  };
  for (const SRootKind& kind : kRootKinds)
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << kind.name << " of " << c.elements << ": " << c.first << "+" << c.count);
      auto pRoot = MakeRoot(kind.layout, c.elements, 0, c.allocated);
      EXPECT_FATAL(pRoot->Lock(c.first, c.count), c.message);
      EXPECT_FATAL(pRoot->ReadLock(c.first, c.count), c.message);
    }
}

TEST_F(RootBufferTest, LockZeroZeroCoversTheBufferAndReadLocksAreReadOnly) {
  for (const SRootKind& kind : kRootKinds) {
    SCOPED_TRACE(kind.name);
    auto pRoot = MakeRoot(kind.layout, 8);
    const uint32_t iSize = pRoot->GetElementSize();
    // The bytes are filled with an ascending sequence from 5. Element 3 therefore starts at byte 3
    // * size, and its expected first value is 5 + 3 * size, wrapped to a byte.
    FillSequence(pRoot->Lock(0, 0), 8 * iSize, 5);
    EXPECT_EQ(DWORD(D3DLOCK_NOSYSLOCK), d3d9sim::LastBufferLockFlags());
    pRoot->Unlock();
    EXPECT_TRUE(IsSequence(pRoot->ReadLock(3, 2), 2 * iSize, uint8_t(5 + 3 * iSize)));
    EXPECT_EQ(DWORD(D3DLOCK_NOSYSLOCK | D3DLOCK_READONLY), d3d9sim::LastBufferLockFlags());
    pRoot->Unlock();
  }
}

TEST_F(RootBufferTest, DeviceLockFailuresAreFatal) {
  for (const SRootKind& kind : kRootKinds) {
    SCOPED_TRACE(kind.name);
    auto pRoot = MakeRoot(kind.layout, 8);
    // Unlocking with no lock held, and locking twice, are refused by the device and reported as
    // fatal with the kind's noun.
    EXPECT_FATAL(pRoot->Unlock(), "Failure unlocking " + kind.noun + " buffer");
    pRoot->Lock(0, 0);
    EXPECT_FATAL(pRoot->Lock(0, 0), "Failure locking " + kind.noun + " buffer");
    pRoot->Unlock();
  }
}

// ---- the dynamic ring ----------------------------------------------------------------------------

TEST_F(RootBufferTest, DynamicWritesAppendUntilFullThenDiscard) {
  for (const SRootKind& kind : kRootKinds) {
    SCOPED_TRACE(kind.name);
    auto pRoot = MakeRoot(kind.layout, 16, nox::kDynamic);
    const uint32_t iSize = pRoot->GetElementSize();

    // With discard false the write appends at the ring position using NOOVERWRITE, and
    // DynamicUnlock advances the position by the count used.
    void* pFirst = pRoot->DynamicWriteLock(10, false);
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ(DWORD(D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK), d3d9sim::LastBufferLockFlags());
    FillSequence(pFirst, 10 * iSize, 1);
    pRoot->DynamicUnlock(10);
    // The position is 10 of 16, so 10 more elements do not fit, and without discard the call
    // returns null.
    EXPECT_EQ(nullptr, pRoot->DynamicWriteLock(10, false)) << "six left";
    // Nothing was locked by the refusal.
    EXPECT_TRUE(IsSequence(pRoot->ReadLock(0, 10), 10 * iSize, 1));
    pRoot->Unlock();

    // Discard restarts the ring at element 0 with DISCARD, and the unlock moves the position to
    // 10.
    FillSequence(pRoot->DynamicWriteLock(10, true), 10 * iSize, 77);
    EXPECT_EQ(DWORD(D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK), d3d9sim::LastBufferLockFlags());
    pRoot->DynamicUnlock(10);
    EXPECT_TRUE(IsSequence(pRoot->ReadLock(0, 10), 10 * iSize, 77)) << "written from element 0";
    pRoot->Unlock();

    // The position is 10 after the discard: six more fit exactly behind.
    FillSequence(pRoot->DynamicWriteLock(6, false), 6 * iSize, 200);
    EXPECT_EQ(DWORD(D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK), d3d9sim::LastBufferLockFlags());
    pRoot->DynamicUnlock(6);
    EXPECT_TRUE(IsSequence(pRoot->ReadLock(10, 6), 6 * iSize, 200));
    pRoot->Unlock();
    // The position is now 16, the full buffer, so even one element needs a discard.
    EXPECT_EQ(nullptr, pRoot->DynamicWriteLock(1, false));
  }
}

TEST_F(RootBufferTest, DynamicLockMisuseIsFatal) {
  for (const SRootKind& kind : kRootKinds) {
    SCOPED_TRACE(kind.name);
    auto pStatic = MakeRoot(kind.layout, 16);
    auto pDynamic = MakeRoot(kind.layout, 16, nox::kDynamic);
    auto pUnallocated = MakeRoot(kind.layout, 16, nox::kDynamic, false);
    EXPECT_FATAL(pStatic->DynamicWriteLock(1, true), "Attempt to dynamically lock a static buffer");
    // Asking for 17 elements is more than the 16-element buffer holds.
    EXPECT_FATAL(pDynamic->DynamicWriteLock(17, true), "Invalid number of elements parameter");
    EXPECT_FATAL(pUnallocated->DynamicWriteLock(1, true), "Cannot lock unallocated buffer");
    pDynamic->DynamicWriteLock(4, false);
    // 17 is both more than was locked and more than the buffer holds.
    EXPECT_FATAL(pDynamic->DynamicUnlock(17), "Invalid elements used parameter");
    pDynamic->DynamicUnlock(4);
  }
  // With nothing allocated, the two kinds fail differently: the vertex root reports the missing
  // storage, while the index root reaches the device unlock and reports that failure.
  auto pVertices = MakeRoot(kPosColour, 16, nox::kDynamic, false);
  EXPECT_FATAL(pVertices->DynamicUnlock(1), "Cannot lock unallocated buffer");
  auto pIndices = MakeRoot(kIndex16, 16, nox::kDynamic, false);
  EXPECT_FATAL(pIndices->DynamicUnlock(1), "Failure unlocking index buffer");
}

// ---- sharing -------------------------------------------------------------------------------------

TEST_F(RootBufferTest, FullRootsStopGrowingAtTheirSizeLimit) {
  const struct {
    const char* what;
    TMeshDataStruct layout;
    uint32_t capacity, used, count;
    bool held;
  } cases[] = {
      {"vertex root reaching 4 MiB", kPosNormalTex, 1000, 1000, 130072, true},
      {"vertex root passing 4 MiB", kPosNormalTex, 1000, 1000, 130073, false},
      {"vertex root with room", kPosNormalTex, 200000, 0, 150000, true},
      {"16-bit root reaching 1 MiB", kIndex16, 1000, 1000, 523288, true},
      {"16-bit root passing 1 MiB", kIndex16, 1000, 1000, 523289, false},
      {"32-bit root reaching 1 MiB", kIndex32, 1000, 1000, 261144, true},
      {"32-bit root passing 1 MiB", kIndex32, 1000, 1000, 261145, false},
      {"32-bit root with room", kIndex32, 300000, 10, 299990, true},
  };
  for (const auto& c : cases) {
    auto pRoot = MakeRoot(c.layout, c.capacity, 0, false);
    nox::IBuffer* pUsed = nullptr;
    if (c.used) {
      // Filling the capacity first forces the request in each case to grow the root, which is
      // where the limit applies.
      ASSERT_EQ(0, pRoot->AddSubBuffer(c.layout, c.used, &pUsed, false)) << c.what;
    }
    EXPECT_EQ(c.held, pRoot->CanHoldSubBuffer(0, c.layout, c.count)) << c.what;
  }
}

TEST_F(RootBufferTest, RootsTakeOnlySubBuffersOfTheirSizeTypeAndCaps) {
  auto pVertices = MakeRoot(kPosNormalTex, 10, 0, false);
  auto pIndices = MakeRoot(kIndex16, 10, 0, false);
  // Two float4 entries make 32 bytes, the same element size as kPosNormalTex. Vertex roots compare
  // size and caps, not the layout itself.
  const TMeshDataStruct kTwoFloat4 = {{nox::kTypeFloat4, nox::kUsagePosition}, {nox::kTypeFloat4, nox::kUsageDiffuse}};
  const struct {
    const char* what;
    nox::CBuffer* root;
    uint32_t caps;
    TMeshDataStruct layout;
    bool held;
  } cases[] = {
      {"same vertex layout", pVertices.get(), 0, kPosNormalTex, true},
      {"another layout of 32 bytes", pVertices.get(), 0, kTwoFloat4, true},
      {"16-byte vertices", pVertices.get(), 0, kPosColour, false},
      {"vertices with other caps", pVertices.get(), nox::kWriteOnly, kPosNormalTex, false},
      {"16-bit indices", pIndices.get(), 0, kIndex16, true},
      {"32-bit indices in a 16-bit root", pIndices.get(), 0, kIndex32, false},
      {"indices with other caps", pIndices.get(), nox::kWriteOnly, kIndex16, false},
      {"two index entries", pIndices.get(), 0, {kIndex16[0], kIndex16[0]}, false},
      {"another usage", pIndices.get(), 0, {{nox::kTypeIndex16, nox::kUsageIgnored}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.held, c.root->CanHoldSubBuffer(c.caps, c.layout, 1)) << c.what;
}

// ---- binding -------------------------------------------------------------------------------------

TEST_F(RootBufferTest, IndexBuffersBindOnlyWithTheirOwnStride) {
  auto pIndices = MakeRoot(kIndex16, 8);
  IDirect3DIndexBuffer9* pD3DIndices = dynamic_cast<nox::CIndexBufferDX*>(pIndices.get())->GetD3DBuffer();
  const struct {
    uint32_t stride;
    bool bound;
  } cases[] = {{nox::kDefaultStride, true}, {2, true}, {4, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stride);
    if (c.bound) {
      pIndices->UseAsDataSource(5, c.stride, 64);  // stream and offset do not matter
      EXPECT_EQ(pD3DIndices, Device()->BoundIndices());
      EXPECT_EQ(1u, D3DRefCount(pIndices.get())) << "the binding is not counted";
      // Unbinding before the next case lets the refused cases check that nothing was bound.
      ASSERT_EQ(D3D_OK, m_pDevice->SetIndices(nullptr));
    } else {
      EXPECT_FATAL(pIndices->UseAsDataSource(0, c.stride, 0),
                   "Must use default stride (1 element) for index buffers in DirectX");
      EXPECT_EQ(nullptr, Device()->BoundIndices());
    }
  }
  // A sub-buffer passes its own element size, which its root takes.
  nox::IBuffer* pSub = nullptr;
  ASSERT_EQ(0, pIndices->AddSubBuffer(kIndex16, 4, &pSub, false));
  pSub->UseAsDataSource(0, nox::kDefaultStride, 0);
  EXPECT_EQ(pD3DIndices, Device()->BoundIndices());
}

TEST_F(RootBufferTest, VertexBuffersBindToTheStreamAsked) {
  auto pVertices = MakeRoot(kPosColour, 8);
  pVertices->UseAsDataSource(3, nox::kDefaultStride, 48);
  EXPECT_EQ(D3D_OK, nox::gLastD3DResult);
  UINT iOffset = 0, iStride = 0;
  EXPECT_EQ(dynamic_cast<nox::CVertexBufferDX*>(pVertices.get())->GetD3DBuffer(),
            Device()->BoundStream(3, &iOffset, &iStride));
  EXPECT_EQ(0u, iOffset) << "sub-buffers are reached through the base vertex, not the offset";
  EXPECT_EQ(16u, iStride) << "the default stride is the element size";
  // Only the stream asked for is bound; stream 0 stays empty.
  EXPECT_EQ(nullptr, Device()->BoundStream(0));
  EXPECT_EQ(1u, D3DRefCount(pVertices.get())) << "the binding is not counted";
}

} // namespace
} // namespace buffertest
