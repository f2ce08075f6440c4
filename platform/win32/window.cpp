// Window classes, windows, the message queue and the cursor, on SDL2.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "win32sim.h"
#include "windows.h"

// The record behind a window handle; the handle is its address. The desktop record lives inside
// SState and is never in the windows set. The client size is cached here and updated by SDL size
// events and SetWindowPos.
struct HWND__ {
  SDL_Window* pSDLWindow = nullptr;  // null for the desktop
  uint32_t iSDLId = 0;
  WNDPROC pProc = nullptr;
  LONG_PTR iUserData = 0;
  DWORD iStyle = 0;
  HWND pParent = nullptr;
  // Client size in pixels. It is kept while the window is minimised so that it still exists after
  // a restore, even though GetClientRect then reports 0 by 0.
  int iClientWidth = 0;
  int iClientHeight = 0;
  bool bMinimised = false;
};

namespace {

// Frame metrics of the simulated non-client area: a thin border and a caption bar.
constexpr int kBorder = 3;
// With a caption, the insets are 3 on the left, right and bottom and 26 on top. A 640x480 client
// area therefore becomes a 646x509 window.
constexpr int kCaption = 23;

struct SWindowClass {
  ATOM iAtom;
  WNDPROC pProc;
  UINT iStyle;
};

// All of the module's state. A handle is valid only while it is in windows. bySDLId maps the
// window ids in SDL events back to handles. Class atoms count up from 0xC000, one per
// registration, and are never reused.
struct SState {
  std::map<std::string, SWindowClass> classes;
  ATOM iNextAtom = 0xC000;
  std::set<HWND> windows;
  std::map<uint32_t, HWND> bySDLId;
  std::deque<MSG> queue;
  bool bQuitPosted = false;
  int iQuitCode = 0;
  HWND pCapture = nullptr;
  HWND pForeground = nullptr;
  // Display counter with ShowCursor's rules: the cursor shows while the counter is 0 or more.
  int iCursorCount = 0;
  // Last known cursor position in screen coordinates. Mouse events and SetCursorPos update it, and
  // each posted message is stamped with it.
  POINT cursor = {0, 0};
  HWND__ desktop;
};

SState& State() {
  static SState state;
  return state;
}

// One module object and one icon object; their handles are just their addresses.
HINSTANCE__ gModule;
HICON__ gIcon;

// Validity test used by nearly every call. It checks set membership only, so a freed handle is
// simply reported dead.
bool Alive(HWND window) {
  return window && State().windows.count(window) != 0;
}

// Starts video and events on demand, at the first window creation or desktop size query.
bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

// Class names are lowercased byte by byte, so "MyClass" and "MYCLASS" name the same class. Null
// becomes the empty key.
std::string ClassKey(LPCSTR name) {
  std::string s = name ? name : "";
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

void FrameInsets(DWORD style, int* left, int* top, int* right, int* bottom) {
  *left = *top = *right = *bottom = 0;
  // All of WS_CAPTION's bits must be set for the caption frame. A style with only some of them
  // falls through to the border test.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    *left = *right = *bottom = kBorder;
    *top = kBorder + kCaption;
  } else if (style & (WS_BORDER | WS_THICKFRAME)) {
    *left = *right = *bottom = *top = kBorder;
  }
}

// Milliseconds since SDL started, used as the message time stamp.
DWORD Now() { return SDL_GetTicks(); }

// Appends to the queue with no validity check; callers check the window.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = Now();
  msg.pt = State().cursor;
  State().queue.push_back(msg);
}

// Calls the procedure at once, bypassing the queue. Returns 0 for a dead window or one without a
// procedure.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Alive(window) || !window->pProc) return 0;
  return window->pProc(window, message, wParam, lParam);
}

// The WM_SIZE lParam holds the width in its low word and the height in its high word.
void SendSize(HWND window, WPARAM kind) {
  Send(window, WM_SIZE, kind, MAKELPARAM(window->iClientWidth, window->iClientHeight));
}

// Windows virtual-key code of an SDL key, 0 when there is none.
int VirtualKey(const SDL_Keysym& key) {
  const SDL_Keycode sym = key.sym;
  // Letters are taken from the keycode first, so the keyboard layout decides: on AZERTY the key in
  // the Q position gives 'A'. Scancodes are the fallback for keys whose keycode is not a letter.
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
  const SDL_Scancode sc = key.scancode;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
  // Keypad 1 to 9 map to VK_NUMPAD1 to VK_NUMPAD9. Keypad 0 lies outside this range and is handled
  // in the switch.
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    default: return 0;
  }
}

// Builds the key-state bits for mouse messages from SDL's live button and modifier state when the
// event is translated, not when it happened.
WPARAM MouseKeyState() {
  const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  const SDL_Keymod mods = SDL_GetModState();
  WPARAM state = 0;
  if (buttons & SDL_BUTTON_LMASK) state |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) state |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) state |= MK_MBUTTON;
  if (mods & KMOD_SHIFT) state |= MK_SHIFT;
  if (mods & KMOD_CTRL) state |= MK_CONTROL;
  return state;
}

// Turns client coordinates into screen coordinates using the window's position, and records the
// result as the cursor.
void TrackCursor(HWND window, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(window, &p);
  State().cursor = p;
}

// Turns one SDL event into window messages on the queue.
void Translate(const SDL_Event& event) {
  SState& state = State();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND window = win32sim::WindowFromSDLId(event.key.windowID);
      // Key events whose window id is unknown go to the foreground window.
      if (!window) window = state.pForeground;
      const int vk = VirtualKey(event.key.keysym);
      // Keys without a virtual-key code, and keys with no target window, are dropped.
      if (!window || vk == 0) return;
      const bool down = event.type == SDL_KEYDOWN;
      // Repeat count 1, scan code, previous state and transition bits as Windows sets them.
      LPARAM lParam = 1 | (LPARAM(event.key.keysym.scancode & 0xFF) << 16);
      // Bit 30 (previous state down) is set on repeats and releases, bit 31 only on releases. A
      // release of scancode 4 gives 1 | 4<<16 | 1<<30 | 1<<31.
      if (!down || event.key.repeat) lParam |= LPARAM(1) << 30;
      if (!down) lParam |= LPARAM(1) << 31;
      Post(window, down ? WM_KEYDOWN : WM_KEYUP, WPARAM(vk), lParam);
      return;
    }
    case SDL_MOUSEMOTION: {
      HWND window = win32sim::WindowFromSDLId(event.motion.windowID);
      if (!window) return;
      TrackCursor(window, event.motion.x, event.motion.y);
      Post(window, WM_MOUSEMOVE, MouseKeyState(), MAKELPARAM(event.motion.x, event.motion.y));
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND window = win32sim::WindowFromSDLId(event.button.windowID);
      if (!window) return;
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      UINT message;
      switch (event.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: return;
      }
      TrackCursor(window, event.button.x, event.button.y);
      Post(window, message, MouseKeyState(), MAKELPARAM(event.button.x, event.button.y));
      return;
    }
    case SDL_MOUSEWHEEL: {
      HWND window = win32sim::WindowFromSDLId(event.wheel.windowID);
      if (!window) return;
      // A flipped wheel direction is undone so that positive always means the same way. Each notch
      // is worth WHEEL_DELTA, so two notches put 2*WHEEL_DELTA in the high word.
      int notches = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) return;
      // The wheel message carries the cursor in screen coordinates.
      Post(window, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyState(), notches * WHEEL_DELTA),
           MAKELPARAM(state.cursor.x, state.cursor.y));
      return;
    }
    case SDL_WINDOWEVENT: {
      HWND window = win32sim::WindowFromSDLId(event.window.windowID);
      if (!window) return;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // Only a real change updates the cache. While minimised the new size is stored but no
          // WM_SIZE is sent.
          if (event.window.data1 != window->iClientWidth || event.window.data2 != window->iClientHeight) {
            window->iClientWidth = event.window.data1;
            window->iClientHeight = event.window.data2;
            if (!window->bMinimised) SendSize(window, SIZE_RESTORED);
          }
          return;
        case SDL_WINDOWEVENT_MINIMIZED:
          if (!window->bMinimised) {
            window->bMinimised = true;
            // A minimise sends WM_SIZE with a zero size and is sent only once, because bMinimised
            // guards it.
            Send(window, WM_SIZE, SIZE_MINIMIZED, 0);
          }
          return;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (window->bMinimised) {
            window->bMinimised = false;
            // The size is re-read from SDL because it may have changed while minimised. Maximising
            // from the normal state sends nothing here; that size comes through SIZE_CHANGED as
            // SIZE_RESTORED.
            SDL_GetWindowSize(window->pSDLWindow, &window->iClientWidth, &window->iClientHeight);
            SendSize(window, event.window.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED);
          }
          return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // The foreground window follows SDL's keyboard focus.
          state.pForeground = window;
          Post(window, WM_SETFOCUS, 0, 0);
          return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (state.pForeground == window) state.pForeground = nullptr;
          Post(window, WM_KILLFOCUS, 0, 0);
          return;
        case SDL_WINDOWEVENT_CLOSE:
          Post(window, WM_CLOSE, 0, 0);
          return;
        default:
          return;
      }
    }
    case SDL_QUIT:
      // Interrupts from the terminal arrive here: ask every window to close.
      for (HWND window : state.windows) Post(window, WM_CLOSE, 0, 0);
      return;
    default:
      return;
  }
}

// Does nothing until video is up, so a message loop running before any window exists does not
// start SDL.
void PumpSDL() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) Translate(event);
}

// A null window matches every message. Both filters 0 accept every message; otherwise the range is
// inclusive.
bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
  if (window && msg.hwnd != window) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return msg.message >= filterMin && msg.message <= filterMax;
}

} // namespace

// ---- window classes ------------------------------------------------------------------------

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  // Only the program's own module (null name) is known; any named module gives null.
  return moduleName ? nullptr : &gModule;
}

// Every icon and cursor is the same object.
HICON LoadIconA(HINSTANCE, LPCSTR) { return &gIcon; }
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return &gIcon; }

// Returns 0 for a wrong cbSize, a null or empty name, a missing procedure, or a name already
// registered under the case-insensitive comparison.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXA) || !windowClass->lpszClassName ||
      !*windowClass->lpszClassName || !windowClass->lpfnWndProc)
    return 0;
  SState& state = State();
  const std::string key = ClassKey(windowClass->lpszClassName);
  if (state.classes.count(key)) return 0;  // already registered
  const ATOM atom = state.iNextAtom++;
  state.classes[key] = SWindowClass{atom, windowClass->lpfnWndProc, windowClass->style};
  return atom;
}

// Windows already created keep the procedure they copied when they were made.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  SState& state = State();
  auto it = state.classes.find(ClassKey(className));
  if (it == state.classes.end()) return FALSE;
  state.classes.erase(it);
  return TRUE;
}

// ---- windows -------------------------------------------------------------------------------

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL) {
  // Grows the rectangle outward by the frame insets. {0,0,640,480} with a caption becomes
  // {-3,-26,643,483}.
  if (!rect) return FALSE;
  int left, top, right, bottom;
  FrameInsets(style, &left, &top, &right, &bottom);
  rect->left -= left;
  rect->top -= top;
  rect->right += right;
  rect->bottom += bottom;
  return TRUE;
}

// The inverse of AdjustWindowRect, clamped at 0. 646x509 with a caption gives 640x480.
void win32sim::ClientSizeFromWindowSize(DWORD style, int width, int height, int* clientWidth, int* clientHeight) {
  int left, top, right, bottom;
  FrameInsets(style, &left, &top, &right, &bottom);
  *clientWidth = std::max(0, width - left - right);
  *clientHeight = std::max(0, height - top - bottom);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  SState& state = State();
  auto itClass = state.classes.find(ClassKey(className));
  // An unknown class fails before SDL is touched.
  if (itClass == state.classes.end()) return nullptr;
  if (!EnsureVideo()) return nullptr;

  // Only the width is tested; the height is replaced as well, whatever it held.
  if (width == CW_USEDEFAULT) {
    width = 640;
    height = 480;
  }
  int clientWidth, clientHeight;
  win32sim::ClientSizeFromWindowSize(style, width, height, &clientWidth, &clientHeight);
  int left, top, right, bottom;
  FrameInsets(style, &left, &top, &right, &bottom);
  // SDL places the client area, so the frame insets are added to the outer Windows position.
  const int sdlX = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : x + left;
  const int sdlY = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : y + top;

  // Windows start hidden and appear through WS_VISIBLE or a later ShowWindow.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  // A style with no caption, border or thick frame gives a borderless SDL window.
  if (!(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME))) flags |= SDL_WINDOW_BORDERLESS;
  const char* title = windowName ? windowName : "";
  // Every window can carry an OpenGL context; the graphics layer draws into it, straight into the
  // window's own framebuffer when that has what a back buffer usually has: 8-bit colour, no
  // alpha (which would show through on a compositing desktop), 24-bit depth and 8-bit stencil.
  win32sim::RequestWindowFramebuffer();
  // Once loaded, the GL library stays for the rest of the process. SDL would unload it with the
  // last GL window and load it, and the driver behind it, again with the next; Mesa's EGL leaves
  // some of its memory behind at every unload.
  static const bool bGLLibraryKept = SDL_GL_LoadLibrary(nullptr) == 0;
  (void)bGLLibraryKept;
  // Creation is tried three times: OpenGL with the requested framebuffer, then OpenGL with default
  // attributes, then without OpenGL. Sizes are at least 1 because SDL needs positive sizes.
  SDL_Window* pSDLWindow = SDL_CreateWindow(title, sdlX, sdlY, std::max(1, clientWidth),
                                            std::max(1, clientHeight), flags | SDL_WINDOW_OPENGL);
  if (!pSDLWindow) {
    // Whatever framebuffer the system has; the graphics layer then draws into one of its own.
    SDL_GL_ResetAttributes();
    pSDLWindow = SDL_CreateWindow(title, sdlX, sdlY, std::max(1, clientWidth), std::max(1, clientHeight),
                                  flags | SDL_WINDOW_OPENGL);
  }
  if (!pSDLWindow) pSDLWindow = SDL_CreateWindow(title, sdlX, sdlY, std::max(1, clientWidth),
                                                 std::max(1, clientHeight), flags);
  if (!pSDLWindow) return nullptr;

  // The window is registered in both maps before WM_NCCREATE, so the procedure can already use the
  // handle during creation.
  HWND window = new HWND__;
  window->pSDLWindow = pSDLWindow;
  window->iSDLId = SDL_GetWindowID(pSDLWindow);
  window->pProc = itClass->second.pProc;
  window->iStyle = style;
  window->pParent = parent;
  window->iClientWidth = clientWidth;
  window->iClientHeight = clientHeight;
  state.windows.insert(window);
  state.bySDLId[window->iSDLId] = window;

  CREATESTRUCTA create;
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  create.cy = height;
  create.cx = width;
  create.y = y;
  create.x = x;
  create.style = LONG(style);
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  // A zero reply to WM_NCCREATE or -1 to WM_CREATE aborts creation. DefWindowProcA answers TRUE to
  // WM_NCCREATE, so procedures that forward it carry on. The aborted window still receives
  // WM_DESTROY.
  if (!Send(window, WM_NCCREATE, 0, LPARAM(&create)) || Send(window, WM_CREATE, 0, LPARAM(&create)) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  // The first WM_SIZE reports the client size before the window is shown.
  SendSize(window, SIZE_RESTORED);
  if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
  return window;
}

BOOL DestroyWindow(HWND window) {
  SState& state = State();
  if (!Alive(window)) return FALSE;
  Send(window, WM_DESTROY, 0, 0);
  Send(window, WM_NCDESTROY, 0, 0);
  // A procedure that calls DestroyWindow from WM_DESTROY or WM_NCDESTROY has already freed the
  // window. Alive only compares pointers, so this check stops a second delete.
  if (!Alive(window)) return TRUE;  // destroyed from inside its own procedure
  if (state.pCapture == window) ReleaseCapture();
  if (state.pForeground == window) state.pForeground = nullptr;
  state.windows.erase(window);
  state.bySDLId.erase(window->iSDLId);
  // Messages still queued for it are dropped, as for any destroyed window.
  state.queue.erase(std::remove_if(state.queue.begin(), state.queue.end(),
                                   [window](const MSG& m) { return m.hwnd == window; }),
                    state.queue.end());
  // The SDL window goes after the id mapping, so later events carrying its id find no handle.
  SDL_DestroyWindow(window->pSDLWindow);
  delete window;
  return TRUE;
}

// Only WM_NCCREATE and WM_CLOSE have a default. WM_CLOSE destroys the window, so a close request
// succeeds unless the procedure handles it itself.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    default: return 0;
  }
}

// Only GWLP_USERDATA and GWLP_WNDPROC are stored. Any other index stores nothing and returns 0.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  if (!Alive(window)) return 0;
  LONG_PTR previous = 0;
  if (index == GWLP_USERDATA) {
    previous = window->iUserData;
    window->iUserData = value;
  } else if (index == GWLP_WNDPROC) {
    previous = reinterpret_cast<LONG_PTR>(window->pProc);
    window->pProc = reinterpret_cast<WNDPROC>(value);
  }
  return previous;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  if (!Alive(window)) return 0;
  if (index == GWLP_USERDATA) return window->iUserData;
  if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(window->pProc);
  return 0;
}

BOOL ShowWindow(HWND window, int command) {
  if (!Alive(window)) return FALSE;
  // Returns the visibility before the call, as Windows does.
  const BOOL wasVisible = (SDL_GetWindowFlags(window->pSDLWindow) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      SDL_HideWindow(window->pSDLWindow);
      if (State().pForeground == window) State().pForeground = nullptr;
      break;
    // Minimising leaves the foreground window unchanged.
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      SDL_ShowWindow(window->pSDLWindow);
      SDL_MinimizeWindow(window->pSDLWindow);
      break;
    case SW_RESTORE:
      SDL_ShowWindow(window->pSDLWindow);
      SDL_RestoreWindow(window->pSDLWindow);
      State().pForeground = window;
      break;
    case SW_SHOWMAXIMIZED:
      SDL_ShowWindow(window->pSDLWindow);
      SDL_MaximizeWindow(window->pSDLWindow);
      State().pForeground = window;
      break;
    default:
      SDL_ShowWindow(window->pSDLWindow);
      // A window shown by the program that owns the foreground becomes the foreground window.
      if (command != SW_SHOWNOACTIVATE) State().pForeground = window;
      break;
  }
  return wasVisible;
}

// Nothing is painted; this only reports whether the window is alive.
BOOL UpdateWindow(HWND window) {
  return Alive(window) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  if (!rect) return FALSE;
  // The desktop's client area is display 0's size, or 0 by 0 when video cannot start.
  if (window == &State().desktop) {
    SDL_Rect bounds = {0, 0, 0, 0};
    if (EnsureVideo()) SDL_GetDisplayBounds(0, &bounds);
    *rect = RECT{0, 0, bounds.w, bounds.h};
    return TRUE;
  }
  if (!Alive(window)) return FALSE;
  // A minimised window reports an empty client area; the cached size is kept for the restore.
  if (window->bMinimised) *rect = RECT{0, 0, 0, 0};
  else *rect = RECT{0, 0, window->iClientWidth, window->iClientHeight};
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (!rect) return FALSE;
  if (window == &State().desktop) return GetClientRect(window, rect);
  if (!Alive(window)) return FALSE;
  int x = 0, y = 0;
  // SDL reports the client origin, which is grown by the frame insets. A captioned 640x480 window
  // at (100,100) gives {97,74,743,583}.
  SDL_GetWindowPosition(window->pSDLWindow, &x, &y);
  *rect = RECT{x, y, x + window->iClientWidth, y + window->iClientHeight};
  return AdjustWindowRect(rect, window->iStyle, FALSE);
}

// x, y, cx and cy are outer frame values. The insert-after window is ignored. WM_SIZE is sent only
// when the client size really changes. If both show and hide flags are given, the hide runs last
// and wins.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
  if (!Alive(window)) return FALSE;
  int left, top, right, bottom;
  FrameInsets(window->iStyle, &left, &top, &right, &bottom);
  if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(window->pSDLWindow, x + left, y + top);
  if (!(flags & SWP_NOSIZE)) {
    int clientWidth, clientHeight;
    win32sim::ClientSizeFromWindowSize(window->iStyle, cx, cy, &clientWidth, &clientHeight);
    if (clientWidth != window->iClientWidth || clientHeight != window->iClientHeight) {
      SDL_SetWindowSize(window->pSDLWindow, std::max(1, clientWidth), std::max(1, clientHeight));
      window->iClientWidth = clientWidth;
      window->iClientHeight = clientHeight;
      SendSize(window, SIZE_RESTORED);
    }
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  // The repaint flag is ignored; the window is both moved and resized.
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

BOOL IsWindow(HWND window) {
  // The desktop counts as a window even though it is not in the set.
  return (window == &State().desktop || Alive(window)) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
  return Alive(window) && window->bMinimised ? TRUE : FALSE;
}

HWND GetParent(HWND window) {
  return Alive(window) ? window->pParent : nullptr;
}

HWND GetDesktopWindow() {
  return &State().desktop;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!Alive(window)) return FALSE;
  SDL_SetWindowTitle(window->pSDLWindow, text ? text : "");
  return TRUE;
}

HWND GetForegroundWindow() {
  return State().pForeground;
}

// Raises the window and records it as foreground. No WM_SETFOCUS is posted here; SDL's focus event
// may bring one later.
BOOL SetForegroundWindow(HWND window) {
  if (!Alive(window)) return FALSE;
  SDL_RaiseWindow(window->pSDLWindow);
  State().pForeground = window;
  return TRUE;
}

// ---- mouse ---------------------------------------------------------------------------------

HWND GetCapture() {
  return State().pCapture;
}

HWND SetCapture(HWND window) {
  SState& state = State();
  HWND previous = state.pCapture;
  // A capture request for a dead window changes nothing and returns the current capture.
  if (!Alive(window)) return previous;
  state.pCapture = window;
  SDL_CaptureMouse(SDL_TRUE);  // not every video driver can; the recentring works regardless
  return previous;
}

BOOL ReleaseCapture() {
  SState& state = State();
  // Always succeeds, whether or not a capture was held.
  if (state.pCapture) SDL_CaptureMouse(SDL_FALSE);
  state.pCapture = nullptr;
  return TRUE;
}

int ShowCursor(BOOL show) {
  SState& state = State();
  // The count starts at 0, so the cursor is visible. After two hides it is -2; one show makes it
  // -1, still hidden. The count is kept even before video starts.
  state.iCursorCount += show ? 1 : -1;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(state.iCursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return state.iCursorCount;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = State().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  SState& state = State();
  // The cursor state changes at once, before any motion event arrives.
  state.cursor = POINT{x, y};
  // The point is warped within the first window, in set order, whose client area contains it.
  // Otherwise it is warped globally.
  for (HWND window : state.windows) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window->pSDLWindow, &wx, &wy);
    if (x >= wx && y >= wy && x < wx + window->iClientWidth && y < wy + window->iClientHeight) {
      SDL_WarpMouseInWindow(window->pSDLWindow, x - wx, y - wy);
      return TRUE;
    }
  }
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
  return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  if (!point) return FALSE;
  // On the desktop, client and screen coordinates are the same.
  if (window == &State().desktop) return TRUE;
  if (!Alive(window)) return FALSE;
  int x = 0, y = 0;
  // Adds the SDL window position, which is the client origin on the screen.
  SDL_GetWindowPosition(window->pSDLWindow, &x, &y);
  point->x += x;
  point->y += y;
  return TRUE;
}

// ---- messages ------------------------------------------------------------------------------

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  SState& state = State();
  // New SDL events are pumped first, so they queue behind messages already posted. The first match
  // in queue order is returned; without PM_REMOVE it stays in the queue.
  PumpSDL();
  for (auto it = state.queue.begin(); it != state.queue.end(); ++it) {
    if (!Matches(*it, window, filterMin, filterMax)) continue;
    *msg = *it;
    if (removeFlags & PM_REMOVE) state.queue.erase(it);
    return TRUE;
  }
  // The quit message comes once nothing else is waiting.
  const bool bQuitInRange = (filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax);
  // WM_QUIT is returned only for a null window filter and only when no queued message matched.
  // PM_REMOVE clears the flag, so each PostQuitMessage yields one WM_QUIT.
  if (state.bQuitPosted && !window && bQuitInRange) {
    msg->hwnd = nullptr;
    msg->message = WM_QUIT;
    msg->wParam = WPARAM(state.iQuitCode);
    msg->lParam = 0;
    msg->time = Now();
    msg->pt = state.cursor;
    if (removeFlags & PM_REMOVE) state.bQuitPosted = false;
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  // Character messages are not used by the engine; key messages pass unchanged.
  return msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  // Messages posted with a null window are never dispatched.
  if (!msg || !msg->hwnd) return 0;
  return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  // Nothing is queued; only the flag is set and the code stored. A later call overwrites the code.
  State().bQuitPosted = true;
  State().iQuitCode = exitCode;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window is accepted. Such a message reaches only a PeekMessageA call whose window filter
  // is null.
  if (window && !Alive(window)) return FALSE;
  Post(window, message, wParam, lParam);
  return TRUE;
}

// ---- access for the graphics layer -----------------------------------------------------------

SDL_Window* win32sim::GetSDLWindow(HWND window) {
  return Alive(window) ? window->pSDLWindow : nullptr;
}

HWND win32sim::WindowFromSDLId(uint32_t id) {
  // Ids that are unknown, or whose window has been destroyed, give null.
  auto it = State().bySDLId.find(id);
  return it == State().bySDLId.end() ? nullptr : it->second;
}

void win32sim::RequestWindowFramebuffer() {
  // These are SDL's global attributes, so they apply to every SDL window made afterwards.
  // CreateWindowExA sets them again before each creation because its fallback attempt resets them.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}
