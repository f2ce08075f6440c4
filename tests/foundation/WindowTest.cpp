// The OS window on a real (offscreen) SDL window: SDL events go in, receivers are observed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "CInputReceiver.h"
#include "IOSWindow.h"
#include "TestSupport.h"
#include "win32sim.h"

namespace {

// Keeps every event it is handed, in arrival order, so a test can check which window events
// reached the window receiver and what they held.
class CRecordingReceiver : public nox::IEventReceiver {
public:
  void HandleEvent(const nox::SOSEvent& event) override { events.push_back(event); }
  std::vector<nox::SOSEvent> events;
};

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Input events go to m_Input and window events to m_Resizes, and the client area is 320 by
    // 200. The events list is cleared afterwards so each test sees only what it pushes itself.
    m_pWindow.reset(nox::CreateOSWindow("Window test", &m_Input, &m_Resizes, 320, 200));
    ASSERT_NE(nullptr, m_pWindow);
    m_Resizes.events.clear();
  }

  // GetNativeHandle returns a pointer to the HWND, not the handle itself, so it is dereferenced
  // here.
  HWND Handle() { return *static_cast<HWND*>(m_pWindow->GetNativeHandle()); }
  // The SDL window id is written into every pushed event so the event is addressed to this test's
  // window.
  Uint32 Id() { return SDL_GetWindowID(win32sim::GetSDLWindow(Handle())); }

  // The pressed or released state follows from the event type, and a nonzero repeat marks an
  // auto-repeat press. SDL_PushEvent returns 1 only when the event was queued.
  void Key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = Id();
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    ASSERT_EQ(1, SDL_PushEvent(&event));
  }
  void Button(Uint32 type, Uint8 button) {
    SDL_Event event{};
    event.type = type;
    event.button.windowID = Id();
    event.button.button = button;
    ASSERT_EQ(1, SDL_PushEvent(&event));
  }
  void Wheel(int notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = Id();
    // With the normal direction, a positive y counts notches away from the user and a negative y
    // counts them towards the user.
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(1, SDL_PushEvent(&event));
  }
  void Motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = Id();
    event.motion.x = x;
    event.motion.y = y;
    ASSERT_EQ(1, SDL_PushEvent(&event));
  }
  void WindowEvent(Uint8 kind, int data1 = 0, int data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = Id();
    event.window.event = kind;
    event.window.data1 = data1;
    // For a size change, data1 carries the new width and data2 the new height.
    event.window.data2 = data2;
    ASSERT_EQ(1, SDL_PushEvent(&event));
  }

  nox::CInputReceiver m_Input;
  CRecordingReceiver m_Resizes;
  std::unique_ptr<nox::IOSWindow> m_pWindow;
};

} // namespace

TEST_F(WindowTest, ClientAreaIsExactAndFixed) {
  EXPECT_EQ(320u, m_pWindow->GetClientWidth());
  EXPECT_EQ(200u, m_pWindow->GetClientHeight());
  SDL_Window* pSDLWindow = win32sim::GetSDLWindow(Handle());
  int w = 0, h = 0;
  SDL_GetWindowSize(pSDLWindow, &w, &h);
  EXPECT_EQ(320, w);
  EXPECT_EQ(200, h);
  // The resizable flag is clear, so the user cannot drag the client area away from 320 by 200.
  EXPECT_EQ(0u, SDL_GetWindowFlags(pSDLWindow) & SDL_WINDOW_RESIZABLE);
  EXPECT_STREQ("Window test", SDL_GetWindowTitle(pSDLWindow));
  m_pWindow->SetCaption("Vela-Engine (Noxium)");
  EXPECT_STREQ("Vela-Engine (Noxium)", SDL_GetWindowTitle(pSDLWindow));
  // Hidden until shown; the shown window of this program is the foreground window.
  EXPECT_EQ(0u, SDL_GetWindowFlags(pSDLWindow) & SDL_WINDOW_SHOWN);
  m_pWindow->Show();
  EXPECT_NE(0u, SDL_GetWindowFlags(pSDLWindow) & SDL_WINDOW_SHOWN);
  EXPECT_TRUE(m_pWindow->IsForeground());
}

TEST_F(WindowTest, WindowClassIsHeldWhileTheWindowLives) {
  // The class "Noxium" is registered once: a second window cannot be made until the first is gone.
  nox::CInputReceiver input;
  // While the first window lives, a second CreateOSWindow returns null. Once the first is reset,
  // creating a window succeeds again.
  EXPECT_EQ(nullptr, nox::CreateOSWindow("second", &input, nullptr, 100, 100));
  m_pWindow.reset();
  std::unique_ptr<nox::IOSWindow> pAgain(nox::CreateOSWindow("again", &input, nullptr, 100, 100));
  EXPECT_NE(nullptr, pAgain);
}

TEST_F(WindowTest, KeysArriveAsVirtualKeyCodes) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    int vk;
  };
  // Letters and digits map to their uppercase ASCII codes. Both shift keys map to the same code,
  // 16.
  const Case cases[] = {
      {SDL_SCANCODE_A, SDLK_a, 'A'},          {SDL_SCANCODE_Z, SDLK_z, 'Z'},
      {SDL_SCANCODE_0, SDLK_0, '0'},          {SDL_SCANCODE_7, SDLK_7, '7'},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, 32},   {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 27},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, 37},     {SDL_SCANCODE_UP, SDLK_UP, 38},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 39},   {SDL_SCANCODE_DOWN, SDLK_DOWN, 40},
      {SDL_SCANCODE_COMMA, SDLK_COMMA, 188},  {SDL_SCANCODE_PERIOD, SDLK_PERIOD, 190},
      {SDL_SCANCODE_F1, SDLK_F1, 0x70},       {SDL_SCANCODE_F12, SDLK_F12, 0x7B},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 16}, {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 16},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 17},   {SDL_SCANCODE_RETURN, SDLK_RETURN, 13},
  };
  // Each key gets its own press, pump, release and pump, so a failure names exactly one key.
  for (const Case& c : cases) {
    Key(SDL_KEYDOWN, c.scancode, c.sym);
    ASSERT_TRUE(m_pWindow->ProcessMessages());
    EXPECT_TRUE(m_Input.WasKeyPressed(c.vk)) << "virtual key " << c.vk;
    Key(SDL_KEYUP, c.scancode, c.sym);
    ASSERT_TRUE(m_pWindow->ProcessMessages());
    EXPECT_FALSE(m_Input.IsKeyDown(c.vk)) << "virtual key " << c.vk;
  }
}

TEST_F(WindowTest, PressRepeatAndRelease) {
  Key(SDL_KEYDOWN, SDL_SCANCODE_P, SDLK_p);
  Key(SDL_KEYDOWN, SDL_SCANCODE_P, SDLK_p, 1);  // auto-repeat
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  EXPECT_TRUE(m_Input.WasKeyPressed('P'));
  // WasKeyPressed consumes the press, so the second query is false. The auto-repeat event added no
  // press of its own, although the key is still down.
  EXPECT_FALSE(m_Input.WasKeyPressed('P'));
  EXPECT_TRUE(m_Input.IsKeyDown('P'));

  // Pressed and released between two queries: the press is gone.
  Key(SDL_KEYUP, SDL_SCANCODE_P, SDLK_p);
  // C goes down and up within one pump, so by the time of the query it was neither pressed nor
  // held.
  Key(SDL_KEYDOWN, SDL_SCANCODE_C, SDLK_c);
  Key(SDL_KEYUP, SDL_SCANCODE_C, SDLK_c);
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  EXPECT_FALSE(m_Input.WasKeyPressed('C'));
  EXPECT_FALSE(m_Input.IsAnyKeyDown());
}

TEST_F(WindowTest, MouseButtonsAreKeysAndWheelCountsNotches) {
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  // The mouse buttons arrive as keys: left is 1, right is 2 and middle is 4.
  EXPECT_TRUE(m_Input.WasKeyPressed(1));
  EXPECT_TRUE(m_Input.WasKeyPressed(2));
  EXPECT_TRUE(m_Input.WasKeyPressed(4));
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  EXPECT_TRUE(m_Input.IsKeyDown(1));
  EXPECT_FALSE(m_Input.IsKeyDown(2));

  Wheel(3);
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  EXPECT_FLOAT_EQ(3.0f, m_Input.TakeWheelMotion());
  Wheel(1);
  Wheel(-3);
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  // TakeWheelMotion returns what accumulated since the last take: 1 + (-3) = -2. The position
  // keeps the running sum: 3 - 2 = 1.
  EXPECT_FLOAT_EQ(-2.0f, m_Input.TakeWheelMotion());
  EXPECT_FLOAT_EQ(1.0f, m_Input.GetWheelPosition());
}

TEST_F(WindowTest, CursorMotionIsMeasuredAtEachPump) {
  Motion(10, 20);
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  // The motion into (10, 20) is taken and discarded, so the next deltas are measured from that
  // point.
  m_Input.TakeCursorMotionX();
  m_Input.TakeCursorMotionY();

  Motion(40, 15);
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  EXPECT_EQ(40, m_Input.GetCursorX());
  EXPECT_EQ(15, m_Input.GetCursorY());
  // The deltas are measured from the previous point: 40 - 10 = 30 and 15 - 20 = -5. After a take,
  // nothing is left to take until the next pump.
  EXPECT_EQ(30, m_Input.TakeCursorMotionX());
  EXPECT_EQ(-5, m_Input.TakeCursorMotionY());
  EXPECT_EQ(0, m_Input.TakeCursorMotionX());

  int x = 0, y = 0;
  m_pWindow->GetMousePosition(&x, &y);
  EXPECT_EQ(40, x);
  EXPECT_EQ(15, y);
  // A null out-pointer raises a fatal error with the message "Invalid parameter".
  EXPECT_FATAL(m_pWindow->GetMousePosition(nullptr, &y), "Invalid parameter");
}

TEST_F(WindowTest, CapturedCursorIsRecentredEveryPump) {
  m_pWindow->Show();
  m_pWindow->CaptureMouse();
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  // A captured cursor sits at the middle of the 320 by 200 client area, (160, 100).
  EXPECT_EQ(160, m_Input.GetCursorX());
  EXPECT_EQ(100, m_Input.GetCursorY());
  m_Input.TakeCursorMotionX();
  m_Input.TakeCursorMotionY();

  Motion(170, 90);
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  // The motion is taken relative to the centre: 170 - 160 = 10 and 90 - 100 = -10. The cursor is
  // then put back at 160.
  EXPECT_EQ(10, m_Input.TakeCursorMotionX());
  EXPECT_EQ(-10, m_Input.TakeCursorMotionY());
  EXPECT_EQ(160, m_Input.GetCursorX());

  // No movement: nothing more to take.
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  EXPECT_EQ(0, m_Input.TakeCursorMotionX());
  EXPECT_EQ(0, m_Input.TakeCursorMotionY());

  m_pWindow->ReleaseMouse();
  Motion(300, 10);
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  // Once released, the cursor is no longer recentred, so the raw position of 300 is reported.
  EXPECT_EQ(300, m_Input.GetCursorX());
}

TEST_F(WindowTest, SizeChangesReachTheWindowReceiver) {
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300);
  WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  ASSERT_EQ(2u, m_Resizes.events.size());
  EXPECT_EQ(nox::kWindowEvent, m_Resizes.events[0].category);
  EXPECT_EQ(nox::kResized, m_Resizes.events[0].type);
  // A resize event carries the width in key and the height in x.
  EXPECT_EQ(400, m_Resizes.events[0].key);
  EXPECT_EQ(300, m_Resizes.events[0].x);
  // Minimised: width 0 is still passed on.
  EXPECT_EQ(0, m_Resizes.events[1].key);
  EXPECT_EQ(0, m_Resizes.events[1].x);
  // The input receiver saw none of it.
  EXPECT_FALSE(m_Input.IsAnyKeyDown());
}

TEST_F(WindowTest, DestroyEndsThePump) {
  ASSERT_TRUE(m_pWindow->ProcessMessages());
  m_pWindow->Destroy();
  // After Destroy the pump reports false and the native handle becomes null.
  EXPECT_FALSE(m_pWindow->ProcessMessages());
  EXPECT_EQ(nullptr, m_pWindow->GetNativeHandle());
}

TEST_F(WindowTest, ClosingTheWindowEndsThePump) {
  WindowEvent(SDL_WINDOWEVENT_CLOSE);
  // A close event alone makes the pump report false, without any call to Destroy.
  EXPECT_FALSE(m_pWindow->ProcessMessages());
}

TEST(SystemMessageBox, AnswersAtOnceWithoutADisplay) {
  ASSERT_TRUE(win32sim::MessageBoxesAutomated());
  ::testing::internal::CaptureStderr();
  // With boxes automated, each call returns true at once, whether or not it asks a question. The
  // caption and then the text are written to stderr, each on its own line.
  EXPECT_TRUE(nox::SystemMessageBox("Something happened", "Noxium: Exception", false));
  EXPECT_TRUE(nox::SystemMessageBox("Continue?", "Question", true));
  const std::string sOutput = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, sOutput.find("Noxium: Exception\nSomething happened\n"));
  EXPECT_NE(std::string::npos, sOutput.find("Question\nContinue?\n"));
}

TEST(FileExists, AcceptsBackslashPaths) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("vela-files-" + std::to_string(::getpid()));
  fs::create_directories(root / "Media");
  std::ofstream(root / "Media" / "Ground.x") << "xof ";
  const std::string sRoot = root.string();
  // Backslash separators are accepted, a folder counts as existing, and an empty name does not
  // exist. The temporary tree is removed at the end of the test.
  EXPECT_TRUE(nox::FileExists(sRoot + "\\Media\\Ground.x"));
  EXPECT_TRUE(nox::FileExists(sRoot + "/Media"));
  EXPECT_FALSE(nox::FileExists(sRoot + "\\Media\\Missing.x"));
  EXPECT_FALSE(nox::FileExists(""));
  fs::remove_all(root);
}
