// Events that the OS window hands to its receivers.
#pragma once

#include <cstdint>

namespace nox {

enum EEventCategory : int32_t { kWindowEvent = 0, kInputEvent = 1 };

enum EInputEventType : int32_t {
  kKeyDown = 0,
  kKeyUp = 1,
  kCursorMoved = 2,   // absolute client position; the change is movement
  kCursorPlaced = 3,  // absolute client position; not movement
  kWheelTurned = 4,
};

enum EWindowEventType : int32_t { kResized = 0 };

// Window events use key and x for the new client width and height.
struct SOSEvent {
  int32_t category;
  int32_t type;
  int32_t key;
  int32_t x;
  int32_t y;
  float wheel;
};

class IEventReceiver {
public:
  virtual ~IEventReceiver() {}
  virtual void HandleEvent(const SOSEvent& event) = 0;
};

} // namespace nox
