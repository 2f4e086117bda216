// The Windows port over Win32 and GDI: what its entry points (lumivex.exe and
// the screensaver Lumivex.scr) set up besides the host functions of
// platform/host/host.hpp.
#pragma once
#include <windows.h>

#include <cstdint>

#include "platform/host/frame_pacer.hpp"

namespace win32 {

enum class Surface {
  FULL_SCREEN,  // borderless, over the monitor the program starts on
  WINDOW,       // an ordinary window, 640 x 480 at the largest whole factor that fits
  SCREENSAVER,  // top-most over all monitors; any key, button or mouse movement ends it
  PREVIEW,      // a child of another program's window; ends when that window goes
};

struct Settings {
  Surface surface = Surface::FULL_SCREEN;
  HWND parent = nullptr;                              // PREVIEW: the window to draw into
  bool output = true;                                 // false: standard output is thrown away (the screensaver's)
  std::uint32_t delay_us = pacing::DEFAULT_DELAY_US;  // from one frame to the next; 0: unpaced
  bool fps = false;                                   // the frame rate over the picture
};

// Called once, before the main flow opens the display.
void configure(const Settings& settings);

// A message for the user, one line ending in a newline: on standard error,
// or the console the program was started from when it has none, or in a
// message box titled title where there is neither (a program started from
// Explorer).
void show_error(const char* line, const wchar_t* title);

}  // namespace win32
