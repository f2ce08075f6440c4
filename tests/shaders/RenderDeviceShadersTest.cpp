// The engine's own shader files on the render device: compiled, drawn with, kept across a Reset
// of the device, and released before Stop, which then finds no reference left on the device.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CInputReceiver.h"
#include "CRenderDeviceDX.h"
#include "ShaderFilesFixture.h"
#include "TestSupport.h"
#include "d3d9sim.h"

namespace {

class NoEvents : public nox::IEventReceiver {
public:
  void HandleEvent(const nox::SOSEvent&) override {}
};

class RenderDeviceShaders : public ShaderFilesFixture {
protected:
  void TearDown() override {
    m_pDevice.reset();
    m_pWindow.reset();
    d3d9sim::CapturePresentedFrames(false);
    ShaderFilesFixture::TearDown();
  }

  // The pixel at the middle of the presented frame as 0xRRGGBB.
  uint32_t MiddleOfFrame() {
    int iWidth = 0, iHeight = 0;
    std::vector<uint8_t> pixels;
    if (!d3d9sim::GetPresentedFrame(&iWidth, &iHeight, &pixels)) return 0xFFFFFFFF;
    const uint8_t* p = &pixels[(size_t(iHeight / 2) * size_t(iWidth) + size_t(iWidth / 2)) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }

  NoEvents m_Receiver;
  nox::CInputReceiver m_Input;
  std::unique_ptr<nox::IOSWindow> m_pWindow;
  std::unique_ptr<nox::CRenderDeviceDX> m_pDevice;
};

TEST_F(RenderDeviceShaders, EngineShadersDrawSurviveAResetAndLeaveNothingForStop) {
  m_pWindow.reset(nox::CreateOSWindow("Shaders", &m_Input, &m_Receiver, 32, 32));
  ASSERT_NE(nullptr, m_pWindow);
  m_pDevice = std::make_unique<nox::CRenderDeviceDX>("");
  ASSERT_EQ(0, m_pDevice->Start(m_pWindow.get(), nox::kWindowedMode, nox::kHardwareDevice, 0, 1));
  IDirect3DDevice9* pD3D = m_pDevice->GetD3DDevice();

  // As a render process makes them: the untextured pair, from the working folder.
  IDirect3DVertexShader9* pVertexShader = nullptr;
  IDirect3DPixelShader9* pPixelShader = nullptr;
  ID3DXConstantTable* pVertexTable = nullptr;
  for (const char* sFile : {"Diffuse.vsh", "Col.psh"}) {
    const bool bVertex = sFile[0] == 'D';
    ID3DXBuffer* pCode = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    ID3DXConstantTable* pTable = nullptr;
    ASSERT_EQ(D3D_OK, D3DXCompileShaderFromFileA(sFile, nullptr, nullptr, "main", bVertex ? "vs_2_0" : "ps_2_0", 0,
                                                 &pCode, &pErrors, &pTable))
        << sFile << ": " << (pErrors ? static_cast<const char*>(pErrors->GetBufferPointer()) : "");
    const DWORD* pFunction = static_cast<const DWORD*>(pCode->GetBufferPointer());
    if (bVertex) {
      ASSERT_EQ(D3D_OK, pD3D->CreateVertexShader(pFunction, &pVertexShader));
      pVertexTable = pTable;
    } else {
      ASSERT_EQ(D3D_OK, pD3D->CreatePixelShader(pFunction, &pPixelShader));
      pTable->Release();
    }
    pCode->Release();
  }

  // A red square over the whole target, positions and colours only: drawn as its colour.
  struct SVertex {
    float x, y, z;
    D3DCOLOR colour;
  };
  const SVertex square[4] = {{-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000},
                             {1, -1, 0.5f, 0xFFFF0000}};
  IDirect3DVertexBuffer9* pSquare = nullptr;
  ASSERT_EQ(D3D_OK, pD3D->CreateVertexBuffer(sizeof(square), 0, 0, D3DPOOL_MANAGED, &pSquare, nullptr));
  void* pData = nullptr;
  ASSERT_EQ(D3D_OK, pSquare->Lock(0, 0, &pData, 0));
  std::memcpy(pData, square, sizeof(square));
  ASSERT_EQ(D3D_OK, pSquare->Unlock());
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                        D3DDECL_END()};
  IDirect3DVertexDeclaration9* pDeclaration = nullptr;
  ASSERT_EQ(D3D_OK, pD3D->CreateVertexDeclaration(elements, &pDeclaration));

  const D3DXMATRIX identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  d3d9sim::CapturePresentedFrames(true);
  auto drawFrame = [&] {
    // Everything set again, as a render process's Start does: a Reset leaves nothing bound.
    EXPECT_EQ(D3D_OK, pD3D->SetVertexDeclaration(pDeclaration));
    EXPECT_EQ(D3D_OK, pD3D->SetVertexShader(pVertexShader));
    EXPECT_EQ(D3D_OK, pD3D->SetPixelShader(pPixelShader));
    EXPECT_EQ(D3D_OK, pD3D->SetStreamSource(0, pSquare, 0, sizeof(SVertex)));
    EXPECT_EQ(D3D_OK, pD3D->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    m_pDevice->ClearBackBuffer(true, 0x000000FF, true, 1.0f);
    EXPECT_EQ(0, m_pDevice->StartRender());
    EXPECT_EQ(D3D_OK, pVertexTable->SetMatrix(pD3D, "WorldMatrix", &identity));
    EXPECT_EQ(D3D_OK, pVertexTable->SetMatrix(pD3D, "ViewProjMatrix", &identity));
    EXPECT_EQ(D3D_OK, pD3D->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    m_pDevice->FinishRender();
    EXPECT_EQ(0, m_pDevice->FlipBackBuffer());
    return MiddleOfFrame();
  };
  EXPECT_EQ(0xFF0000u, drawFrame());
  ASSERT_EQ(0, m_pDevice->Reset(nox::kKeepCurrent, nox::kKeepCurrent, nox::kKeepCurrent));
  EXPECT_EQ(0xFF0000u, drawFrame()) << "the shaders outlive the reset";

  // Released while still bound: the device holds no reference of theirs, and Stop finds none left.
  EXPECT_EQ(0u, pVertexShader->Release());
  EXPECT_EQ(0u, pPixelShader->Release());
  EXPECT_EQ(0u, pVertexTable->Release());
  EXPECT_EQ(0u, pDeclaration->Release());
  EXPECT_EQ(0u, pSquare->Release());
  m_pDevice->Stop();
  EXPECT_FALSE(m_pDevice->IsDeviceCreated());
}

} // namespace
