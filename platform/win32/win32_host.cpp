// Windows port: the host functions over Win32 and GDI. The screen goes out
// through an 8-bit DIB whose 16 colours are the palette registers (the same
// 6-to-8-bit mapping as everywhere), drawn by StretchDIBits at a whole factor,
// centred on black. A surface smaller than 640 x 480 (the screensaver's
// preview) shows the whole picture scaled down instead, each shown pixel the
// average of the screen pixels it covers. Frames are paced to 60 a second,
// or the delay asked, by a waitable timer, or by DwmFlush where the desktop is
// composed at 60 Hz (see frame_pacer.hpp); waiting takes messages as they
// come. With fps the frame rate goes over the picture, in the shown pixels. Key presses go through the one
// console key table; standard output is the one the program was given, or
// the console it was started from.
//
// Targets: Windows 7 and later, x86-64, built by mingw-w64 and tested under
// Wine 8. Limits: one window, one thread. The window is left for the end of
// the process to take down: under Wine, destroying or even hiding a window
// took 2.0 s, ending the process with it up 0.02 s. Depends on USER32, GDI32
// and KERNEL32; DWMAPI is used where it is there.
//
// This file holds the host functions; the port's other files hold one
// concern each (win32_port.hpp lists what they share): win32_window.cpp the
// window and its messages, win32_draw.cpp the drawing, win32_input.cpp keys
// and mouse, win32_pacing.cpp the frame pacing, win32_output.cpp standard
// output and error.
#include "platform/win32/win32_host.hpp"

#include "platform/host/host.hpp"
#include "platform/win32/running.hpp"
#include "platform/win32/win32_port.hpp"

namespace win32 {

namespace {

// How often a preview looks whether the window it draws into is still there.
constexpr DWORD PARENT_CHECK_MS = 200;

// FILETIME counts 100 ns from 1601; this many of them lie before 1970.
constexpr ULONGLONG FILETIME_1970 = 116444736000000000ULL;

}  // namespace

Port port;

bool hides_cursor() {
  return port.settings.surface == Surface::FULL_SCREEN || port.settings.surface == Surface::SCREENSAVER;
}

void configure(const Settings& settings) { port.settings = settings; }

}  // namespace win32

// ---- the host functions ----

namespace host {

using win32::port;

bool open_display() {
  // After close_display the window is still up (see above): open it again.
  if (port.window == nullptr && !win32::create_window()) return false;
  port.open = true;
  port.shown = nullptr;
  port.borders_due = true;
  port.mouse_seen = false;
  win32::start_pacing();
  return true;
}

void close_display() { port.open = false; }

void wait_frame() { win32::wait_for_frame(); }

bool present(const vga::Framebuffer& screen, const vga::Damage& damage) {
  if (port.settings.fps) frame_rate::meter_frame(port.meter, win32::ticks_now());
  port.shown = &screen;
  win32::load_colors(screen);
  bool drawn = true;  // a preview whose window went has nothing to show
  if (port.window != nullptr) {
    const HDC dc = GetDC(port.window);
    drawn = dc != nullptr;
    if (drawn) {
      const bool whole = port.borders_due;  // a new window or layout
      if (whole) win32::paint_borders(dc);
      port.borders_due = false;
      win32::draw_screen(dc, screen, damage, whole);
      ReleaseDC(port.window, dc);
    }
    GdiFlush();
  }
  if (port.pacer.vsync) port.dwm_flush();
  pacing::pacer_presented(port.pacer, win32::ticks_now());
  return drawn;
}

void poll_keys() { win32::pump_messages(); }

bool wait_keys() {
  if (!port.open || port.window == nullptr) return false;
  const bool preview = port.settings.surface == win32::Surface::PREVIEW;
  // Woken by setup's end request too, until it was seen.
  HANDLE end = win32::end_request();
  const DWORD count = end != nullptr && !port.end_asked ? 1 : 0;
  MsgWaitForMultipleObjectsEx(count, count > 0 ? &end : nullptr, preview ? win32::PARENT_CHECK_MS : INFINITE,
                              QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  win32::pump_messages();
  return true;
}

std::int32_t clock_seconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<std::int32_t>((ticks - win32::FILETIME_1970) / 10000000ULL);
}

bool write_output(const char* bytes, std::int32_t length) {
  return !port.settings.output || win32::write_text(STD_OUTPUT_HANDLE, bytes, length);
}

void end_process(std::int32_t status) {
  // Output is not buffered. The window is left up: the process's end takes
  // it down far sooner than DestroyWindow does under Wine.
  PostQuitMessage(status);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace host
