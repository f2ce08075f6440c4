// Controls of the Windows stand-in beyond the Windows API: the SDL window behind a handle, the
// manual clock that makes timing deterministic, and how message boxes are answered.
#pragma once

#include <cstdint>

#include "windows.h"

struct SDL_Window;

namespace win32sim {

// The SDL window behind a window handle, or null (for the graphics layer).
SDL_Window* GetSDLWindow(HWND window);
// The handle of an SDL window id, or null.
HWND WindowFromSDLId(uint32_t id);
// Asks SDL for the framebuffer every window gets (8-bit colour without alpha, 24-bit depth, 8-bit
// stencil) for the windows made next.
void RequestWindowFramebuffer();

// Client-area size of a frame of the given style (AdjustWindowRect in reverse).
void ClientSizeFromWindowSize(DWORD style, int width, int height, int* clientWidth, int* clientHeight);

// With the manual clock on, the performance counter and timeGetTime stand still except when
// AdvanceClock moves them. The counter runs at 1 GHz either way.
void UseManualClock(bool manual);
void AdvanceClock(double seconds);
// Simulates a machine without a high-resolution counter (QueryPerformanceFrequency fails).
void SetCounterAvailable(bool available);

// True when message boxes print to standard error and answer at once instead of waiting for a
// person: with VELA_MESSAGEBOX=stderr, or when there is no display to show them on.
bool MessageBoxesAutomated();

} // namespace win32sim
