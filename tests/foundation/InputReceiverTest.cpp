/*
 * Checks CInputReceiver, which takes OS events through HandleEvent and keeps per-key state for
 * codes 0 to 255, a count of keys down, pending presses, the cursor position and its motion, and
 * the wheel position and its motion. The queries named Was... and Take... consume what they
 * report, so asking twice gives false or zero the second time. IsKeyDown also uses up a pending
 * press of its key. Events whose class is not kInputEvent are ignored.
 */
#include <gtest/gtest.h>

#include "CInputReceiver.h"

namespace {

// Fields in order: event class, input kind, key, cursor x and y, wheel notches.
nox::SOSEvent Input(int32_t iType, int32_t iKey = 0, int32_t iX = 0, int32_t iY = 0, float fWheel = 0.0f) {
  return nox::SOSEvent{nox::kInputEvent, iType, iKey, iX, iY, fWheel};
}

} // namespace

TEST(InputReceiver, AutoRepeatIsOnePress) {
  nox::CInputReceiver input;
  input.HandleEvent(Input(nox::kKeyDown, 'A'));
  // A second key-down while the key is held (auto-repeat) creates no second press.
  input.HandleEvent(Input(nox::kKeyDown, 'A'));
  EXPECT_TRUE(input.WasKeyPressed('A'));
  EXPECT_FALSE(input.WasKeyPressed('A'));
  // Consuming the press does not clear the held state; only the key-up does.
  EXPECT_TRUE(input.IsKeyDown('A'));
  input.HandleEvent(Input(nox::kKeyUp, 'A'));
  EXPECT_FALSE(input.IsKeyDown('A'));
  EXPECT_FALSE(input.IsAnyKeyDown());
}

TEST(InputReceiver, PressAndReleaseBetweenQueriesIsLost) {
  nox::CInputReceiver input;
  input.HandleEvent(Input(nox::kKeyDown, 32));
  // The key-up clears the pending press before anyone asked for it.
  input.HandleEvent(Input(nox::kKeyUp, 32));
  EXPECT_FALSE(input.WasKeyPressed(32));
  EXPECT_FALSE(input.WasAnyKeyPressed());
}

TEST(InputReceiver, IsKeyDownUsesUpThePress) {
  nox::CInputReceiver input;
  input.HandleEvent(Input(nox::kKeyDown, 1));
  EXPECT_TRUE(input.IsKeyDown(1));
  // The press was used up by IsKeyDown, so neither the key's query nor the any-key query sees it.
  EXPECT_FALSE(input.WasKeyPressed(1));
  EXPECT_FALSE(input.WasAnyKeyPressed());
  EXPECT_TRUE(input.IsAnyKeyDown());
}

TEST(InputReceiver, AnyKeyFollowsTheCountOfKeysDown) {
  nox::CInputReceiver input;
  input.HandleEvent(Input(nox::kKeyUp, 'Q'));  // up without down changes nothing
  EXPECT_FALSE(input.IsAnyKeyDown());
  input.HandleEvent(Input(nox::kKeyDown, 'X'));
  input.HandleEvent(Input(nox::kKeyDown, 'Z'));
  // Two keys pressed still count as one pending "any" press.
  EXPECT_TRUE(input.WasAnyKeyPressed());
  EXPECT_FALSE(input.WasAnyKeyPressed());
  input.HandleEvent(Input(nox::kKeyUp, 'X'));
  // Z is still down, so the count of keys down is 1.
  EXPECT_TRUE(input.IsAnyKeyDown());
  input.HandleEvent(Input(nox::kKeyUp, 'Z'));
  EXPECT_FALSE(input.IsAnyKeyDown());
  // Still pressable after that: the count went back to zero, not below.
  input.HandleEvent(Input(nox::kKeyDown, 'X'));
  EXPECT_TRUE(input.WasAnyKeyPressed());
}

TEST(InputReceiver, CursorMotionIsTakenOnce) {
  nox::CInputReceiver input;
  input.HandleEvent(Input(nox::kCursorPlaced, 0, 100, 50));
  input.HandleEvent(Input(nox::kCursorMoved, 0, 110, 45));
  input.HandleEvent(Input(nox::kCursorMoved, 0, 130, 40));
  EXPECT_EQ(130, input.GetCursorX());
  EXPECT_EQ(40, input.GetCursorY());
  // Motion is measured from where the cursor was placed: 130 - 100 = 30 in x and 40 - 50 = -10 in
  // y.
  EXPECT_EQ(30, input.TakeCursorMotionX());
  EXPECT_EQ(0, input.TakeCursorMotionX());
  EXPECT_EQ(-10, input.TakeCursorMotionY());
  // Placing the cursor is not movement.
  input.HandleEvent(Input(nox::kCursorPlaced, 0, 0, 0));
  // The jump from x 130 to 0 is not counted as motion.
  EXPECT_EQ(0, input.TakeCursorMotionX());
}

TEST(InputReceiver, WheelNotches) {
  nox::CInputReceiver input;
  input.HandleEvent(Input(nox::kWheelTurned, 0, 0, 0, 3.0f));
  EXPECT_FLOAT_EQ(3.0f, input.TakeWheelMotion());
  input.HandleEvent(Input(nox::kWheelTurned, 0, 0, 0, 1.0f));
  input.HandleEvent(Input(nox::kWheelTurned, 0, 0, 0, 1.0f));
  EXPECT_FLOAT_EQ(2.0f, input.TakeWheelMotion());
  // The position sums every notch, 3 + 1 + 1 = 5; taking the motion does not reset it.
  EXPECT_FLOAT_EQ(5.0f, input.GetWheelPosition());
}

TEST(InputReceiver, IgnoresWindowEventsAndKeysOutsideTheTable) {
  nox::CInputReceiver input;
  input.HandleEvent(nox::SOSEvent{nox::kWindowEvent, nox::kKeyDown, 'A', 0, 0, 0.0f});
  // Codes 256 and -1 fall outside the table and are dropped; a key event of window class is
  // ignored as well.
  input.HandleEvent(Input(nox::kKeyDown, 256));
  input.HandleEvent(Input(nox::kKeyDown, -1));
  EXPECT_FALSE(input.IsAnyKeyDown());
  EXPECT_FALSE(input.WasKeyPressed(256));
  EXPECT_FALSE(input.IsKeyDown(-5));
}
