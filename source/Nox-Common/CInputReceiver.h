// Keyboard, mouse-button, cursor and wheel state fed by the OS window.
#pragma once

#include <cstdint>

#include "IEventReceiver.h"

namespace nox {

class CInputReceiver : public IEventReceiver {
public:
  CInputReceiver();

  void HandleEvent(const SOSEvent& event) override;

  // A key that went down is reported once by either query; asking whether it is down uses up
  // its press too.
  bool WasKeyPressed(int iKey);
  bool IsKeyDown(int iKey);
  bool WasAnyKeyPressed();
  bool IsAnyKeyDown();

  int GetCursorX() const { return m_iCursorX; }
  int GetCursorY() const { return m_iCursorY; }
  float GetWheelPosition() const { return m_fWheelTotal; }

  int TakeCursorMotionX();
  int TakeCursorMotionY();
  float TakeWheelMotion();

private:
  enum { kUp = 0, kDownUnreported = 1, kDownReported = 2 };

  // Codes outside 0 to 255 name no key: they are never down, rather than reading past the table.
  static bool IsKeyCode(int iKey) { return iKey >= 0 && iKey < 256; }

  int32_t m_KeyState[256];
  int32_t m_iDownCount;
  int32_t m_iAnyKeyState;
  int32_t m_iCursorX;
  int32_t m_iCursorY;
  int32_t m_iMotionX;
  int32_t m_iMotionY;
  float m_fWheelTotal;
  float m_fWheelMotion;
};

} // namespace nox
