/*
 * Declares the native window behind IOSWindow. The constructor throws Failure when getting the
 * module handle, registering the class or creating the window fails, and a static window procedure
 * routes messages to the instance. Copying is deleted because the window holds this object's
 * address.
 */
#pragma once

#include <windows.h>

#include "IOSWindow.h"

namespace nox {

class CMSWindow : public IOSWindow {
public:
  // Thrown only by the constructor; CreateOSWindow turns it into a null result.
  class Failure {};

  CMSWindow(const std::string& sCaption, IEventReceiver* pInputReceiver, IEventReceiver* pWindowReceiver,
            int iWidth, int iHeight);
  ~CMSWindow() override;

  void* GetNativeHandle() override;
  unsigned GetClientWidth() override;
  unsigned GetClientHeight() override;
  void SetCaption(const std::string& sCaption) override;
  void Show() override;
  void Redisplay() override;
  bool IsForeground() override;
  void CaptureMouse() override;
  void ReleaseMouse() override;
  void GetMousePosition(int* pX, int* pY) override;
  void SetMousePosition(int iX, int iY) override;
  bool ProcessMessages() override;
  void Destroy() override;

  CMSWindow(const CMSWindow&) = delete;
  CMSWindow& operator=(const CMSWindow&) = delete;

private:
  static LRESULT CALLBACK WindowProcedure(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam);
  void SendInput(int32_t iType, int32_t iKey, int32_t iX, int32_t iY, float fWheel);

  HINSTANCE m_hInstance;
  ATOM m_iClassAtom;
  // Set by the window procedure at WM_NCCREATE and cleared at WM_DESTROY.
  HWND m_hWnd;
  IEventReceiver* m_pInputReceiver;
  // Receives resize events; when null, they are dropped.
  IEventReceiver* m_pWindowReceiver;
};

} // namespace nox
