// An engine made through the interface and started in an offscreen window, with input pushed
// through SDL, frames read back after DrawScene and a scratch folder for media.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../render-device/D3D9Fixture.h"
#include "CNoxEngine.h"
#include "CNoxSceneNode.h"
#include "I3DEngine.h"
#include "d3d9sim.h"
#include "win32sim.h"

// Runs the statement and expects a vel::CVelaException with the given message; the exception is
// kept in `caught` for further checks.
#define EXPECT_VELA(statement, message)                                                          \
  do {                                                                                           \
    bool bThrown_ = false;                                                                       \
    try {                                                                                        \
      statement;                                                                                 \
    } catch (const ::vel::CVelaException& e_) {                                                  \
      bThrown_ = true;                                                                           \
      caught = e_;                                                                               \
      EXPECT_EQ(std::string(message), e_.GetMessage()) << "call stack: " << e_.GetCallStack();  \
    }                                                                                            \
    EXPECT_TRUE(bThrown_) << "no CVelaException from " #statement;                              \
  } while (0)

// A PNG file's size and channel count; false when it cannot be read.
bool ReadPng(const std::string& sPath, int* pWidth, int* pHeight, int* pChannels);
// Its pixels as RGBA bytes, top row first; empty when it cannot be read.
std::vector<uint8_t> ReadPngPixels(const std::string& sPath);

class EngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_Folder = std::filesystem::temp_directory_path() /
               ("vela-engine-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_Folder);
  }

  void TearDown() override {
    if (m_pEngine) m_pEngine->Delete();
    m_pEngine = nullptr;
    vel::SetLegacyRotationMode(false);
    win32sim::UseManualClock(false);
    d3d9sim::CapturePresentedFrames(false);
    d3d9sim::ResetAdapter();
    std::filesystem::remove_all(m_Folder);
  }

  // An engine of the kind, started windowed; the fixture deletes it.
  void Start(int iKind = vel::kNoxEngine, int iWidth = 320, int iHeight = 240) {
    m_pEngine = vel::New3DEngine(iKind);
    ASSERT_NE(nullptr, m_pEngine);
    m_pEngine->StartWindowed(iWidth, iHeight);
    ASSERT_TRUE(m_pEngine->IsRunning());
  }

  vel::CNoxEngine* Nox() const { return dynamic_cast<vel::CNoxEngine*>(m_pEngine); }

  // One DrawScene, and the frame it presented.
  SFrame Draw(vel::ICamera* pCamera = nullptr) {
    d3d9sim::CapturePresentedFrames(true);
    m_pEngine->DrawScene(pCamera);
    SFrame frame;
    EXPECT_TRUE(d3d9sim::GetPresentedFrame(&frame.width, &frame.height, &frame.rgba));
    return frame;
  }

  std::string PathOf(const std::string& sName) const { return (m_Folder / sName).string(); }

  // An opaque PNG in the scratch folder whose texel (x, y) has the colour 0xRRGGBB given.
  std::string WritePicture(const std::string& sName, int iWidth, int iHeight,
                           const std::function<uint32_t(int, int)>& colour) const;

  // Input as the window would get it; it reaches the engine at the next message pump.
  Uint32 WindowId() {
    return SDL_GetWindowID(win32sim::GetSDLWindow(static_cast<HWND>(m_pEngine->GetNativeWindowHandle())));
  }
  void Key(bool bDown, SDL_Scancode scancode, SDL_Keycode sym) {
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = WindowId();
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    ASSERT_EQ(1, SDL_PushEvent(&event));
  }
  void Motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = WindowId();
    event.motion.x = x;
    event.motion.y = y;
    ASSERT_EQ(1, SDL_PushEvent(&event));
  }

  // The pixels of a frame that differ from the colour by more than the tolerance, as a box.
  struct SInkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
  };
  static SInkBox InkOf(const SFrame& frame, uint32_t iBackground, int iTolerance = 24);

  std::filesystem::path m_Folder;
  vel::I3DEngine* m_pEngine = nullptr;
  vel::CVelaException caught{"", "", 0};
};
