// The Windows port over Win32 and GDI: what its entry points (lumivex.exe and
// the screensaver Lumivex.scr) set up besides the host functions of
// platform/host/host.hpp.
#pragma once
#include <windows.h>

#include <cstdint>

namespace win32 {

enum class Surface {
  FULL_SCREEN,  // borderless, over the monitor the program starts on
  WINDOW,       // an ordinary window, 640 x 480 at the largest whole factor that fits
  SCREENSAVER,  // top-most over all monitors; any key, button or mouse movement ends it
  PREVIEW,      // a child of another program's window; ends when that window goes
};

struct Settings {
  Surface surface = Surface::FULL_SCREEN;
  HWND parent = nullptr;  // PREVIEW: the window to draw into
  bool output = true;     // false: standard output is thrown away (the screensaver's)
};

// Called once, before the main flow opens the display.
void configure(const Settings& settings);

// Writes bytes to standard error, or to the console the program was started
// from when it has none; for the entry points' messages.
bool write_error(const char* bytes, std::int32_t length);

}  // namespace win32
