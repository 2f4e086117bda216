// What the Windows port's files share: its one state and the calls they make
// of each other. Internal to platform/win32: only the port's own files
// include it.
#pragma once
#include <windows.h>

#include <cstdint>

#include "platform/host/frame_pacer.hpp"
#include "platform/host/frame_rate.hpp"
#include "platform/host/host.hpp"
#include "platform/present/damage.hpp"
#include "platform/vga/framebuffer.hpp"
#include "platform/win32/win32_host.hpp"

namespace win32 {

using DwmFlushFunction = HRESULT(WINAPI*)();

struct IndexedDib {
  BITMAPINFOHEADER header;
  RGBQUAD colors[vga::COLORS];
};

// Where the picture lands in the client area.
struct Layout {
  int client_width;
  int client_height;
  int scale;  // whole factor; 0 when the picture is scaled down to fit
  int left;
  int top;
  int width;
  int height;
};

struct Port {
  Settings settings;
  HWND window;
  bool open;  // between open_display and close_display
  Layout layout;
  IndexedDib dib;                 // with them as its colour table
  const vga::Framebuffer* shown;  // the screen last presented, for WM_PAINT
  bool borders_due;               // the black around the picture is still to be painted
  bool mouse_seen;
  POINT mouse_start;  // where the mouse was first seen
  HANDLE timer;
  DwmFlushFunction dwm_flush;
  pacing::FramePacer pacer;
  frame_rate::Meter meter;
  bool typed;      // a key was typed since wait_for_frame began waiting
  bool end_asked;  // setup or the uninstaller asked it to end (running.hpp)
  bool console_tried;
  HANDLE console;
};

extern Port port;

// Whether the window shows no mouse cursor (full screen, the screensaver).
bool hides_cursor();

// ---- win32_output.cpp ----

// Writes to standard output (STD_OUTPUT_HANDLE) or error in text mode: each
// newline goes out as CR LF. True when there is nowhere to write.
bool write_text(DWORD which, const char* bytes, std::int32_t length);

// ---- win32_draw.cpp ----

// Where the picture lands in a client area width x height.
Layout layout_for(int width, int height);

// Takes the palette registers into the DIB's colour table.
void load_colors(const vga::Framebuffer& screen);

// Paints what lies around the picture black.
void paint_borders(HDC dc);

// Draws what changed of the screen since it was last drawn, within damage
// (or all of it when whole: a new window or layout): at the whole factor, or
// shrunk when the layout has none; then the frame rate over it, with fps.
void draw_screen(HDC dc, const vga::Framebuffer& screen, const vga::Damage& damage, bool whole);

// WM_PAINT: the borders and the frame last presented.
void paint(HWND window);

// ---- win32_input.cpp ----

// Types Esc: a closed window, the screensaver's end, a preview's window gone.
void type_escape();

// Takes a message of keyboard or mouse input; false leaves it to
// TranslateMessage and DispatchMessage.
bool take_input(const MSG& msg);

// ---- win32_window.cpp ----

// Registers the class and makes the window for port.settings' surface.
bool create_window();

// Handles every message waiting, without waiting.
void pump_messages();

// ---- win32_pacing.cpp ----

// The performance counter's ticks now.
std::int64_t ticks_now();

// Makes the timer and starts the pacer, with DwmFlush where it paces.
void start_pacing();

// Returns when the next frame is due, taking messages meanwhile; at once
// when one of them types a key or takes the window away.
void wait_for_frame();

}  // namespace win32
