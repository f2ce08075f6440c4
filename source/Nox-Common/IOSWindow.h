// The core's only contact with the windowing system: window, timer, message box, file test.
#pragma once

#include <string>

#include "IEventReceiver.h"

namespace nox {

class IOSWindow {
public:
  virtual ~IOSWindow() {}
  // Address of the stored native handle, or null when there is none.
  virtual void* GetNativeHandle() = 0;
  virtual unsigned GetClientWidth() = 0;
  virtual unsigned GetClientHeight() = 0;
  virtual void SetCaption(const std::string& sCaption) = 0;
  virtual void Show() = 0;
  virtual void Redisplay() = 0;
  virtual bool IsForeground() = 0;
  virtual void CaptureMouse() = 0;
  virtual void ReleaseMouse() = 0;
  virtual void GetMousePosition(int* pX, int* pY) = 0;
  virtual void SetMousePosition(int iX, int iY) = 0;
  // Pumps the window's messages; false once the quit message was seen.
  virtual bool ProcessMessages() = 0;
  virtual void Destroy() = 0;
};

class IOSTimer {
public:
  virtual ~IOSTimer() {}
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Reset() = 0;
  virtual float GetFrequency() = 0;
  // Seconds since the base, stopped time excluded.
  virtual float GetTime() = 0;
  // Seconds since the previous lap; starts a new lap.
  virtual float GetLapTime() = 0;
};

// A hidden window whose client area is iWidth x iHeight; null when it cannot be made.
IOSWindow* CreateOSWindow(const std::string& sCaption, IEventReceiver* pInputReceiver,
                          IEventReceiver* pWindowReceiver, int iWidth, int iHeight);
// The caller owns the timer.
IOSTimer* CreateOSTimer();
// Yes/No question or OK information box; true for Yes or OK.
bool SystemMessageBox(const std::string& sText, const std::string& sCaption, bool bQuestion);
// True when the file or folder exists; backslash paths are accepted.
bool FileExists(const std::string& sPath);
// The platform's spelling of a core path: backslash separators become the native ones, and
// names are matched in any case, as Windows matches them.
std::string NativePath(const std::string& sPath);

} // namespace nox
