// The Irrlicht back end's event receiver, driven with Irrlicht events directly.
#include <gtest/gtest.h>

#include <vector>

#include "CIrrlichtEngine.h"

namespace {

using vel::CIrrlichtEventReceiver;

// Builds a key event from a raw code. The int is cast straight to EKEY_CODE, so codes outside
// Irrlicht's own range (300, -1) can reach the receiver. Char, Shift and Control are cleared, so
// the event carries no modifiers.
irr::SEvent KeyEvent(int iKey, bool bDown) {
  irr::SEvent event;
  event.EventType = irr::EET_KEY_INPUT_EVENT;
  event.KeyInput.Char = 0;
  event.KeyInput.Key = static_cast<irr::EKEY_CODE>(iKey);
  event.KeyInput.PressedDown = bDown;
  event.KeyInput.Shift = false;
  event.KeyInput.Control = false;
  return event;
}

// Builds a mouse event of the given kind. Position and wheel default to zero, and button states
// and modifiers are cleared, so only the values a test passes in carry meaning.
irr::SEvent MouseEvent(irr::EMOUSE_INPUT_EVENT eKind, int iX = 0, int iY = 0, float fWheel = 0.0f) {
  irr::SEvent event;
  event.EventType = irr::EET_MOUSE_INPUT_EVENT;
  event.MouseInput.Event = eKind;
  event.MouseInput.X = iX;
  event.MouseInput.Y = iY;
  event.MouseInput.Wheel = fWheel;
  event.MouseInput.ButtonStates = 0;
  event.MouseInput.Shift = false;
  event.MouseInput.Control = false;
  return event;
}

// A cursor that records where it is put, standing in for the device's.
class CRecordingCursor : public irr::gui::ICursorControl {
public:
  void setVisible(bool bVisible) override { m_bVisible = bVisible; }
  bool isVisible() const override { return m_bVisible; }
  void setPosition(const irr::core::position2d<irr::f32>& pos) override { setPosition(pos.X, pos.Y); }
  // Relative coordinates become pixels at 100 per unit, so (0.5, 0.25) lands at (50, 25) and is
  // recorded like any other placement; getRelativePosition divides back the same way.
  void setPosition(irr::f32 x, irr::f32 y) override { setPosition(irr::s32(x * 100), irr::s32(y * 100)); }
  void setPosition(const irr::core::position2d<irr::s32>& pos) override { setPosition(pos.X, pos.Y); }
  // Every setPosition overload ends here, so m_Placed gains exactly one entry per placement,
  // whichever overload the receiver calls.
  void setPosition(irr::s32 x, irr::s32 y) override {
    m_Position = irr::core::position2d<irr::s32>(x, y);
    m_Placed.push_back(m_Position);
  }
  const irr::core::position2d<irr::s32>& getPosition() override { return m_Position; }
  irr::core::position2d<irr::f32> getRelativePosition() override { return {m_Position.X / 100.0f, m_Position.Y / 100.0f}; }
  void setReferenceRect(irr::core::rect<irr::s32>*) override {}

  bool m_bVisible = true;
  // The position Start must read: the tests expect 7 and 9 back from GetCursorX/Y and measure
  // motion from this point.
  irr::core::position2d<irr::s32> m_Position{7, 9};
  // Stays empty while the cursor moves freely; while captured, each move away from the centre adds
  // one entry.
  std::vector<irr::core::position2d<irr::s32>> m_Placed;
};

// The key press and wheel turn arrive before Start, and Start must wipe them while taking the
// cursor's position (7, 9) as its own.
TEST(IrrlichtEventReceiver, StartsFromTheCursorWithEverythingClear) {
  CRecordingCursor cursor;
  CIrrlichtEventReceiver receiver;
  receiver.OnEvent(KeyEvent(65, true));
  receiver.OnEvent(MouseEvent(irr::EMIE_MOUSE_WHEEL, 0, 0, 2.0f));
  receiver.Start(&cursor);
  EXPECT_EQ(7, receiver.GetCursorX());
  EXPECT_EQ(9, receiver.GetCursorY());
  EXPECT_FALSE(receiver.IsKeyDown(65));
  EXPECT_EQ(0.0f, receiver.GetWheelPosition());
  EXPECT_FALSE(receiver.IsCaptured());
}

TEST(IrrlichtEventReceiver, KeyStatesFollowPressesAndQueries) {
  CIrrlichtEventReceiver receiver;
  // A null cursor control is enough for keys, buttons, wheel and free motion; only capturing needs
  // one, as the death test at the end shows.
  receiver.Start(nullptr);

  // A key just gone down is down; asking so reports it, so it was no longer "pressed".
  receiver.OnEvent(KeyEvent(irr::KEY_SPACE, true));
  EXPECT_TRUE(receiver.IsKeyDown(irr::KEY_SPACE));
  EXPECT_FALSE(receiver.WasKeyPressed(irr::KEY_SPACE));
  EXPECT_TRUE(receiver.IsKeyDown(irr::KEY_SPACE));

  // Pressed once, reported once.
  receiver.OnEvent(KeyEvent(irr::KEY_KEY_P, true));
  EXPECT_TRUE(receiver.WasKeyPressed(irr::KEY_KEY_P));
  EXPECT_FALSE(receiver.WasKeyPressed(irr::KEY_KEY_P));

  // Down and up again between two queries: neither sees it.
  receiver.OnEvent(KeyEvent(irr::KEY_KEY_Z, true));
  receiver.OnEvent(KeyEvent(irr::KEY_KEY_Z, false));
  EXPECT_FALSE(receiver.WasKeyPressed(irr::KEY_KEY_Z));
  EXPECT_FALSE(receiver.IsKeyDown(irr::KEY_KEY_Z));

  // A repeated press of a key that is down counts as reported.
  receiver.OnEvent(KeyEvent(irr::KEY_KEY_X, true));
  receiver.OnEvent(KeyEvent(irr::KEY_KEY_X, true));
  // The second down event of a key already down leaves it in the reported state, so no fresh press
  // is seen.
  EXPECT_EQ(CIrrlichtEventReceiver::kKeyDownReported, receiver.GetKeyState(irr::KEY_KEY_X));
  EXPECT_FALSE(receiver.WasKeyPressed(irr::KEY_KEY_X));

  // Codes outside 0-255 are neither stored nor found.
  EXPECT_FALSE(receiver.OnEvent(KeyEvent(300, true)));
  EXPECT_FALSE(receiver.IsKeyDown(300));
  // -1 is refused as well, from below the 0-255 range.
  EXPECT_FALSE(receiver.WasKeyPressed(-1));
}

TEST(IrrlichtEventReceiver, MouseButtonsAreKeysOneTwoAndFour) {
  struct SCase {
    irr::EMOUSE_INPUT_EVENT eDown, eUp;
    int iKey;
  };
  const SCase aCases[] = {{irr::EMIE_LMOUSE_PRESSED_DOWN, irr::EMIE_LMOUSE_LEFT_UP, 1},
                          {irr::EMIE_RMOUSE_PRESSED_DOWN, irr::EMIE_RMOUSE_LEFT_UP, 2},
                          {irr::EMIE_MMOUSE_PRESSED_DOWN, irr::EMIE_MMOUSE_LEFT_UP, 4}};
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.iKey);
    CIrrlichtEventReceiver receiver;
    receiver.Start(nullptr);
    // Mouse events go on to Irrlicht's own GUI and cameras.
    EXPECT_FALSE(receiver.OnEvent(MouseEvent(c.eDown)));
    // Only the pressed button's slot turns nonzero; the other two stay at state 0.
    for (int iOther : {1, 2, 4}) EXPECT_EQ(iOther == c.iKey, receiver.GetKeyState(iOther) != 0) << iOther;
    // WasKeyPressed must come before IsKeyDown. Asking IsKeyDown first marks the press as
    // reported, and WasKeyPressed would then be false, as with KEY_SPACE above.
    EXPECT_TRUE(receiver.WasKeyPressed(c.iKey));
    EXPECT_TRUE(receiver.IsKeyDown(c.iKey));
    receiver.OnEvent(MouseEvent(c.eUp));
    EXPECT_FALSE(receiver.IsKeyDown(c.iKey));
  }
}

TEST(IrrlichtEventReceiver, WheelMotionIsTakenWhileThePositionKeepsCounting) {
  CIrrlichtEventReceiver receiver;
  receiver.Start(nullptr);
  receiver.OnEvent(MouseEvent(irr::EMIE_MOUSE_WHEEL, 0, 0, 1.0f));
  receiver.OnEvent(MouseEvent(irr::EMIE_MOUSE_WHEEL, 0, 0, 2.0f));
  // The turns add up, 1 + 2 = 3, and taking them resets the motion to 0.
  EXPECT_EQ(3.0f, receiver.TakeWheelMotion());
  EXPECT_EQ(0.0f, receiver.TakeWheelMotion());
  receiver.OnEvent(MouseEvent(irr::EMIE_MOUSE_WHEEL, 0, 0, -1.0f));
  EXPECT_EQ(-1.0f, receiver.TakeWheelMotion());
  // Taking motion leaves the position alone: 1 + 2 - 1 = 2.
  EXPECT_EQ(2.0f, receiver.GetWheelPosition());
}

TEST(IrrlichtEventReceiver, FreeCursorMotionAccumulatesAndMovesTheCursor) {
  CRecordingCursor cursor;
  CIrrlichtEventReceiver receiver;
  receiver.Start(&cursor);  // from (7, 9)
  receiver.OnEvent(MouseEvent(irr::EMIE_MOUSE_MOVED, 10, 20));
  receiver.OnEvent(MouseEvent(irr::EMIE_MOUSE_MOVED, 4, 25));
  EXPECT_EQ(4, receiver.GetCursorX());
  EXPECT_EQ(25, receiver.GetCursorY());
  // Motion sums the steps from the start position: x 10 - 7 = 3, then 4 - 10 = -6, totalling -3; y
  // 20 - 9 = 11, then 25 - 20 = 5, totalling 16.
  EXPECT_EQ(-3, receiver.TakeCursorMotionX());
  EXPECT_EQ(16, receiver.TakeCursorMotionY());
  EXPECT_EQ(0, receiver.TakeCursorMotionX());
  // A free cursor is never placed.
  EXPECT_TRUE(cursor.m_Placed.empty());
}

TEST(IrrlichtEventReceiver, CapturedCursorGoesBackToTheCentre) {
  CRecordingCursor cursor;
  CIrrlichtEventReceiver receiver;
  receiver.Start(&cursor);
  // Sets the centre to (50, 40), so the move to (55, 38) is 5 across and -2 down.
  receiver.SetLastCursor(50, 40);
  receiver.SetCaptured(true);
  receiver.OnEvent(MouseEvent(irr::EMIE_MOUSE_MOVED, 55, 38));
  // The motion counts, the cursor is put back and the centre stays the last position.
  EXPECT_EQ(5, receiver.TakeCursorMotionX());
  EXPECT_EQ(-2, receiver.TakeCursorMotionY());
  EXPECT_EQ(50, receiver.GetCursorX());
  EXPECT_EQ(40, receiver.GetCursorY());
  ASSERT_EQ(1u, cursor.m_Placed.size());
  EXPECT_EQ(irr::core::position2d<irr::s32>(50, 40), cursor.m_Placed[0]);
  // The move back to the centre itself is no motion and places nothing.
  receiver.OnEvent(MouseEvent(irr::EMIE_MOUSE_MOVED, 50, 40));
  EXPECT_EQ(0, receiver.TakeCursorMotionX());
  EXPECT_EQ(1u, cursor.m_Placed.size());
}

// Without Start there is no cursor control to put the captured cursor back. The receiver ends the
// program with code 255 and this message, so the test runs it in a child process.
TEST(IrrlichtEventReceiverDeathTest, CaptureWithoutCursorControlEndsTheProgram) {
  EXPECT_EXIT(
      {
        CIrrlichtEventReceiver receiver;
        receiver.SetCaptured(true);
        receiver.OnEvent(MouseEvent(irr::EMIE_MOUSE_MOVED, 3, 4));
      },
      ::testing::ExitedWithCode(255), "Attempt to capture mouse without initialising event receiver");
}

} // namespace
