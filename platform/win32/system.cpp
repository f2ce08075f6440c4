// Message boxes, the counters and file existence.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "paths.h"
#include "win32sim.h"
#include "windows.h"

namespace {

// Ticks of the performance counter per second. One tick is one nanosecond, so timeGetTime divides
// by 1000000 to get milliseconds.
constexpr LONGLONG kCounterFrequency = 1000000000;  // nanoseconds

// Clock state shared by the counter functions and the win32sim controls. bManual freezes readings
// at iManualCount. bCounterAvailable affects only QueryPerformanceFrequency.
struct SClock {
  bool bManual = false;
  bool bCounterAvailable = true;
  LONGLONG iManualCount = 0;
};

// Function-local static, so the clock exists from its first use.
SClock& Clock() {
  static SClock clock;
  return clock;
}

// Reads the counter in ticks: the frozen manual count, or steady_clock nanoseconds, which never
// run backwards.
LONGLONG CounterNow() {
  if (Clock().bManual) return Clock().iManualCount;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// True for SDL drivers that show no window. A null driver name counts as not headless.
bool IsHeadlessDriver(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

} // namespace

// ---- message boxes -------------------------------------------------------------------------

bool win32sim::MessageBoxesAutomated() {
  // The environment override wins first. Next comes the driver SDL is actually running, or, before
  // video starts, the driver requested through SDL_VIDEODRIVER. Last of all, a missing DISPLAY and
  // WAYLAND_DISPLAY means there is no screen.
  const char* mode = std::getenv("VELA_MESSAGEBOX");
  if (mode && std::strcmp(mode, "stderr") == 0) return true;
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    if (IsHeadlessDriver(SDL_GetCurrentVideoDriver())) return true;
  } else if (IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"))) {
    return true;
  }
  return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  const char* sText = text ? text : "";
  const char* sCaption = caption ? caption : "Error";
  // The low nibble of type selects the buttons and the next nibble the icon. MB_YESNO |
  // MB_ICONERROR gives buttons MB_YESNO and icon MB_ICONERROR.
  const UINT buttons = type & 0xF;
  // The answer given when the box is printed instead: Yes for yes-no boxes, OK for every other
  // kind, OK-Cancel included.
  const int answerYes = buttons == MB_YESNO ? IDYES : IDOK;

  if (!win32sim::MessageBoxesAutomated()) {
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    const UINT icon = type & 0xF0;
    if (icon == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
    else if (icon == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;

    SDL_MessageBoxButtonData buttonData[2];
    int count = 0;
    if (buttons == MB_YESNO) {
      buttonData[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
      buttonData[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
    } else if (buttons == MB_OKCANCEL) {
      buttonData[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
      buttonData[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
    } else {
      buttonData[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                             IDOK, "OK"};
    }
    const SDL_MessageBoxData data = {flags, nullptr, sCaption, sText, count, buttonData, nullptr};
    int answer = 0;
    // SDL reports the buttonid of the chosen button, and the IDYES, IDNO, IDOK and IDCANCEL values
    // were stored as ids, so the answer is returned as it comes.
    if (SDL_ShowMessageBox(&data, &answer) == 0) return answer;
    // No box could be shown: fall through to the text form so the message is not lost.
  }
  // Prints the caption, then the text, and flushes so the message is out before any exit that
  // follows.
  std::fprintf(stderr, "%s\n%s\n", sCaption, sText);
  std::fflush(stderr);
  return answerYes;
}

// ---- counters ------------------------------------------------------------------------------

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  // The missing counter is simulated by reporting frequency 0 and failing, while
  // QueryPerformanceCounter keeps counting.
  if (!Clock().bCounterAvailable) {
    frequency->QuadPart = 0;
    return FALSE;
  }
  frequency->QuadPart = kCounterFrequency;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = CounterNow();
  return TRUE;
}

DWORD timeGetTime() {
  // Ticks divided by 1000000 give milliseconds: 2500000000 ns gives 2500. The cast to DWORD keeps
  // the low 32 bits.
  return DWORD(CounterNow() / (kCounterFrequency / 1000));
}

void win32sim::UseManualClock(bool manual) {
  SClock& clock = Clock();
  // Switching on freezes the count at the current reading, so the counter does not jump. Switching
  // on again keeps the frozen count. Switching off returns to the live clock.
  if (manual && !clock.bManual) clock.iManualCount = CounterNow();
  clock.bManual = manual;
}

void win32sim::AdvanceClock(double seconds) {
  // Seconds are converted to ticks and truncated: 0.016 adds 16000000. A negative value moves the
  // count back.
  Clock().iManualCount += LONGLONG(seconds * double(kCounterFrequency));
}

void win32sim::SetCounterAvailable(bool available) {
  Clock().bCounterAvailable = available;
}

// ---- files ---------------------------------------------------------------------------------

BOOL PathFileExistsA(LPCSTR path) {
  // Null and empty names fail without a lookup. HostPath applies the case-insensitive matching.
  // The error_code turns filesystem errors into FALSE instead of exceptions.
  if (!path || !*path) return FALSE;
  std::error_code error;
  return std::filesystem::exists(win32sim::HostPath(path), error) ? TRUE : FALSE;
}
