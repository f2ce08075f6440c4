// The Direct3D buffer manager: which root it makes, how it widens vertex descriptions, and the
// render device that owns it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BufferFixture.h"
#include "CInputReceiver.h"
#include "CRenderDeviceDX.h"
#include "IBufferManager.h"
#include "MeshDataType.h"

namespace buffertest {
namespace {

using BufferManagerDXTest = BufferFixture;

// Each case makes a seven-element root with kWriteOnly caps and checks that exactly one of the two
// Direct3D buffer classes was chosen. Only the usage of entry 0 decides: an index entry in second
// place still yields a vertex root, and a layout with no entries falls to the vertex side. The
// root comes back unallocated, with the caps and element count it was given.
TEST_F(BufferManagerDXTest, RootKindFollowsTheUsageOfTheFirstEntry) {
  const struct {
    const char* what;
    TMeshDataStruct layout;
    bool index;
  } cases[] = {
      {"16-bit indices", kIndex16, true},
      {"32-bit indices", kIndex32, true},
      {"vertices", kPosColour, false},
      {"index usage after the first entry", {kPosColour[0], kIndex16[0]}, false},
      {"no entries", {}, false},
  };
  for (const auto& c : cases) {
    // The test owns the returned root: the unique_ptr deletes it at the end of each pass.
    std::unique_ptr<nox::CBuffer> pRoot(m_pManager->MakeRootCBuffer(nox::kWriteOnly, c.layout, 7, false));
    EXPECT_EQ(c.index, dynamic_cast<nox::CIndexBufferDX*>(pRoot.get()) != nullptr) << c.what;
    EXPECT_EQ(!c.index, dynamic_cast<nox::CVertexBufferDX*>(pRoot.get()) != nullptr) << c.what;
    EXPECT_FALSE(pRoot->IsAllocated()) << c.what;
    EXPECT_EQ(uint32_t(nox::kWriteOnly), pRoot->GetCaps()) << c.what;
    EXPECT_EQ(7u, pRoot->GetNumElements()) << c.what;
  }
}

// Widening splits each vertex element into four-byte generic fields by whole bytes: 32 bytes give
// 8 fields, 16 give 4, and 18 give 18 / 4 = 4, dropping the last two bytes. An empty layout gives
// none, and the element count passes through unchanged.
TEST_F(BufferManagerDXTest, VertexDescriptionsAreWidenedToFourByteFields) {
  const struct {
    const char* what;
    TMeshDataStruct layout;
    size_t fields;
  } cases[] = {
      {"32 bytes", kPosNormalTex, 8},
      {"16 bytes", kPosColour, 4},
      {"18 bytes round down", kOddSize, 4},
      {"empty", {}, 0},
  };
  for (const auto& c : cases) {
    // Seeded with a dummy entry, so the size check below shows that the output is replaced, not
    // appended to.
    TMeshDataStruct generalised = {{1, 1}};
    uint32_t iCount = 0;
    nox::CVertexBufferDX::GeneraliseSpec(0, c.layout, 12, &generalised, &iCount);
    EXPECT_EQ(12u, iCount) << c.what;
    ASSERT_EQ(c.fields, generalised.size()) << c.what;
    for (const nox::SMeshDataType& field : generalised) {
      EXPECT_EQ(nox::kTypeGeneric, field.type) << c.what;
      EXPECT_EQ(nox::kUsageGeneric, field.usage) << c.what;
    }
  }
  // Index layouts are left as they are: the one 32-bit index entry comes back unchanged.
  TMeshDataStruct indices;
  uint32_t iCount = 0;
  nox::CIndexBufferDX::GeneraliseSpec(0, kIndex32, 9, &indices, &iCount);
  EXPECT_EQ(9u, iCount);
  ASSERT_EQ(1u, indices.size());
  EXPECT_EQ(nox::kTypeIndex32, indices[0].type);
}

// Passing true gives the widened description: 8 generic fields over the same 32-byte element. Such
// a description has no fixed-function format, so GetFVF is 0. The unwidened root of position,
// normal and one set of texture coordinates maps to the matching FVF bits.
TEST_F(BufferManagerDXTest, OnlyUnwidenedRootsHaveAFixedFunctionFormat) {
  std::unique_ptr<nox::CBuffer> pShared(m_pManager->MakeRootCBuffer(0, kPosNormalTex, 4, true));
  std::unique_ptr<nox::CBuffer> pExact(m_pManager->MakeRootCBuffer(0, kPosNormalTex, 4, false));
  EXPECT_EQ(8u, pShared->GetDataType().size());
  EXPECT_EQ(32u, pShared->GetElementSize());
  EXPECT_EQ(0u, static_cast<nox::CVertexBufferDX*>(pShared.get())->GetFVF());
  EXPECT_EQ(uint32_t(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1), static_cast<nox::CVertexBufferDX*>(pExact.get())->GetFVF());
}

// The manager the render device makes when it starts, and the order things go when it stops.
TEST(BufferManagerOfTheDevice, LivesWhileTheDeviceIsStartedAndGoesFirst) {
  nox::CInputReceiver input;
  nox::CInputReceiver windowReceiver;
  std::unique_ptr<nox::IOSWindow> pWindow(nox::CreateOSWindow("Buffers", &input, &windowReceiver, 32, 32));
  ASSERT_NE(nullptr, pWindow);
  nox::CRenderDeviceDX device("");
  // No manager exists until Start has made the device.
  EXPECT_EQ(nullptr, device.GetBufferManager());
  ASSERT_EQ(0, device.Start(pWindow.get(), nox::kWindowedMode, nox::kHardwareDevice, 0, 1));
  nox::IBufferManager* pManager = device.GetBufferManager();
  ASSERT_NE(nullptr, pManager);

  nox::IBuffer* pBuffer = nullptr;
  ASSERT_EQ(0, pManager->CreateBuffer(0, kPosColour, 64, 3, &pBuffer));
  // Taken after CreateBuffer, which places the sub-buffer but creates no device object yet, so
  // this count is the baseline for the allocation below.
  const ULONG iRefs = RefCount(device.GetD3DDevice());
  ASSERT_EQ(0, pManager->AllocateGroupResources(3));
  // Group 3 holds one sub-buffer in one root, so allocating adds exactly one device buffer and one
  // device reference.
  EXPECT_EQ(iRefs + 1, RefCount(device.GetD3DDevice())) << "an allocated buffer keeps the device";

  // Stopping deletes the manager, and so the buffer, before it releases the device.
  device.Stop();
  EXPECT_FALSE(device.IsDeviceCreated());
  EXPECT_EQ(nullptr, device.GetBufferManager());
  d3d9sim::ResetAdapter();
}

// Bindings keep the buffers and the declaration alive inside the device but never show in their
// counts, so the managers release everything at Stop while it is still bound.
TEST(BufferManagerOfTheDevice, StopsCleanlyAfterAnIndexedDrawThroughSubBuffers) {
  nox::CInputReceiver input;
  nox::CInputReceiver windowReceiver;
  std::unique_ptr<nox::IOSWindow> pWindow(nox::CreateOSWindow("Buffers", &input, &windowReceiver, 32, 32));
  ASSERT_NE(nullptr, pWindow);
  nox::CRenderDeviceDX device("");
  ASSERT_EQ(0, device.Start(pWindow.get(), nox::kWindowedMode, nox::kHardwareDevice, 0, 1));
  nox::IBufferManager* pManager = device.GetBufferManager();
  ASSERT_NE(nullptr, pManager);

  struct SVertex {
    float x, y, z, rhw;
    uint32_t colour;
  };
  const TMeshDataStruct layout = {{nox::kTypeFloat4, 2}, {nox::kTypeColour, nox::kUsageDiffuse}};
  nox::IBuffer* pSpacer = nullptr;
  nox::IBuffer* pVertices = nullptr;
  nox::IBuffer* pIndices = nullptr;
  // The two-element spacer goes first in the shared root of group 5, so the vertices land at root
  // offset 2 rather than 0; the indices get a root of their own.
  ASSERT_EQ(0, pManager->CreateBuffer(0, layout, 2, 5, &pSpacer));
  ASSERT_EQ(0, pManager->CreateBuffer(0, layout, 3, 5, &pVertices));
  ASSERT_EQ(0, pManager->CreateBuffer(0, kIndex16, 3, 5, &pIndices));
  ASSERT_EQ(0, pManager->AllocateGroupResources(5));
  ASSERT_NE(0u, pVertices->GetRootOffset()) << "drawn through a sub-buffer, not the start of its root";
  const SVertex vertices[3] = {{2, 2, 0.5f, 1, 0xFF00FF00}, {30, 2, 0.5f, 1, 0xFF00FF00}, {2, 30, 0.5f, 1, 0xFF00FF00}};
  std::memcpy(pVertices->Lock(0, 3), vertices, sizeof(vertices));
  pVertices->Unlock();
  const uint16_t triangle[3] = {0, 1, 2};
  std::memcpy(pIndices->Lock(0, 3), triangle, sizeof(triangle));
  pIndices->Unlock();

  IDirect3DDevice9* pD3DDevice = device.GetD3DDevice();
  // One slot more than the most elements, for the end marker.
  D3DVERTEXELEMENT9 elements[nox::kMaxDeclElements + 1];
  ASSERT_TRUE(nox::VertexDeclFromDataStruct(layout, elements));
  IDirect3DVertexDeclaration9* pDeclaration = nullptr;
  ASSERT_EQ(D3D_OK, pD3DDevice->CreateVertexDeclaration(elements, &pDeclaration));
  ASSERT_EQ(D3D_OK, pD3DDevice->SetVertexDeclaration(pDeclaration));
  // The draw below relies on the declaration staying bound although its last counted reference is
  // gone here.
  EXPECT_EQ(0u, pDeclaration->Release()) << "the binding is not the application's reference";

  d3d9sim::CapturePresentedFrames(true);
  device.ClearBackBuffer(true, 0, true, 1.0f);
  ASSERT_EQ(0, device.StartRender());
  // With offset 0 each stream starts at the beginning of its root. The draw therefore adds the
  // sub-buffers' root offsets itself, as base vertex and start index.
  pVertices->UseAsDataSource(0, nox::kDefaultStride, 0);
  pIndices->UseAsDataSource(0, nox::kDefaultStride, 0);
  EXPECT_EQ(D3D_OK, pD3DDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(pVertices->GetRootOffset()), 0, 3,
                                                     pIndices->GetRootOffset(), 1));
  device.FinishRender();
  ASSERT_EQ(0, device.FlipBackBuffer());
  int iWidth = 0, iHeight = 0;
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(d3d9sim::GetPresentedFrame(&iWidth, &iHeight, &pixels));
  // Pixel (6, 6) lies inside the green triangle. Rows are 32 pixels of 4 bytes and byte 1 of each
  // pixel is green, so the byte read is (6 * 32 + 6) * 4 + 1 = 793.
  EXPECT_EQ(255, pixels[(6 * 32 + 6) * 4 + 1]) << "the triangle was drawn";

  // Stop has to release the buffers and the declaration while they are still bound, and must not
  // throw doing so.
  EXPECT_NO_THROW(device.Stop());
  EXPECT_FALSE(device.IsDeviceCreated());
  d3d9sim::ResetAdapter();
}

} // namespace
} // namespace buffertest
