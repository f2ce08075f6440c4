// Sub-buffers in shared roots and the manager that places them, on Direct3D buffers of the
// stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "BufferFixture.h"
#include "CResource.h"

namespace buffertest {
namespace {

using BufferTest = BufferFixture;

// ---- placement -----------------------------------------------------------------------------------

TEST_F(BufferTest, SubBuffersOfAGroupShareARootThatGrowsWithThem) {
  // A takes root elements 0 to 9 and B follows at 10, so the root grows to exactly 15 elements,
  // all in use. A root is its own root, at offset 0.
  nox::IBuffer* pA = Create(kPosColour, 10);
  nox::IBuffer* pB = Create(kPosColour, 5);
  nox::CBuffer* pRoot = RootOf(pA);
  ASSERT_NE(nullptr, pRoot);
  EXPECT_EQ(pRoot, RootOf(pB));
  EXPECT_EQ(pRoot, pRoot->GetRootBuffer());
  EXPECT_EQ(0u, pA->GetRootOffset());
  EXPECT_EQ(10u, pB->GetRootOffset());
  EXPECT_EQ(15u, pRoot->GetNumElements());
  EXPECT_EQ(15u, pRoot->GetUsedElements());
  EXPECT_EQ(2u, pRoot->GetNumSubBuffers());
  EXPECT_EQ(0u, pRoot->GetRootOffset());
  // The sub-buffer keeps its own description; the root has the widened one.
  EXPECT_EQ(kPosColour.size(), pB->GetDataType().size());
  EXPECT_EQ(16u, pB->GetElementSize());
  // The root's 16-byte element becomes 16 / 4 = 4 generic fields.
  EXPECT_EQ(4u, pRoot->GetDataType().size());
}

// Only group, element size and caps decide sharing. kFloat4 is a different layout but also 16
// bytes, so it joins the first root, while 32-byte elements, group 2 and kWriteOnly caps each get
// another root. 16- and 32-bit indices differ in size, 2 bytes against 4, so they split too.
TEST_F(BufferTest, RootsAreSharedByGroupElementSizeAndCaps) {
  nox::IBuffer* pFirst = Create(kPosColour, 4);
  const struct {
    const char* what;
    TMeshDataStruct dataType;
    uint32_t group;
    uint32_t caps;
    bool sameRoot;
  } cases[] = {
      {"same layout", kPosColour, 1, 0, true},
      {"another layout of the same size", kFloat4, 1, 0, true},
      {"another size", kPosNormalTex, 1, 0, false},
      {"another group", kPosColour, 2, 0, false},
      {"other caps", kPosColour, 1, nox::kWriteOnly, false},
  };
  for (const auto& c : cases) {
    nox::IBuffer* pBuffer = Create(c.dataType, 4, c.group, c.caps);
    ASSERT_NE(nullptr, pBuffer) << c.what;
    EXPECT_EQ(c.sameRoot, RootOf(pBuffer) == RootOf(pFirst)) << c.what;
  }
  nox::IBuffer* pShort = Create(kIndex16, 6);
  EXPECT_NE(RootOf(pShort), RootOf(Create(kIndex32, 6))) << "16- and 32-bit indices";
  EXPECT_EQ(RootOf(pShort), RootOf(Create(kIndex16, 6)));
}

// Sub-buffers may not use kReservedGroupID or kDynamic caps. A root made directly with kDynamic
// caps is returned as its own root.
TEST_F(BufferTest, ManagerRefusesTheReservedGroupAndDynamicCaps) {
  nox::IBuffer* pBuffer = nullptr;
  EXPECT_FATAL(m_pManager->CreateBuffer(0, kPosColour, 4, nox::kReservedGroupID, &pBuffer), "Reserved group ID");
  EXPECT_FATAL(m_pManager->CreateBuffer(nox::kDynamic, kPosColour, 4, 1, &pBuffer),
               "Must use a root buffer for kDynamic caps");
  // Dynamic data has roots of its own.
  EXPECT_EQ(0, m_pManager->CreateRootBuffer(nox::kDynamic, kPosColour, 4, &pBuffer));
  EXPECT_EQ(pBuffer, pBuffer->GetRootBuffer());
}

TEST_F(BufferTest, LayoutsNotAMultipleOfFourBytesCannotBePlaced) {
  nox::IBuffer* pBuffer = nullptr;
  // Widening an 18-byte element to four-byte fields would lose two bytes of every element, so no
  // root can take it.
  EXPECT_FATAL(m_pManager->CreateBuffer(0, kOddSize, 4, 1, &pBuffer), "Sub-buffer cannot be held by this buffer");
}

// With its last argument false, AddSubBuffer may not grow the root. On this full 10-element root
// it returns 27, leaves the out pointer null and keeps one sub-buffer of 10 elements. The
// manager's own call grows the same root by exactly the one element asked for, from 10 to 11.
TEST_F(BufferTest, SubBufferThatDoesNotFitGives27WithoutResize) {
  nox::IBuffer* pFirst = Create(kPosColour, 10);
  nox::CBuffer* pRoot = RootOf(pFirst);
  nox::IBuffer* pSecond = nullptr;
  EXPECT_EQ(27, pRoot->AddSubBuffer(kPosColour, 1, &pSecond, false));
  EXPECT_EQ(nullptr, pSecond);
  EXPECT_EQ(1u, pRoot->GetNumSubBuffers());
  EXPECT_EQ(10u, pRoot->GetNumElements());
  // Through the manager the root grows instead.
  pSecond = Create(kPosColour, 1);
  EXPECT_EQ(pRoot, RootOf(pSecond));
  EXPECT_EQ(11u, pRoot->GetNumElements());
}

// ---- contents ------------------------------------------------------------------------------------

TEST_F(BufferTest, SubBufferLocksReachTheRootAtTheirRootOffset) {
  nox::IBuffer* pA = Create(kPosColour, 10);
  nox::IBuffer* pB = Create(kPosColour, 5);
  nox::CBuffer* pRoot = RootOf(pA);
  EXPECT_FALSE(pB->IsAllocated());
  // Allocation works per root: allocating B allocates the storage of the whole root, so its
  // sibling A reports allocated too.
  ASSERT_EQ(0, pB->AllocateResources());  // allocates the whole root
  EXPECT_TRUE(pRoot->IsAllocated());
  EXPECT_TRUE(pA->IsAllocated());

  // B starts at root element 10, so its elements 1 to 3 are root elements 11 to 13, which is 3 *
  // 16 bytes.
  FillSequence(pB->Lock(1, 3), 3 * 16, 7);
  pB->Unlock();
  EXPECT_TRUE(IsSequence(pRoot->ReadLock(11, 3), 3 * 16, 7));
  pRoot->Unlock();

  // Lock (0, 0) of a sub-buffer starts at its first element and runs to the end of the root.
  FillSequence(pA->Lock(0, 0), 15 * 16, 0);
  pA->Unlock();
  // B's first byte is byte 10 * 16 = 160 of the sequence written through A, and its 80 bytes run
  // from 160 to 239 without wrapping.
  EXPECT_TRUE(IsSequence(pB->ReadLock(0, 0), 5 * 16, uint8_t(10 * 16)));
  pB->Unlock();

  pA->ReleaseResources();  // releases the whole root
  EXPECT_FALSE(pB->IsAllocated());
}

// A, B and C take 4, 3 and 5 elements, so C starts at 4 + 3 = 7. Deleting B without compaction
// moves C down to 4 with its data and leaves 9 of the 12 elements used. Deleting A with compaction
// then moves C to 0 and shrinks the root to its 5 used elements.
TEST_F(BufferTest, DeletingAMiddleSubBufferSlidesTheLaterOnesWithTheirContents) {
  nox::IBuffer* pA = Create(kPosColour, 4);
  nox::IBuffer* pB = Create(kPosColour, 3);
  nox::IBuffer* pC = Create(kPosColour, 5);
  nox::CBuffer* pRoot = RootOf(pA);
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(1));
  FillSequence(pA->Lock(0, 4), 4 * 16, 1);
  pA->Unlock();
  FillSequence(pC->Lock(0, 5), 5 * 16, 101);
  pC->Unlock();
  EXPECT_EQ(7u, pC->GetRootOffset());

  EXPECT_EQ(0, m_pManager->DeleteBuffer(pB, false));
  EXPECT_EQ(4u, pC->GetRootOffset());
  EXPECT_EQ(9u, pRoot->GetUsedElements());
  EXPECT_EQ(12u, pRoot->GetNumElements()) << "no compaction asked for";
  EXPECT_TRUE(IsSequence(pC->ReadLock(0, 5), 5 * 16, 101));
  pC->Unlock();
  EXPECT_TRUE(IsSequence(pA->ReadLock(0, 4), 4 * 16, 1));
  pA->Unlock();

  // Code 2 is the manager's answer for a buffer it does not hold.
  EXPECT_EQ(2, m_pManager->DeleteBuffer(pB, false)) << "deleted already";
  EXPECT_EQ(0, m_pManager->DeleteBuffer(pA, true));
  EXPECT_EQ(0u, pC->GetRootOffset());
  EXPECT_EQ(5u, pRoot->GetNumElements()) << "compacted";
  EXPECT_TRUE(IsSequence(pC->ReadLock(0, 0), 5 * 16, 101));
  pC->Unlock();
}

// Without compaction the emptied root stays, and DeleteRootBuffer still finds it and returns 0.
// With compaction the last sub-buffer takes its root with it, so DeleteRootBuffer returns 2 for
// that root.
TEST_F(BufferTest, DeletingTheLastSubBufferWithCompactDeletesTheRoot) {
  nox::IBuffer* pKept = Create(kPosColour, 4);
  nox::CBuffer* pKeptRoot = RootOf(pKept);
  EXPECT_EQ(0, m_pManager->DeleteBuffer(pKept, false));
  EXPECT_EQ(0u, pKeptRoot->GetNumSubBuffers());

  nox::IBuffer* pGone = Create(kIndex16, 4);
  nox::CBuffer* pGoneRoot = RootOf(pGone);
  EXPECT_EQ(0, m_pManager->DeleteBuffer(pGone, true));
  EXPECT_EQ(2, m_pManager->DeleteRootBuffer(pGoneRoot)) << "the root went with its last sub-buffer";
  EXPECT_EQ(0, m_pManager->DeleteRootBuffer(pKeptRoot)) << "without compact the empty root stays";

  // An allocated root is not compacted down to no storage at all, which the device refuses: it
  // simply goes, device storage and all.
  for (const TMeshDataStruct& dataType : {kPosColour, kIndex16}) {
    // The trace shows the usage of the first entry, telling the vertex pass from the index pass.
    SCOPED_TRACE(dataType[0].usage);
    nox::IBuffer* pLast = Create(dataType, 4, 2);
    nox::CBuffer* pLastRoot = RootOf(pLast);
    ASSERT_EQ(0, m_pManager->AllocateGroupResources(2));
    EXPECT_EQ(0, m_pManager->DeleteBuffer(pLast, true));
    EXPECT_EQ(2, m_pManager->DeleteRootBuffer(pLastRoot));
  }
}

// While unallocated, Resize only changes the element count. Once allocated, growing from 8 to 40
// elements keeps the 8 * 32 bytes already written, and Compact shrinks the root back to the 8
// elements in use along with their data. A size of 7, below the 8 used elements, is refused.
TEST_F(BufferTest, ResizeOfAnAllocatedRootKeepsItsContents) {
  nox::IBuffer* pA = Create(kPosNormalTex, 8);
  nox::CBuffer* pRoot = RootOf(pA);
  EXPECT_EQ(0, pRoot->Resize(12)) << "unallocated: only the capacity changes";
  EXPECT_EQ(12u, pRoot->GetNumElements());
  EXPECT_FALSE(pRoot->IsAllocated());

  ASSERT_EQ(0, pRoot->AllocateResources());
  FillSequence(pA->Lock(0, 8), 8 * 32, 3);
  pA->Unlock();
  EXPECT_EQ(0, pRoot->Resize(40));
  EXPECT_TRUE(pRoot->IsAllocated());
  EXPECT_EQ(40u, pRoot->GetNumElements());
  EXPECT_TRUE(IsSequence(pA->ReadLock(0, 8), 8 * 32, 3));
  pA->Unlock();
  EXPECT_EQ(0, pRoot->Compact());
  EXPECT_EQ(8u, pRoot->GetNumElements());
  EXPECT_TRUE(IsSequence(pA->ReadLock(0, 0), 8 * 32, 3));
  pA->Unlock();

  EXPECT_FATAL(pRoot->Resize(7), "Buffer cannot be smaller than contained sub-buffers");
}

// A CBuffer constructed directly is the generic kind, and each root operation on it fails with the
// message listed. The dynamic locks fail on sub-buffers as well, and neither the generic buffer
// nor a sub-buffer can hold sub-buffers.
TEST_F(BufferTest, GenericBuffersCannotServeAsRoots) {
  nox::CBuffer generic(0, kPosColour, 8);
  nox::IBuffer* pOut = nullptr;
  nox::IBuffer* pSub = Create(kPosColour, 4);
  const struct {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"IsAllocated", [&] { generic.IsAllocated(); }, "Cannot use CBuffer for root buffers"},
      {"AllocateResources", [&] { generic.AllocateResources(); }, "Cannot use CBuffer for root buffers"},
      {"ReleaseResources", [&] { generic.ReleaseResources(); }, "Cannot use generic CBuffer for root buffers"},
      {"Lock", [&] { generic.Lock(0, 0); }, "Cannot use generic CBuffer for root buffers"},
      {"ReadLock", [&] { generic.ReadLock(0, 0); }, "Cannot use generic CBuffer for root buffers"},
      {"Unlock", [&] { generic.Unlock(); }, "Cannot use generic CBuffer for root buffers"},
      {"DynamicWriteLock", [&] { generic.DynamicWriteLock(1, true); }, "Dynamic locks can only be used on root buffers"},
      {"DynamicUnlock", [&] { generic.DynamicUnlock(1); }, "Dynamic locks can only be used on root buffers"},
      {"AddSubBuffer", [&] { generic.AddSubBuffer(kPosColour, 1, &pOut, true); },
       "Sub-buffer cannot be held by this buffer"},
      {"sub-buffer without parent", [&] { nox::CBuffer orphan(nullptr, 0, kPosColour, 1); }, "Invalid parent buffer"},
      {"dynamic lock of a sub-buffer", [&] { pSub->DynamicWriteLock(1, true); },
       "Dynamic locks can only be used on root buffers"},
      {"dynamic unlock of a sub-buffer", [&] { pSub->DynamicUnlock(1); },
       "Dynamic locks can only be used on root buffers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FATAL(c.call(), c.message);
  }
  EXPECT_FALSE(generic.CanHoldSubBuffer(0, kPosColour, 1));
  EXPECT_FALSE(dynamic_cast<nox::CBuffer*>(pSub)->CanHoldSubBuffer(0, kPosColour, 1));
}

// ---- groups --------------------------------------------------------------------------------------

TEST_F(BufferTest, GroupAllocationIsAllOrNothing) {
  // Each case makes the next creation of one kind fail: running out of video memory gives 23 and
  // running out of memory gives 22. Whichever of group 1's two roots failed, neither is left
  // allocated, while group 2, allocated before, is untouched.
  const struct {
    d3d9sim::ECall call;
    HRESULT failure;
    int32_t expected;
  } cases[] = {
      {d3d9sim::ECall::kCreateIndexBuffer, D3DERR_OUTOFVIDEOMEMORY, 23},
      {d3d9sim::ECall::kCreateIndexBuffer, E_OUTOFMEMORY, 22},
      {d3d9sim::ECall::kCreateVertexBuffer, D3DERR_OUTOFVIDEOMEMORY, 23},
  };
  nox::IBuffer* pVertices = Create(kPosColour, 8);
  nox::IBuffer* pIndices = Create(kIndex16, 12);
  nox::IBuffer* pOther = Create(kPosColour, 8, 2);
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(2));
  for (const auto& c : cases) {
    d3d9sim::FailNext(c.call, c.failure);
    EXPECT_EQ(c.expected, m_pManager->AllocateGroupResources(1));
    EXPECT_FALSE(pVertices->IsAllocated());
    EXPECT_FALSE(pIndices->IsAllocated());
    EXPECT_TRUE(pOther->IsAllocated()) << "another group";
  }
  // The caller may try again once memory is there.
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(1));
  EXPECT_TRUE(pVertices->IsAllocated());
  EXPECT_TRUE(pIndices->IsAllocated());
  // A second call finds both roots allocated and returns 0 without touching them.
  EXPECT_EQ(0, m_pManager->AllocateGroupResources(1)) << "allocated roots are left alone";

  // Release works per group too, leaving group 2 allocated.
  m_pManager->ReleaseGroupResources(1);
  EXPECT_FALSE(pVertices->IsAllocated());
  EXPECT_FALSE(pIndices->IsAllocated());
  EXPECT_TRUE(pOther->IsAllocated());
}

// DeleteGroupBuffers removes both roots of group 1, so DeleteRootBuffer no longer finds them,
// while the group 2 sub-buffer can still be deleted. A buffer made outside the manager is not
// found either.
TEST_F(BufferTest, DeletingAGroupDeletesItsRootsOnly) {
  nox::CBuffer* pVertexRoot = RootOf(Create(kPosColour, 8));
  nox::CBuffer* pIndexRoot = RootOf(Create(kIndex32, 8));
  nox::IBuffer* pOther = Create(kPosColour, 8, 2);
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(1));
  m_pManager->DeleteGroupBuffers(1);
  EXPECT_EQ(2, m_pManager->DeleteRootBuffer(pVertexRoot));
  EXPECT_EQ(2, m_pManager->DeleteRootBuffer(pIndexRoot));
  EXPECT_EQ(0, m_pManager->DeleteBuffer(pOther, false));
  nox::CBuffer notHeld(0, kPosColour, 1);
  EXPECT_EQ(2, m_pManager->DeleteBuffer(&notHeld, false));
}

// ---- drawing -------------------------------------------------------------------------------------

TEST_F(BufferTest, SubBuffersDrawThroughTheirRoot) {
  // Pre-transformed position and diffuse colour, as the importer never makes but sprites do.
  struct SVertex {
    // 16 bytes of position and rhw plus 4 of colour, matching the layout's Float4 and colour
    // entries at 20 bytes.
    float x, y, z, rhw;
    uint32_t colour;
  };
  const TMeshDataStruct layout = {{nox::kTypeFloat4, 2}, {nox::kTypeColour, nox::kUsageDiffuse}};
  const SVertex vertices[6] = {
      {40, 4, 0.5f, 1, 0xFF00FF00}, {60, 4, 0.5f, 1, 0xFF00FF00}, {40, 44, 0.5f, 1, 0xFF00FF00},  // right, green
      {4, 4, 0.5f, 1, 0xFFFF0000},  {28, 4, 0.5f, 1, 0xFFFF0000}, {4, 44, 0.5f, 1, 0xFFFF0000},   // left, red
  };
  // Both vertex sub-buffers share one root, at offsets 0 and 3; both index sub-buffers share
  // another, also at 0 and 3.
  nox::IBuffer* pGreen = Create(layout, 3);
  nox::IBuffer* pRed = Create(layout, 3);
  nox::IBuffer* pGreenIndices = Create(kIndex16, 3);
  nox::IBuffer* pRedIndices = Create(kIndex16, 3);
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(1));
  // One lock from the first sub-buffer to the end of the root fills both.
  std::memcpy(pGreen->Lock(0, 0), vertices, sizeof(vertices));
  pGreen->Unlock();
  // Both index runs hold 0, 1, 2, because indices count from the base vertex the draw passes.
  const uint16_t triangle[3] = {0, 1, 2};
  for (nox::IBuffer* pIndices : {pGreenIndices, pRedIndices}) {
    std::memcpy(pIndices->Lock(0, 3), triangle, sizeof(triangle));
    pIndices->Unlock();
  }

  D3DVERTEXELEMENT9 elements[nox::kMaxDeclElements + 1];
  ASSERT_TRUE(nox::VertexDeclFromDataStruct(layout, elements));
  IDirect3DVertexDeclaration9* pDeclaration = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &pDeclaration));
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(pDeclaration));
  pDeclaration->Release();

  // The red triangle is root vertices 3 to 5 and root indices 3 to 5, reached through the root
  // offsets passed as base vertex and start index. The clear colour is 0, so the undrawn right
  // side reads black.
  auto drawRed = [&] {
    pRed->UseAsDataSource(0, nox::kDefaultStride, 0);
    pRedIndices->UseAsDataSource(0, nox::kDefaultStride, 0);
    EXPECT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
    EXPECT_EQ(D3D_OK, m_pDevice->BeginScene());
    EXPECT_EQ(D3D_OK, m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(pRed->GetRootOffset()), 0, 3,
                                                      pRedIndices->GetRootOffset(), 1));
    EXPECT_EQ(D3D_OK, m_pDevice->EndScene());
    return PresentFrame();
  };
  SFrame frame = drawRed();
  // Pixel (8, 10) lies in the red triangle on the left; (44, 10) lies where the green one would
  // be.
  EXPECT_PIXEL(frame, 8, 10, 255, 0, 0, 3);
  EXPECT_PIXEL(frame, 44, 10, 0, 0, 0, 3);

  // Deleting the first sub-buffers moves the others down, contents and all, while bound.
  ASSERT_EQ(0, m_pManager->DeleteBuffer(pGreen, false));
  ASSERT_EQ(0, m_pManager->DeleteBuffer(pGreenIndices, false));
  // Both red sub-buffers now start their roots, so the same draw with offsets 0 must give the same
  // picture.
  EXPECT_EQ(0u, pRed->GetRootOffset());
  EXPECT_EQ(0u, pRedIndices->GetRootOffset());
  frame = drawRed();
  EXPECT_PIXEL(frame, 8, 10, 255, 0, 0, 3);
  EXPECT_PIXEL(frame, 44, 10, 0, 0, 0, 3);
}

} // namespace
} // namespace buffertest
