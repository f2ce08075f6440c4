// A started Direct3D render device with its texture manager, a scratch folder for pictures, and
// frames read back: what the texture-manager and font/sprite tests share.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>  // implemented in TextureManagerTest.cpp

#include "../render-device/D3D9Fixture.h"
#include "CInputReceiver.h"
#include "CRenderDeviceDX.h"
#include "CTextureManagerDX.h"
#include "d3d9sim.h"

class EngineTexturesTest : public ::testing::Test {
protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override {
    m_Folder = std::filesystem::temp_directory_path() /
               ("nox-textures-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_Folder);
  }

  void TearDown() override {
    StopDevice();
    d3d9sim::CapturePresentedFrames(false);
    d3d9sim::ResetAdapter();
    std::filesystem::remove_all(m_Folder);
  }

  // A windowed device on an adapter whose hardware caps are given (the default ones when null);
  // its texture manager in m_pManager.
  void StartDevice(const D3DCAPS9* pCaps = nullptr) {
    if (pCaps) {
      d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
      adapter.halCaps = *pCaps;
      d3d9sim::SetAdapter(adapter);
    }
    m_pWindow.reset(nox::CreateOSWindow("Texture test", &m_Input, &m_Receiver, kWidth, kHeight));
    ASSERT_NE(nullptr, m_pWindow);
    m_pDevice = std::make_unique<nox::CRenderDeviceDX>("");
    ASSERT_EQ(0, m_pDevice->Start(m_pWindow.get(), nox::kWindowedMode, nox::kHardwareDevice, 0, 1));
    m_pManager = dynamic_cast<nox::CTextureManagerDX*>(m_pDevice->GetTextureManager());
    ASSERT_NE(nullptr, m_pManager);
  }

  // Destroying the device reports any Direct3D object that textures, fonts or sprites left referenced.
  void StopDevice() {
    m_pManager = nullptr;
    m_pDevice.reset();
    m_pWindow.reset();
  }

  std::string PathOf(const std::string& sName) const { return (m_Folder / sName).string(); }

  // An opaque RGBA PNG whose texel (x, y) has the colour 0xRRGGBB given by the function.
  std::string WritePicture(const std::string& sName, int iWidth, int iHeight,
                           const std::function<uint32_t(int, int)>& colour) const {
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(iWidth) * size_t(iHeight) * 4);
    for (int y = 0; y < iHeight; ++y) {
      for (int x = 0; x < iWidth; ++x) {
        const uint32_t c = colour(x, y);
        pixels.insert(pixels.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
      }
    }
    const std::string sPath = PathOf(sName);
    EXPECT_NE(0, stbi_write_png(sPath.c_str(), iWidth, iHeight, 4, pixels.data(), iWidth * 4));
    return sPath;
  }

  // One frame cleared to the colour, with whatever draw does between the start and the end.
  SFrame Frame(uint32_t iBackground, const std::function<void()>& draw) {
    d3d9sim::CapturePresentedFrames(true);
    m_pDevice->ClearBackBuffer(true, iBackground, true, 1.0f);
    EXPECT_EQ(0, m_pDevice->StartRender());
    draw();
    m_pDevice->FinishRender();
    EXPECT_EQ(0, m_pDevice->FlipBackBuffer());
    SFrame frame;
    EXPECT_TRUE(d3d9sim::GetPresentedFrame(&frame.width, &frame.height, &frame.rgba));
    return frame;
  }

  class CNullReceiver : public nox::IEventReceiver {
  public:
    void HandleEvent(const nox::SOSEvent&) override {}
  };

  std::filesystem::path m_Folder;
  nox::CInputReceiver m_Input;
  CNullReceiver m_Receiver;
  std::unique_ptr<nox::IOSWindow> m_pWindow;
  std::unique_ptr<nox::CRenderDeviceDX> m_pDevice;
  nox::CTextureManagerDX* m_pManager = nullptr;
};
