/*
 * Turns input events into polled state: for each key code it keeps up, down unreported or down
 * reported; it also keeps a count of held codes, the cursor with its motion summed since last
 * taken, and the wheel's total and untaken turn. HandleEvent writes this state. The queries mark
 * presses as reported and the Take methods zero the motion, so each press and each motion is seen
 * once.
 */
#include "CInputReceiver.h"

#include <cstring>

namespace nox {

CInputReceiver::CInputReceiver()
    : m_iDownCount(0), m_iAnyKeyState(kUp), m_iCursorX(0), m_iCursorY(0), m_iMotionX(0),
      m_iMotionY(0), m_fWheelTotal(0.0f), m_fWheelMotion(0.0f) {
  std::memset(m_KeyState, 0, sizeof(m_KeyState));
}

void CInputReceiver::HandleEvent(const SOSEvent& event) {
  if (event.category != kInputEvent) return;
  if ((event.type == kKeyDown || event.type == kKeyUp) && !IsKeyCode(event.key)) return;
  switch (event.type) {
    case kKeyDown:
      // Auto-repeat of a key already down changes nothing.
      if (m_KeyState[event.key] == kUp) {
        ++m_iDownCount;
        m_iAnyKeyState = kDownUnreported;
        m_KeyState[event.key] = kDownUnreported;
      }
      break;
    case kKeyUp:
      if (m_KeyState[event.key] != kUp) {
        // A release of a code that is not down is ignored, so the count never goes below zero; the
        // any-key state returns to up only with the last release.
        if (--m_iDownCount == 0) m_iAnyKeyState = kUp;
        m_KeyState[event.key] = kUp;
      }
      break;
    case kCursorMoved:
      // Motion sums the differences from the last known position, while kCursorPlaced moves the
      // position without adding motion. From (100,100), a move to (103,98) adds (3,-2), and a warp
      // back to (100,100) adds nothing.
      m_iMotionX += event.x - m_iCursorX;
      m_iMotionY += event.y - m_iCursorY;
      m_iCursorX = event.x;
      m_iCursorY = event.y;
      break;
    case kCursorPlaced:
      m_iCursorX = event.x;
      m_iCursorY = event.y;
      break;
    case kWheelTurned:
      m_fWheelTotal += event.wheel;
      m_fWheelMotion += event.wheel;
      break;
    default:
      break;
  }
}

bool CInputReceiver::WasKeyPressed(int iKey) {
  if (!IsKeyCode(iKey)) return false;
  if (m_KeyState[iKey] != kDownUnreported) return false;
  m_KeyState[iKey] = kDownReported;
  m_iAnyKeyState = kDownReported;
  return true;
}

bool CInputReceiver::IsKeyDown(int iKey) {
  if (!IsKeyCode(iKey)) return false;
  if (m_KeyState[iKey] == kUp) return false;
  m_KeyState[iKey] = kDownReported;
  m_iAnyKeyState = kDownReported;
  return true;
}

bool CInputReceiver::WasAnyKeyPressed() {
  if (m_iAnyKeyState != kDownUnreported) return false;
  m_iAnyKeyState = kDownReported;
  return true;
}

bool CInputReceiver::IsAnyKeyDown() {
  if (m_iAnyKeyState == kUp) return false;
  m_iAnyKeyState = kDownReported;
  return true;
}

int CInputReceiver::TakeCursorMotionX() {
  const int iMotion = m_iMotionX;
  m_iMotionX = 0;
  return iMotion;
}

int CInputReceiver::TakeCursorMotionY() {
  const int iMotion = m_iMotionY;
  m_iMotionY = 0;
  return iMotion;
}

float CInputReceiver::TakeWheelMotion() {
  const float fMotion = m_fWheelMotion;
  m_fWheelMotion = 0.0f;
  return fMotion;
}

} // namespace nox
