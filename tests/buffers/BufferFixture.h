// A device of the Direct3D stand-in with a Direct3D buffer manager on it, and the element
// descriptions and byte patterns the buffer tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "../render-device/D3D9Fixture.h"
#include "CBufferManagerDX.h"
#include "CIndexBufferDX.h"
#include "CVertexBufferDX.h"
#include "TestSupport.h"

namespace buffertest {

using nox::TMeshDataStruct;

// Position and diffuse colour: 16 bytes.
const TMeshDataStruct kPosColour = {{nox::kTypeFloat3, nox::kUsagePosition}, {nox::kTypeColour, nox::kUsageDiffuse}};
// Another 16-byte layout.
const TMeshDataStruct kFloat4 = {{nox::kTypeFloat4, nox::kUsagePosition}};
// Position, normal, texture coordinates: 32 bytes.
const TMeshDataStruct kPosNormalTex = {
    {nox::kTypeFloat3, nox::kUsagePosition}, {nox::kTypeFloat3, nox::kUsageNormal}, {nox::kTypeFloat2, nox::kUsageTexCoords}};
// Position and six bytes of ignored data: 18 bytes.
const TMeshDataStruct kOddSize = {{nox::kTypeFloat3, nox::kUsagePosition}, {27, nox::kUsageIgnored}};
const TMeshDataStruct kIndex16 = {{nox::kTypeIndex16, nox::kUsageIndex}};
const TMeshDataStruct kIndex32 = {{nox::kTypeIndex32, nox::kUsageIndex}};

// Bytes first, first + 1, ... (wrapping).
inline void FillSequence(void* pData, size_t iBytes, uint8_t iFirst) {
  uint8_t* pBytes = static_cast<uint8_t*>(pData);
  for (size_t i = 0; i < iBytes; ++i) pBytes[i] = uint8_t(iFirst + i);
}

inline bool IsSequence(const void* pData, size_t iBytes, uint8_t iFirst) {
  const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
  for (size_t i = 0; i < iBytes; ++i)
    if (pBytes[i] != uint8_t(iFirst + i)) return false;
  return true;
}

template <class T>
ULONG RefCount(T* pObject) {
  pObject->AddRef();
  return pObject->Release();
}

class BufferFixture : public D3D9Fixture {
protected:
  void SetUp() override {
    D3D9Fixture::SetUp();
    if (HasFatalFailure()) return;
    CreateDevice(Windowed());
    if (HasFatalFailure()) return;
    m_pManager = std::make_unique<nox::CBufferManagerDX>(m_pDevice);
  }

  void TearDown() override {
    m_pManager.reset();
    D3D9Fixture::TearDown();
  }

  // The root of a buffer handed out by the manager.
  static nox::CBuffer* RootOf(nox::IBuffer* pBuffer) { return dynamic_cast<nox::CBuffer*>(pBuffer->GetRootBuffer()); }

  nox::IBuffer* Create(const TMeshDataStruct& dataType, uint32_t iCount, uint32_t iGroup = 1, uint32_t iCaps = 0) {
    nox::IBuffer* pBuffer = nullptr;
    EXPECT_EQ(0, m_pManager->CreateBuffer(iCaps, dataType, iCount, iGroup, &pBuffer));
    return pBuffer;
  }

  nox::IBuffer* CreateRoot(const TMeshDataStruct& dataType, uint32_t iCount, uint32_t iCaps = 0) {
    nox::IBuffer* pBuffer = nullptr;
    EXPECT_EQ(0, m_pManager->CreateRootBuffer(iCaps, dataType, iCount, &pBuffer));
    return pBuffer;
  }

  std::unique_ptr<nox::CBufferManagerDX> m_pManager;
};

} // namespace buffertest
