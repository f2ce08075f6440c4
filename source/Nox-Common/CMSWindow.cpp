/*
 * Wraps one native window. The constructor registers a window class and creates a fixed-size
 * window, passing this object so the static window procedure can find it and hand messages to
 * HandleMessage. HandleMessage turns keyboard, mouse-button and wheel messages into input events
 * for one receiver, and size changes into window events for another. ProcessMessages drains the
 * queue each frame and then reports the cursor; WM_DESTROY posts the quit message that makes it
 * return false.
 */
#include "CMSWindow.h"

#include "Common.h"

namespace nox {

namespace {
const char kClassName[] = "Noxium";
const DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // fixed size: no sizing border
} // namespace

CMSWindow::CMSWindow(const std::string& sCaption, IEventReceiver* pInputReceiver,
                     IEventReceiver* pWindowReceiver, int iWidth, int iHeight)
    : m_hInstance(nullptr), m_iClassAtom(0), m_hWnd(nullptr), m_pInputReceiver(pInputReceiver),
      m_pWindowReceiver(pWindowReceiver) {
  m_hInstance = GetModuleHandleA(nullptr);
  if (!m_hInstance) throw Failure();

  WNDCLASSEXA windowClass;
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = &CMSWindow::WindowProcedure;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = m_hInstance;
  windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kClassName;
  windowClass.hIconSm = nullptr;
  m_iClassAtom = RegisterClassExA(&windowClass);
  if (m_iClassAtom == 0) throw Failure();

  RECT rect = {0, 0, iWidth, iHeight};
  // AdjustWindowRect grows the rectangle by the caption and frame, so the client area, not the
  // outer window, is iWidth by iHeight.
  AdjustWindowRect(&rect, kWindowStyle, FALSE);
  // The procedure sets m_hWnd when the window announces itself (WM_NCCREATE).
  HWND hWnd = CreateWindowExA(0, kClassName, sCaption.c_str(), kWindowStyle, CW_USEDEFAULT, 0,
                              rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                              m_hInstance, this);
  if (!hWnd) {
    // The class is unregistered here because a constructor that throws never runs the destructor.
    UnregisterClassA(kClassName, m_hInstance);
    m_iClassAtom = 0;
    throw Failure();
  }
  m_hWnd = hWnd;

  int iX = 0, iY = 0;
  GetMousePosition(&iX, &iY);
  // The first position is sent as placed, so it counts as no motion.
  SendInput(kCursorPlaced, 0, iX, iY, 0.0f);
}

CMSWindow::~CMSWindow() {
  // A window still open would keep calling into this object: close it first.
  if (m_hWnd && IsWindow(m_hWnd)) {
    // Clearing the stored pointer sends messages that arrive during destruction to DefWindowProcA
    // instead of this object.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hWnd);
  }
  if (m_iClassAtom != 0) UnregisterClassA(kClassName, m_hInstance);
}

void* CMSWindow::GetNativeHandle() {
  // Returns the address of the stored handle, not the handle itself, and null once WM_DESTROY has
  // cleared it.
  return m_hWnd ? &m_hWnd : nullptr;
}

unsigned CMSWindow::GetClientWidth() {
  RECT rect = {0, 0, 0, 0};
  GetClientRect(m_hWnd, &rect);
  return unsigned(rect.right);
}

unsigned CMSWindow::GetClientHeight() {
  RECT rect = {0, 0, 0, 0};
  GetClientRect(m_hWnd, &rect);
  return unsigned(rect.bottom);
}

void CMSWindow::SetCaption(const std::string& sCaption) {
  SetWindowTextA(m_hWnd, sCaption.c_str());
}

void CMSWindow::Show() {
  ShowWindow(m_hWnd, SW_SHOWDEFAULT);
  UpdateWindow(m_hWnd);
}

void CMSWindow::Redisplay() {
  ShowWindow(m_hWnd, SW_SHOWDEFAULT);
  UpdateWindow(m_hWnd);
}

bool CMSWindow::IsForeground() {
  return m_hWnd && GetForegroundWindow() == m_hWnd;
}

void CMSWindow::CaptureMouse() {
  // The cursor is hidden only when capture is not already held, so repeated calls do not stack
  // hides on ShowCursor's display counter.
  if (m_hWnd && GetCapture() != m_hWnd) {
    ShowCursor(FALSE);
    SetCapture(m_hWnd);
  }
}

void CMSWindow::ReleaseMouse() {
  if (m_hWnd && GetCapture() == m_hWnd) {
    ReleaseCapture();
    ShowCursor(TRUE);
  }
}

void CMSWindow::GetMousePosition(int* pX, int* pY) {
  NOX_GUARD
  if (!pX || !pY) NOX_RAISE("Invalid parameter");
  POINT cursor = {0, 0};
  GetCursorPos(&cursor);
  POINT origin = {0, 0};
  // Client coordinates are the screen cursor minus the client area's top-left corner in screen
  // coordinates.
  ClientToScreen(m_hWnd, &origin);
  *pX = cursor.x - origin.x;
  *pY = cursor.y - origin.y;
  NOX_GUARD_END("nox::CMSWindow::GetMousePosition")
}

void CMSWindow::SetMousePosition(int iX, int iY) {
  POINT origin = {0, 0};
  ClientToScreen(m_hWnd, &origin);
  SetCursorPos(origin.x + iX, origin.y + iY);
  SendInput(kCursorPlaced, 0, iX, iY, 0.0f);
}

bool CMSWindow::ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (msg.message == WM_QUIT) return false;
  }

  int iX = 0, iY = 0;
  GetMousePosition(&iX, &iY);
  SendInput(kCursorMoved, 0, iX, iY, 0.0f);

  // While captured, the cursor goes back to the centre after every pump.
  if (IsForeground() && GetCapture() == m_hWnd) {
    const int iCentreX = int(GetClientWidth() / 2);
    const int iCentreY = int(GetClientHeight() / 2);
    SetMousePosition(iCentreX, iCentreY);
    // Sent as placed so the jump to the centre adds no motion, leaving only the user's movement
    // since the last pump.
    SendInput(kCursorPlaced, 0, iCentreX, iCentreY, 0.0f);
  }
  return true;
}

void CMSWindow::Destroy() {
  DestroyWindow(m_hWnd);
}

void CMSWindow::SendInput(int32_t iType, int32_t iKey, int32_t iX, int32_t iY, float fWheel) {
  if (!m_pInputReceiver) return;
  SOSEvent event;
  event.category = kInputEvent;
  event.type = iType;
  event.key = iKey;
  event.x = iX;
  event.y = iY;
  event.wheel = fWheel;
  m_pInputReceiver->HandleEvent(event);
}

LRESULT CALLBACK CMSWindow::WindowProcedure(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam) {
  CMSWindow* pWindow;
  if (iMessage == WM_NCCREATE) {
    pWindow = static_cast<CMSWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    // The create parameter is this object. It is stored in the window's user data so every later
    // message can find it.
    SetWindowLongPtrA(hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(pWindow));
    if (pWindow) pWindow->m_hWnd = hWnd;
  } else {
    pWindow = reinterpret_cast<CMSWindow*>(GetWindowLongPtrA(hWnd, GWL_USERDATA));
  }
  if (!pWindow) return DefWindowProcA(hWnd, iMessage, wParam, lParam);
  return pWindow->HandleMessage(hWnd, iMessage, wParam, lParam);
}

LRESULT CMSWindow::HandleMessage(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam) {
  switch (iMessage) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      SendInput(iMessage == WM_KEYDOWN ? kKeyDown : kKeyUp, int32_t(wParam), 0, 0, 0.0f);
      break;
    // Mouse buttons use codes 1, 2 and 4, the virtual-key codes of the left, right and middle
    // buttons.
    case WM_LBUTTONDOWN: SendInput(kKeyDown, 1, 0, 0, 0.0f); break;
    case WM_LBUTTONUP: SendInput(kKeyUp, 1, 0, 0, 0.0f); break;
    case WM_RBUTTONDOWN: SendInput(kKeyDown, 2, 0, 0, 0.0f); break;
    case WM_RBUTTONUP: SendInput(kKeyUp, 2, 0, 0, 0.0f); break;
    case WM_MBUTTONDOWN: SendInput(kKeyDown, 4, 0, 0, 0.0f); break;
    case WM_MBUTTONUP: SendInput(kKeyUp, 4, 0, 0, 0.0f); break;
    case WM_MOUSEWHEEL:
      // One notch of 120 units becomes 1.0, so a delta of -240 sends -2.0.
      SendInput(kWheelTurned, 0, 0, 0, float(GET_WHEEL_DELTA_WPARAM(wParam)) / 120.0f);
      break;
    case WM_SIZE:
      if (m_pWindowReceiver) {
        SOSEvent event;
        event.category = kWindowEvent;
        event.type = kResized;
        // The new client width travels in key and the height in x.
        event.key = int32_t(LOWORD(lParam));
        event.x = int32_t(HIWORD(lParam));
        event.y = 0;
        event.wheel = 0.0f;
        m_pWindowReceiver->HandleEvent(event);
      }
      break;
    case WM_DESTROY:
      m_hWnd = nullptr;
      // Posting the quit message is what later makes ProcessMessages return false; m_hWnd is
      // cleared so handle-based queries see the window gone.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hWnd, iMessage, wParam, lParam);
}

} // namespace nox
