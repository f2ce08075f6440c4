// The free functions of the OS layer.
#include <windows.h>

#include "paths.h"

#include "CMSTimer.h"
#include "CMSWindow.h"
#include "Common.h"

namespace nox {

// The caller receives a new window, or null when CMSWindow fails with its own Failure; any other
// error passes on.
IOSWindow* CreateOSWindow(const std::string& sCaption, IEventReceiver* pInputReceiver,
                          IEventReceiver* pWindowReceiver, int iWidth, int iHeight) {
  NOX_GUARD
  try {
    return new CMSWindow(sCaption, pInputReceiver, pWindowReceiver, iWidth, iHeight);
  } catch (const CMSWindow::Failure&) {
    return nullptr;
  }
  NOX_GUARD_END("nox::CreateOSWindow")
}

IOSTimer* CreateOSTimer() {
  return new CMSTimer();
}

// Returns true only for OK or Yes, so No or a closed question box gives false.
bool SystemMessageBox(const std::string& sText, const std::string& sCaption, bool bQuestion) {
  NOX_GUARD
  const UINT iStyle = bQuestion ? (MB_YESNO | MB_ICONQUESTION) : (MB_OK | MB_ICONEXCLAMATION);
  const int iAnswer = MessageBoxA(nullptr, sText.c_str(), sCaption.c_str(), iStyle);
  return iAnswer == IDOK || iAnswer == IDYES;
  NOX_GUARD_END("nox::SystemMessageBox")
}

// True only when PathFileExistsA reports the path as present.
bool FileExists(const std::string& sPath) {
  return PathFileExistsA(sPath.c_str()) == 1;
}

std::string NativePath(const std::string& sPath) {
  // Names are matched in any case, as Windows matches them.
  return win32sim::HostPath(sPath);
}

} // namespace nox
