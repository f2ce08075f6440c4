// The render device on the Direct3D stand-in, driven through its simulated adapter.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "CInputReceiver.h"
#include "CRenderDeviceDX.h"
#include "Log.h"
#include "TestSupport.h"
#include "d3d9sim.h"
#include "win32sim.h"

namespace {

namespace fs = std::filesystem;

// Builds a display mode in the field order of D3DDISPLAYMODE: width, height, refresh rate, then
// format.
D3DDISPLAYMODE Mode(UINT w, UINT h, UINT rate, D3DFORMAT format) {
  return D3DDISPLAYMODE{w, h, rate, format};
}

// A small adapter with a few modes in both colour depths.
d3d9sim::SAdapterDescription SmallAdapter(uint8_t iIdentifier = 1) {
  d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
  adapter.identifier[0] = iIdentifier;
  // The third mode repeats the first, so the catalogue must merge duplicates: 640x480 32-bit keeps
  // the rates {60, 75} and gains no second 60.
  adapter.modes = {Mode(640, 480, 60, D3DFMT_X8R8G8B8), Mode(640, 480, 75, D3DFMT_X8R8G8B8),
                   Mode(640, 480, 60, D3DFMT_X8R8G8B8), Mode(640, 480, 60, D3DFMT_R5G6B5),
                   Mode(800, 600, 60, D3DFMT_X8R8G8B8)};
  return adapter;
}

// Forwards each window event to whatever callback a test installs; with no callback set, events
// are dropped.
class CallbackReceiver : public nox::IEventReceiver {
public:
  void HandleEvent(const nox::SOSEvent& event) override {
    if (onEvent) onEvent(event);
  }
  std::function<void(const nox::SOSEvent&)> onEvent;
};

class RenderDeviceTest : public ::testing::Test {
protected:
  // The device is destroyed before the window it was started on. Frame capture is switched off and
  // the default adapter restored so that the next test starts from a known adapter.
  void TearDown() override {
    m_pDevice.reset();
    m_pWindow.reset();
    d3d9sim::CapturePresentedFrames(false);
    d3d9sim::ResetAdapter();
  }

  void MakeWindow(int iWidth, int iHeight) {
    m_pWindow.reset(nox::CreateOSWindow("Device test", &m_Input, &m_Receiver, iWidth, iHeight));
    ASSERT_NE(nullptr, m_pWindow);
  }
  // An empty path is passed on by default, so no system profile file is read or written.
  void MakeDevice(const std::string& sProfilePath = "") {
    m_pDevice = std::make_unique<nox::CRenderDeviceDX>(sProfilePath);
  }
  // Keeps the argument order of the tests (type, count, caps), while Start itself takes caps
  // before the back-buffer count.
  int32_t StartWindowed(nox::EDeviceType iType = nox::kHardwareDevice, uint32_t iCount = 1, nox::EDeviceCaps iCaps = 0) {
    return m_pDevice->Start(m_pWindow.get(), nox::kWindowedMode, iType, iCaps, iCount);
  }
  // GetNativeHandle yields a pointer to the window's HWND, which is dereferenced here.
  HWND Handle() { return *static_cast<HWND*>(m_pWindow->GetNativeHandle()); }

  nox::CInputReceiver m_Input;
  CallbackReceiver m_Receiver;
  std::unique_ptr<nox::IOSWindow> m_pWindow;
  std::unique_ptr<nox::CRenderDeviceDX> m_pDevice;
};

} // namespace

TEST_F(RenderDeviceTest, ClearedFrameIsPresented) {
  MakeWindow(64, 48);
  MakeDevice();
  ASSERT_EQ(0, StartWindowed());
  EXPECT_TRUE(m_pDevice->IsDeviceCreated());
  EXPECT_TRUE(m_pDevice->IsWindowed());
  EXPECT_EQ(64u, m_pDevice->GetBackBufferWidth());
  EXPECT_EQ(48u, m_pDevice->GetBackBufferHeight());
  // The ratio is height over width: 48 / 64 = 0.75.
  EXPECT_FLOAT_EQ(0.75f, m_pDevice->GetBackBufferRatio());
  // A started device owns all five managers.
  EXPECT_NE(nullptr, m_pDevice->GetResourceManager());
  EXPECT_NE(nullptr, m_pDevice->GetBufferManager());
  EXPECT_NE(nullptr, m_pDevice->GetTextureManager());
  EXPECT_NE(nullptr, m_pDevice->GetRenderManager());
  EXPECT_NE(nullptr, m_pDevice->GetMeshManager());

  d3d9sim::CapturePresentedFrames(true);
  // The colour 0x00C0C0C0 gives 0xC0 = 192 in each of the red, green and blue bytes.
  m_pDevice->ClearBackBuffer(true, 0x00C0C0C0, true, 1.0f);
  ASSERT_EQ(0, m_pDevice->StartRender());
  m_pDevice->FinishRender();
  ASSERT_EQ(0, m_pDevice->FlipBackBuffer());

  int iWidth = 0, iHeight = 0;
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(d3d9sim::GetPresentedFrame(&iWidth, &iHeight, &pixels));
  ASSERT_EQ(64, iWidth);
  ASSERT_EQ(48, iHeight);
  // Pixels are four bytes each; only the first three bytes of each pixel are checked, so the
  // fourth byte may hold anything.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(192, pixels[i]) << "pixel " << i / 4;
    ASSERT_EQ(192, pixels[i + 1]) << "pixel " << i / 4;
    ASSERT_EQ(192, pixels[i + 2]) << "pixel " << i / 4;
  }
}

TEST_F(RenderDeviceTest, CatalogueHoldsOneProfilePerTypeSizeAndFormat) {
  d3d9sim::SetAdapter(SmallAdapter());
  MakeDevice();
  // Hardware modes first, then reference; smaller sizes first; 16-bit before 32-bit.
  ASSERT_EQ(6u, m_pDevice->GetNumDisplayModes());
  const struct {
    int32_t type;
    uint32_t width;
    nox::ESurfaceFormat format;
    std::vector<int32_t> rates;
  } expected[] = {
      {nox::kHardwareDevice, 640, nox::kFormatR5G6B5, {60}},  {nox::kHardwareDevice, 640, nox::kFormatX8R8G8B8, {60, 75}},
      {nox::kHardwareDevice, 800, nox::kFormatX8R8G8B8, {60}}, {nox::kReferenceDevice, 640, nox::kFormatR5G6B5, {60}},
      {nox::kReferenceDevice, 640, nox::kFormatX8R8G8B8, {60, 75}}, {nox::kReferenceDevice, 800, nox::kFormatX8R8G8B8, {60}},
  };
  for (uint32_t i = 0; i < 6; ++i) {
    nox::SDisplayModeProfile profile;
    ASSERT_EQ(0, m_pDevice->GetDisplayModeProfile(i, &profile));
    EXPECT_EQ(expected[i].type, profile.deviceType) << i;
    EXPECT_EQ(expected[i].width, profile.width) << i;
    EXPECT_EQ(expected[i].format, profile.format) << i;
    // Rates are compared as a vector built from the first refreshCount entries of the profile's
    // rate array.
    EXPECT_EQ(expected[i].rates, std::vector<int32_t>(profile.refreshRates, profile.refreshRates + profile.refreshCount)) << i;
    EXPECT_EQ(nox::kCapVSync | nox::kCapDither, profile.caps) << i;
    // Every tested texture format; 32-bit with alpha is never tested.
    EXPECT_EQ(1 | 2 | 4 | 8 | 16, profile.textureFormats) << i;
  }
}

TEST_F(RenderDeviceTest, DepthFormatFollowsTheColourDepth) {
  d3d9sim::SAdapterDescription adapter = SmallAdapter();
  adapter.depthFormats = {D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D16};
  d3d9sim::SetAdapter(adapter);
  MakeDevice();
  // A 16-bit colour mode gets the 16-bit depth format and a 32-bit one the 32-bit format, even
  // though D32 is listed first.
  EXPECT_EQ(D3DFMT_D16, m_pDevice->GetMatchingDepthBuffer(D3DDEVTYPE_HAL, D3DFMT_R5G6B5));
  EXPECT_EQ(D3DFMT_D32, m_pDevice->GetMatchingDepthBuffer(D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
  // The candidate list ends with D3DFMT_UNKNOWN. D15S1 is not on the adapter, so the first
  // candidate that is present, D24S8, is chosen.
  const D3DFORMAT candidates[] = {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_UNKNOWN};
  EXPECT_EQ(D3DFMT_D24S8, m_pDevice->GetMatchingDepthBuffer(D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, candidates));

  // With no depth format at all no mode is usable.
  adapter.depthFormats = {};
  d3d9sim::SetAdapter(adapter);
  // The catalogue is built when the device is made, so a new device is needed to see the changed
  // adapter.
  m_pDevice.reset();
  MakeDevice();
  EXPECT_EQ(0u, m_pDevice->GetNumDisplayModes());
}

TEST_F(RenderDeviceTest, StencilIsClearedWithDepthWhenTheFormatHasIt) {
  d3d9sim::SAdapterDescription adapter = SmallAdapter();
  adapter.depthFormats = {D3DFMT_D24S8};
  d3d9sim::SetAdapter(adapter);
  MakeWindow(32, 32);
  MakeDevice();
  ASSERT_EQ(0, StartWindowed());
  EXPECT_EQ(32, m_pDevice->GetDepthBits());
  EXPECT_EQ(8, m_pDevice->GetStencilBits());
  // Depth clear values above 1 and NaN are both fatal; the 1.0 used elsewhere is accepted.
  EXPECT_FATAL(m_pDevice->ClearBackBuffer(true, 0, true, 1.5f), "Invalid Z value");
  EXPECT_FATAL(m_pDevice->ClearBackBuffer(true, 0, true, std::nanf("")), "Invalid Z value");

  // A white square drawn only where the stencil holds 0, after the stencil was filled with 7 and
  // the back buffer cleared with or without depth.
  IDirect3DDevice9* pD3DDevice = m_pDevice->GetD3DDevice();
  struct SVertex {
    float x, y, z, rhw;
  };
  // Pre-transformed vertices covering the whole 32 x 32 buffer form a triangle strip of two
  // triangles. Depth testing is off, so only the stencil test decides what is drawn.
  const SVertex square[4] = {{0, 0, 0.5f, 1}, {32, 0, 0.5f, 1}, {0, 32, 0.5f, 1}, {32, 32, 0.5f, 1}};
  IDirect3DVertexBuffer9* pSquare = nullptr;
  ASSERT_EQ(D3D_OK, pD3DDevice->CreateVertexBuffer(sizeof(square), 0, 0, D3DPOOL_MANAGED, &pSquare, nullptr));
  void* pData = nullptr;
  ASSERT_EQ(D3D_OK, pSquare->Lock(0, 0, &pData, 0));
  std::memcpy(pData, square, sizeof(square));
  ASSERT_EQ(D3D_OK, pSquare->Unlock());
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
                                        D3DDECL_END()};
  IDirect3DVertexDeclaration9* pDeclaration = nullptr;
  ASSERT_EQ(D3D_OK, pD3DDevice->CreateVertexDeclaration(elements, &pDeclaration));
  ASSERT_EQ(D3D_OK, pD3DDevice->SetVertexDeclaration(pDeclaration));
  ASSERT_EQ(D3D_OK, pD3DDevice->SetStreamSource(0, pSquare, 0, sizeof(SVertex)));
  // The device holds the declaration and stream once they are set, so the local references can be
  // released at once.
  pDeclaration->Release();
  pSquare->Release();
  ASSERT_EQ(D3D_OK, pD3DDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE));
  ASSERT_EQ(D3D_OK, pD3DDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
  ASSERT_EQ(D3D_OK, pD3DDevice->SetRenderState(D3DRS_STENCILENABLE, TRUE));
  ASSERT_EQ(D3D_OK, pD3DDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL));
  ASSERT_EQ(D3D_OK, pD3DDevice->SetRenderState(D3DRS_STENCILREF, 0));
  d3d9sim::CapturePresentedFrames(true);
  auto centreAfterClear = [&](bool bDepth) {
    // The stencil is filled with 7 directly on the Direct3D device, outside ClearBackBuffer,
    // before every frame.
    EXPECT_EQ(D3D_OK, pD3DDevice->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 7));
    m_pDevice->ClearBackBuffer(true, 0, bDepth, 1.0f);
    EXPECT_EQ(D3D_OK, nox::gLastD3DResult);
    EXPECT_EQ(0, m_pDevice->StartRender());
    EXPECT_EQ(D3D_OK, pD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    m_pDevice->FinishRender();
    EXPECT_EQ(0, m_pDevice->FlipBackBuffer());
    int iWidth = 0, iHeight = 0;
    std::vector<uint8_t> pixels;
    EXPECT_TRUE(d3d9sim::GetPresentedFrame(&iWidth, &iHeight, &pixels));
    // Reads the first colour byte of pixel (16, 16), at offset (16 * 32 + 16) * 4 = 2112. A frame
    // of the wrong size returns -1 so that both expectations fail.
    return pixels.size() == 32 * 32 * 4 ? pixels[(16 * 32 + 16) * 4] : -1;
  };
  // The clear colour 0 and a stencil of 7 fail the EQUAL-to-0 test, so the centre keeps the
  // cleared black.
  EXPECT_EQ(0, centreAfterClear(false)) << "the stencil kept its 7: nothing drawn";
  EXPECT_EQ(255, centreAfterClear(true)) << "clearing depth cleared the stencil to 0";
}

// Start and Reset filter textures linearly; the mip filter is linear too unless
// VELA_TEXTURE_FILTER asks for bilinear filtering, from the nearest mip level.
TEST_F(RenderDeviceTest, TextureFilteringFollowsTheSetting) {
  const struct {
    const char* value;  // null: not set
    DWORD mipFilter;
  } cases[] = {
      {nullptr, D3DTEXF_LINEAR},
      {"trilinear", D3DTEXF_LINEAR},
      {"bilinear", D3DTEXF_POINT},
      {"anisotropic", D3DTEXF_LINEAR},  // not a setting: the default
  };
  MakeWindow(32, 32);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "not set");
    // The variable is set or removed before each device is made, so every case sees only its own
    // value.
    if (c.value) setenv("VELA_TEXTURE_FILTER", c.value, 1);
    else unsetenv("VELA_TEXTURE_FILTER");
    MakeDevice();
    ASSERT_EQ(0, StartWindowed());
    IDirect3DDevice9* pD3DDevice = m_pDevice->GetD3DDevice();
    // Pass 0 reads the sampler states left by Start and pass 1 those left by the first Reset. The
    // second Reset only has to succeed.
    for (int iPass = 0; iPass < 2; ++iPass) {
      DWORD iMag = 0, iMin = 0, iMip = 0;
      EXPECT_EQ(D3D_OK, pD3DDevice->GetSamplerState(0, D3DSAMP_MAGFILTER, &iMag));
      EXPECT_EQ(D3D_OK, pD3DDevice->GetSamplerState(0, D3DSAMP_MINFILTER, &iMin));
      EXPECT_EQ(D3D_OK, pD3DDevice->GetSamplerState(0, D3DSAMP_MIPFILTER, &iMip));
      EXPECT_EQ(DWORD(D3DTEXF_LINEAR), iMag);
      EXPECT_EQ(DWORD(D3DTEXF_LINEAR), iMin);
      EXPECT_EQ(c.mipFilter, iMip) << (iPass == 0 ? "after Start" : "after Reset");
      ASSERT_EQ(0, m_pDevice->Reset(nox::kKeepCurrent, nox::kKeepCurrent, nox::kKeepCurrent));
    }
    m_pDevice.reset();
  }
  // Removed again so that later tests run with the default filtering.
  unsetenv("VELA_TEXTURE_FILTER");
}

TEST_F(RenderDeviceTest, StartArgumentsAreChecked) {
  MakeWindow(32, 32);
  MakeDevice();
  // Back-buffer counts of 0 and 4 are both refused with the same result, while 1 and 2 are
  // accepted elsewhere.
  EXPECT_EQ(8, StartWindowed(nox::kHardwareDevice, 0));
  EXPECT_EQ(8, StartWindowed(nox::kHardwareDevice, 4));
  EXPECT_EQ(5, StartWindowed(nox::kSoftwareDevice));
  // The mode index equal to the catalogue size is one past the last profile.
  EXPECT_EQ(7, m_pDevice->Start(m_pWindow.get(), m_pDevice->GetNumDisplayModes(), nox::kHardwareDevice, 0, 1));
  EXPECT_EQ(4, m_pDevice->Start(nullptr, nox::kWindowedMode, nox::kHardwareDevice, 0, 1));
  // None of the refused starts leaves a device behind.
  EXPECT_FALSE(m_pDevice->IsDeviceCreated());

  EXPECT_FATAL(m_pDevice->Reset(nox::kKeepCurrent, nox::kKeepCurrent, nox::kKeepCurrent), "Device has not been started");
  m_pDevice->Stop();  // not started: nothing happens
  // The reference device type with two back buffers starts on the default adapter.
  ASSERT_EQ(0, StartWindowed(nox::kReferenceDevice, 2));
  EXPECT_FATAL(StartWindowed(), "Device already started");
  EXPECT_EQ(6, m_pDevice->Reset(nox::kKeepCurrent, 4, nox::kKeepCurrent));  // a capability no mode has
}

TEST_F(RenderDeviceTest, MissingCapabilityIsRefused) {
  d3d9sim::SAdapterDescription adapter = SmallAdapter();
  // Only the dithering bit is removed from the hardware raster caps, so vsync stays available.
  adapter.halCaps.RasterCaps &= ~DWORD(D3DPRASTERCAPS_DITHER);
  d3d9sim::SetAdapter(adapter);
  MakeWindow(32, 32);
  MakeDevice();
  // A refused start leaves no device, so the next Start is not a second start.
  EXPECT_EQ(6, StartWindowed(nox::kHardwareDevice, 1, nox::kCapDither));
  EXPECT_EQ(0, StartWindowed(nox::kHardwareDevice, 1, nox::kCapVSync));
}

TEST_F(RenderDeviceTest, FailedFullScreenModeLeavesTheCatalogue) {
  d3d9sim::SetAdapter(SmallAdapter());
  MakeWindow(32, 32);
  MakeDevice();
  ASSERT_EQ(6u, m_pDevice->GetNumDisplayModes());
  d3d9sim::FailNext(d3d9sim::ECall::kCreateDevice, D3DERR_NOTAVAILABLE);
  // Index 0 is the hardware 640x480 16-bit profile. Failing to create a device for it removes that
  // profile from the catalogue, leaving 5.
  EXPECT_EQ(16, m_pDevice->Start(m_pWindow.get(), 0, nox::kHardwareDevice, 0, 1));
  EXPECT_EQ(5u, m_pDevice->GetNumDisplayModes());
  nox::SDisplayModeProfile first;
  ASSERT_EQ(0, m_pDevice->GetDisplayModeProfile(0, &first));
  EXPECT_EQ(nox::kFormatX8R8G8B8, first.format);  // the 16-bit 640x480 mode is gone

  d3d9sim::FailNext(d3d9sim::ECall::kCreateDevice, D3DERR_OUTOFVIDEOMEMORY);
  // A windowed start that fails for lack of video memory gives a different result and removes no
  // profile.
  EXPECT_EQ(23, StartWindowed());
  EXPECT_EQ(5u, m_pDevice->GetNumDisplayModes());
}

TEST_F(RenderDeviceTest, FewerBackBuffersLowerTheCount) {
  d3d9sim::SAdapterDescription adapter = SmallAdapter();
  adapter.maxBackBufferCount = 2;
  d3d9sim::SetAdapter(adapter);
  MakeWindow(32, 32);
  MakeDevice();
  // Three back buffers are more than the adapter allows. The start fails but lowers the requested
  // count to the adapter's maximum of 2, as the next line checks.
  EXPECT_EQ(17, StartWindowed(nox::kHardwareDevice, 3));
  EXPECT_EQ(2u, m_pDevice->GetBackBufferCount());
  EXPECT_EQ(0, StartWindowed(nox::kHardwareDevice, 2));
}

TEST_F(RenderDeviceTest, LostDeviceIsResetByTheNextFrame) {
  MakeWindow(48, 32);
  MakeDevice();
  ASSERT_EQ(0, StartWindowed());

  // With false the lost device cannot yet be reset; with true a reset succeeds.
  d3d9sim::LoseDevice(false);
  EXPECT_EQ(24, m_pDevice->FlipBackBuffer());
  EXPECT_TRUE(m_pDevice->IsResetPending());
  // StartRender tries the pending reset first and reports the same result while the reset cannot
  // be done.
  EXPECT_EQ(24, m_pDevice->StartRender());  // cannot be reset yet
  EXPECT_TRUE(m_pDevice->IsResetPending());

  d3d9sim::LoseDevice(true);
  // The reset now succeeds inside StartRender, which clears the pending flag and lets the frame
  // run.
  ASSERT_EQ(0, m_pDevice->StartRender());
  EXPECT_FALSE(m_pDevice->IsResetPending());
  m_pDevice->FinishRender();
  EXPECT_EQ(0, m_pDevice->FlipBackBuffer());
}

TEST_F(RenderDeviceTest, FullScreenAndBackToWindowed) {
  d3d9sim::SetAdapter(SmallAdapter());
  MakeWindow(64, 48);
  MakeDevice();
  // Index 1: hardware, 640 x 480, 32-bit.
  ASSERT_EQ(0, m_pDevice->Start(m_pWindow.get(), 1, nox::kHardwareDevice, nox::kCapVSync, 2));
  EXPECT_FALSE(m_pDevice->IsWindowed());
  EXPECT_EQ(640u, m_pDevice->GetBackBufferWidth());
  EXPECT_EQ(480u, m_pDevice->GetBackBufferHeight());
  EXPECT_EQ(nox::kFormatX8R8G8B8, m_pDevice->GetBackBufferFormat());

  // Index 0: the 16-bit mode of the same size.
  ASSERT_EQ(0, m_pDevice->Reset(0, nox::kKeepCurrent, nox::kKeepCurrent));
  EXPECT_EQ(nox::kFormatR5G6B5, m_pDevice->GetBackBufferFormat());
  EXPECT_EQ(2u, m_pDevice->GetBackBufferCount());

  // Going back to windowed mode takes the back-buffer size from the window's client area, 64 x 48,
  // not from the 640 x 480 mode, and sets one back buffer.
  ASSERT_EQ(0, m_pDevice->Reset(nox::kWindowedMode, nox::kKeepCurrent, 1));
  EXPECT_TRUE(m_pDevice->IsWindowed());
  EXPECT_EQ(64u, m_pDevice->GetBackBufferWidth());
  EXPECT_EQ(48u, m_pDevice->GetBackBufferHeight());
  ASSERT_EQ(0, m_pDevice->StartRender());
  m_pDevice->FinishRender();
  EXPECT_EQ(0, m_pDevice->FlipBackBuffer());

  // A full-screen mode whose reset fails leaves the catalogue.
  const uint32_t iCount = m_pDevice->GetNumDisplayModes();
  d3d9sim::FailNext(d3d9sim::ECall::kReset, D3DERR_NOTAVAILABLE);
  // Index 2 is the hardware 800x600 profile. A failed reset into it removes that profile, just as
  // a failed Start did above.
  EXPECT_EQ(16, m_pDevice->Reset(2, nox::kKeepCurrent, nox::kKeepCurrent));
  EXPECT_EQ(iCount - 1, m_pDevice->GetNumDisplayModes());
}

TEST_F(RenderDeviceTest, FrameMisuseIsFatal) {
  MakeWindow(32, 32);
  MakeDevice();
  ASSERT_EQ(0, StartWindowed());
  EXPECT_FATAL(m_pDevice->FinishRender(), "FinishRender called before StartRender");
  ASSERT_EQ(0, m_pDevice->StartRender());
  EXPECT_FATAL(m_pDevice->StartRender(), "StartRender called twice");
  m_pDevice->FinishRender();

  d3d9sim::FailNext(d3d9sim::ECall::kPresent, E_FAIL);
  // A generic Present failure is returned as a result, while an internal driver error below is
  // fatal.
  EXPECT_EQ(25, m_pDevice->FlipBackBuffer());
  d3d9sim::FailNext(d3d9sim::ECall::kPresent, D3DERR_DRIVERINTERNALERROR);
  EXPECT_FATAL(m_pDevice->FlipBackBuffer(), "Internal driver error");
}

TEST_F(RenderDeviceTest, ZeroWidthWindowGrowsByOnePixelAndMessagesMeanwhileSeeABusyDevice) {
  // A client area of zero width cannot hold a back buffer.
  MakeWindow(0, 40);
  MakeDevice();
  std::vector<int32_t> results;
  // Events delivered while Start is running land here. Both frame calls give the same busy result,
  // and the device reports itself busy throughout.
  m_Receiver.onEvent = [&](const nox::SOSEvent&) {
    results.push_back(m_pDevice->StartRender());
    results.push_back(m_pDevice->FlipBackBuffer());
    EXPECT_TRUE(m_pDevice->IsDeviceBusy());
  };
  ASSERT_EQ(0, StartWindowed());
  EXPECT_EQ(1u, m_pDevice->GetBackBufferWidth());
  EXPECT_EQ(40u, m_pDevice->GetBackBufferHeight());
  EXPECT_EQ(1u, m_pWindow->GetClientWidth());
  // Two entries mean the callback ran exactly once during Start.
  EXPECT_EQ((std::vector<int32_t>{34, 34}), results);
  EXPECT_FALSE(m_pDevice->IsDeviceBusy());
}

TEST_F(RenderDeviceTest, WindowReceiverResetsOnANewClientSize) {
  MakeWindow(64, 48);
  MakeDevice();
  // The window receiver passes window resize events to the device's Reset.
  nox::CWindowReceiver receiver(m_pDevice.get());
  m_Receiver.onEvent = [&](const nox::SOSEvent& event) { receiver.HandleEvent(event); };
  ASSERT_EQ(0, StartWindowed());

  const auto Resize = [&](int32_t iWidth, int32_t iHeight) {
    receiver.HandleEvent(nox::SOSEvent{nox::kWindowEvent, nox::kResized, iWidth, iHeight, 0, 0.0f});
  };
  // Same size, minimised, or not a window event: nothing happens (a reset would fail here).
  d3d9sim::LoseDevice(false);
  Resize(64, 48);
  Resize(0, 48);
  Resize(64, 0);
  // A resize code carried by an input event is not a window event and is ignored.
  receiver.HandleEvent(nox::SOSEvent{nox::kInputEvent, nox::kResized, 10, 10, 0, 0.0f});
  EXPECT_FALSE(m_pDevice->IsResetPending());
  d3d9sim::LoseDevice(true);  // from now on a reset succeeds

  // The user (or the window manager) makes the client area larger.
  SDL_SetWindowSize(win32sim::GetSDLWindow(Handle()), 80, 60);
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = SDL_GetWindowID(win32sim::GetSDLWindow(Handle()));
  event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  event.window.data1 = 80;
  event.window.data2 = 60;
  SDL_PushEvent(&event);
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  EXPECT_EQ(80u, m_pDevice->GetBackBufferWidth());
  EXPECT_EQ(60u, m_pDevice->GetBackBufferHeight());
}

TEST_F(RenderDeviceTest, CatalogueEdits) {
  d3d9sim::SetAdapter(SmallAdapter());
  MakeDevice();
  const uint32_t iCount = m_pDevice->GetNumDisplayModes();
  nox::SDisplayModeProfile profile;
  // Set to a marker value, so that a refused read can be shown to leave the structure untouched.
  profile.width = 12345;
  EXPECT_EQ(7, m_pDevice->GetDisplayModeProfile(iCount, &profile));
  EXPECT_EQ(12345u, profile.width);
  EXPECT_FATAL(m_pDevice->GetDisplayModeProfile(0, nullptr), "No profile structure provided");

  ASSERT_EQ(0, m_pDevice->GetDisplayModeProfile(1, &profile));
  // Index 1 is the hardware 640x480 32-bit profile, whose rates are 60 and 75.
  EXPECT_FALSE(m_pDevice->AddRefreshRate(&profile, 75));  // known already
  EXPECT_TRUE(m_pDevice->AddRefreshRate(&profile, 85));
  // A profile with the same type, size and format already exists, so adding it is refused.
  EXPECT_FALSE(m_pDevice->AddDisplayModeProfile(&profile));

  ASSERT_EQ(0, m_pDevice->InvalidateDisplayModeCaps(1, nox::kCapDither));
  // Removing a capability the profile no longer has is refused.
  EXPECT_EQ(6, m_pDevice->InvalidateDisplayModeCaps(1, nox::kCapDither));
  ASSERT_EQ(0, m_pDevice->GetDisplayModeProfile(1, &profile));
  EXPECT_EQ(nox::kCapVSync, profile.caps);
  // Three rates, 60, 75 and 85, show that the 85 added above reached the catalogue entry.
  EXPECT_EQ(3, profile.refreshCount);
  EXPECT_EQ(7, m_pDevice->InvalidateDisplayModeCaps(iCount, 1));

  EXPECT_EQ(0, m_pDevice->InvalidateDisplayMode(0));
  EXPECT_EQ(iCount - 1, m_pDevice->GetNumDisplayModes());
  // After one removal the last valid index is iCount - 2.
  EXPECT_EQ(7, m_pDevice->InvalidateDisplayMode(iCount - 1));
}

TEST_F(RenderDeviceTest, DeviceStillReferencedIsReported) {
  MakeWindow(32, 32);
  MakeDevice();
  ASSERT_EQ(0, StartWindowed());
  IDirect3DDevice9* pD3DDevice = m_pDevice->GetD3DDevice();
  // An extra reference is taken so that the device is still referenced when Stop releases its own.
  pD3DDevice->AddRef();
  EXPECT_FATAL(m_pDevice->Stop(), "Direct3D device has reference upon destruction");
  // The device keeps its pointer: stopping again gives the remaining reference back.
  EXPECT_TRUE(m_pDevice->IsDeviceCreated());
  m_pDevice->Stop();
  EXPECT_FALSE(m_pDevice->IsDeviceCreated());
}

// ---- the system profile file ---------------------------------------------------------------

class SystemProfileTest : public RenderDeviceTest {
protected:
  void SetUp() override {
    // The process id in the folder name keeps runs in parallel processes apart.
    m_Folder = fs::temp_directory_path() / ("vela-profile-" + std::to_string(::getpid()));
    fs::create_directories(m_Folder);
  }
  void TearDown() override {
    // The base teardown destroys the device before the folder is removed.
    RenderDeviceTest::TearDown();
    fs::remove_all(m_Folder);
  }
  fs::path File() const { return m_Folder / "System Profile.qmr"; }
  std::string Text() const {
    std::ifstream in(File());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Only the first occurrence of sFrom is replaced, and the whole file is rewritten with the
  // result. A failed assertion here ends only this helper, not the calling test.
  void Replace(const std::string& sFrom, const std::string& sTo) {
    std::string sText = Text();
    const auto iAt = sText.find(sFrom);
    ASSERT_NE(std::string::npos, iAt) << sFrom;
    sText.replace(iAt, sFrom.size(), sTo);
    std::ofstream(File(), std::ios::trunc) << sText;
  }
  // Writes the file on the small adapter, then switches the live adapter to one mode only, so
  // that a device reading the file has the small adapter's six modes and a rebuilt one has two.
  void WriteWithSmallAdapterThenShrink(uint8_t iNewIdentifier = 1) {
    fs::remove(File());
    d3d9sim::SetAdapter(SmallAdapter());
    MakeDevice(m_Folder.string());
    ASSERT_TRUE(fs::exists(File()));
    m_pDevice.reset();
    d3d9sim::SAdapterDescription adapter = SmallAdapter(iNewIdentifier);
    // One live mode gives one hardware and one reference profile, so a rebuilt catalogue holds 2
    // entries against the file's 6.
    adapter.modes = {Mode(1024, 768, 60, D3DFMT_X8R8G8B8)};
    d3d9sim::SetAdapter(adapter);
  }
  uint32_t ReadBack() {
    MakeDevice(m_Folder.string());
    return m_pDevice->GetNumDisplayModes();
  }
  // The log's number of its last line so far, to look only at what comes after it.
  static int32_t LogMark() {
    // Gives -1 for an empty log, so every later line number counts as after the mark.
    const int32_t iLines = nox::gLog.NumLines();
    return iLines ? nox::gLog.LineNumberAt(iLines - 1) : -1;
  }
  static bool LoggedSince(int32_t iMark, const std::string& sLine) {
    // Compares stored line numbers, not positions in the log, against the mark.
    for (int32_t i = 0; i < nox::gLog.NumLines(); ++i)
      if (nox::gLog.LineNumberAt(i) > iMark && nox::gLog.Line(i) == sLine) return true;
    return false;
  }
  std::string LastLogLine() {
    return nox::gLog.NumLines() ? nox::gLog.Line(nox::gLog.NumLines() - 1) : "";
  }

  fs::path m_Folder;
};

TEST_F(SystemProfileTest, FileHeaderIsWrittenExactly) {
  d3d9sim::SetAdapter(SmallAdapter());
  MakeDevice(m_Folder.string());
  // The header must start at offset 0 and end with a blank line.
  EXPECT_EQ(0u, Text().find("QM-File\nApplication: VA3dOrar Version 0.0 Build 0.0\nFileType: SystemProfile\n\n"));
  EXPECT_NE(std::string::npos, Text().find("NumProfiles: 6\n\n"));
}

TEST_F(SystemProfileTest, StoredCatalogueIsReadBack) {
  WriteWithSmallAdapterThenShrink();
  // Six modes can only come from the file, since the live adapter would give two.
  EXPECT_EQ(6u, ReadBack());
}

TEST_F(SystemProfileTest, AnyVersionNumbersAreAccepted) {
  WriteWithSmallAdapterThenShrink();
  // The version digits change, but the file is still read rather than rebuilt.
  Replace("Version 0.0", "Version 7.3");
  EXPECT_EQ(6u, ReadBack());
}

TEST_F(SystemProfileTest, DamagedFilesAreRebuiltFromTheHardware) {
  // The first stored profile reads "0 640 480 1 1 60 ...": hardware, 640 x 480, 5-6-5, one rate.
  const char* const kFirst = "\n0 640 480 1 1 60";
  const struct {
    const char* from;
    const char* to;
    bool warns;  // a damaged header is only not this program's file; damage after it is warned of
  } damages[] = {
      {"QM-File", "QM-Fil", false},
      {"Version 0.0", "Version 0,0", false},
      {"NumProfiles: 6", "NumProfiles: 7", true},  // more profiles announced than stored
      {"NumProfiles: 6", "NumProfiles: 99999999999999", true},
      {"NumProfiles: 6", "Profiles: 6", true},
      {"NumProfiles: 6", "NumProfiles: 0", true},  // no adapter has no modes
      // Profiles no device could have written: starting one of them would end the process.
      {kFirst, "\n0 640 480 1 1000 60", true},  // refresh count
      {kFirst, "\n1 640 480 1 1 60", true},     // the software device type
      {kFirst, "\n3 640 480 1 1 60", true},     // no device type
      {kFirst, "\n-1 640 480 1 1 60", true},
      {kFirst, "\n0 0 480 1 1 60", true},       // zero width
      {kFirst, "\n0 640 0 1 1 60", true},       // zero height
      {kFirst, "\n0 640 480 0 1 60", true},     // unknown format
      {kFirst, "\n0 640 480 17 1 60", true},    // two formats at once
      {kFirst, "\n0 640 480 64 1 60", true},    // a format bit no format has
  };
  // Every damage starts from a freshly written file, so each case changes exactly one spot.
  for (const auto& damage : damages) {
    WriteWithSmallAdapterThenShrink();
    Replace(damage.from, damage.to);
    const int32_t iMark = LogMark();
    // Two profiles show that the catalogue was rebuilt from the one-mode adapter instead of read
    // from the file.
    EXPECT_EQ(2u, ReadBack()) << damage.to;
    EXPECT_EQ(damage.warns, LoggedSince(iMark, "Warning level 2: Error reading system profile")) << damage.to;
    m_pDevice.reset();
    // The rebuilt catalogue was written back and now reads back as it is.
    EXPECT_EQ(2u, ReadBack()) << damage.to;
    m_pDevice.reset();
  }
}

TEST_F(SystemProfileTest, TruncatedFileIsRebuiltWithAWarning) {
  WriteWithSmallAdapterThenShrink();
  const std::string sText = Text();
  // Cutting the last 40 characters leaves the announced six profiles incomplete.
  std::ofstream(File(), std::ios::trunc) << sText.substr(0, sText.size() - 40);
  EXPECT_EQ(2u, ReadBack());
  bool bWarned = false;
  for (int i = 0; i < nox::gLog.NumLines(); ++i)
    bWarned |= std::string(nox::gLog.Line(i)) == "Warning level 2: Error reading system profile";
  EXPECT_TRUE(bWarned);
}

TEST_F(SystemProfileTest, AnotherAdapterRewritesTheFile) {
  // The file was written for identifier 1 but the live adapter has identifier 2, so the file is
  // not read.
  WriteWithSmallAdapterThenShrink(2);
  EXPECT_EQ(2u, ReadBack());
  m_pDevice.reset();
  // The second device reads the rewritten file, which now matches the live adapter.
  EXPECT_EQ(2u, ReadBack());
  EXPECT_NE(std::string::npos, Text().find("NumProfiles: 2"));
}

TEST_F(SystemProfileTest, NoFolderTouchesNoFile) {
  d3d9sim::SetAdapter(SmallAdapter());
  MakeDevice("");
  EXPECT_EQ(6u, m_pDevice->GetNumDisplayModes());
  // The temporary folder exists but stays empty, since a device made without a folder writes no
  // file.
  EXPECT_TRUE(fs::is_empty(m_Folder));
}

TEST(CreateRenderDeviceDeathTest, UnsupportedApiIsReportedAndEndsTheProcess) {
  // The death test checks the exit code of 1 and the whole report. The source line number may be
  // any digits.
  EXPECT_EXIT(nox::CreateRenderDevice(1), ::testing::ExitedWithCode(1),
              "Noxium: Exception\nUnsupported API\n\nFile: RenderDeviceFactory.cpp,  Line: [0-9]+\n\n"
              "Call stack: nox::CreateRenderDevice\n");
}

TEST(CreateRenderDevice, MakesADirect3DDeviceWithAFullCatalogue) {
  // API 0 gives a device whose catalogue is built but which has not been started.
  std::unique_ptr<nox::CRenderDevice> pDevice(nox::CreateRenderDevice(0));
  ASSERT_NE(nullptr, pDevice);
  EXPECT_FALSE(pDevice->IsDeviceCreated());
  nox::SHardwareID id;
  ASSERT_EQ(0, pDevice->GetHardwareID(&id));
  EXPECT_EQ(16, id.size);
  EXPECT_FALSE(id.description.empty());
  nox::SDisplayModeProfile desktop;
  EXPECT_EQ(0, pDevice->GetDesktopProfile(nox::kHardwareDevice, &desktop));
  EXPECT_GT(desktop.width, 0u);
}
