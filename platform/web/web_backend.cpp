// The platform contract for the browser.
//
// Targets: wasm32 in a web page, run by lumivex.js. Limits: one program per
// page, not reentrant; the keyboard test yields to the browser until its next
// animation frame (under Asyncify), so at most one frame runs per animation
// frame; puts writes '\n' line ends into the page. Needs WebAssembly bulk
// memory. Depends on platform/vga and the page's imports below.
#include "platform/web/web_backend.hpp"

#include "platform/platform.hpp"
#include "platform/vga/colors.hpp"
#include "platform/vga/screen.hpp"

using vga::screen;

// What the page's script provides (the module's "env" imports).
#define LUMIVEX_IMPORT(name) __attribute__((import_module("env"), import_name(#name)))

extern "C" {
// Gets the canvas's 2D context; 0 when the page has none.
LUMIVEX_IMPORT(open_display) std::int32_t js_open_display();
// Clears the canvas to black and stops showing the screen.
LUMIVEX_IMPORT(close_display) void js_close_display();
// Returns at the browser's next animation frame; the page shows the screen
// and takes keystrokes in between. The one import that unwinds (Asyncify).
LUMIVEX_IMPORT(wait_frame) void js_wait_frame();
// Character codes typed and not yet taken; extended keys count two (0, scan code).
LUMIVEX_IMPORT(keys_waiting) std::int32_t js_keys_waiting();
LUMIVEX_IMPORT(take_key) std::int32_t js_take_key();
// Whole seconds since 1970-01-01 00:00:00 UTC.
LUMIVEX_IMPORT(now_seconds) std::int32_t js_now_seconds();
// Appends bytes to the page's output area.
LUMIVEX_IMPORT(write_output) void js_write_output(const char* text, std::int32_t length);
// Ends the program: the page stops running it. Never returns.
LUMIVEX_IMPORT(exit_program) void js_exit_program(std::int32_t status);
}

namespace web {

namespace {

std::uint32_t rgba[vga::HEIGHT * vga::WIDTH];

}  // namespace

const std::uint32_t* screen_rgba() {
  std::uint32_t colors[vga::COLORS];
  for (std::int32_t i = 0; i < vga::COLORS; ++i) {
    const std::uint32_t value = screen.palette[i];
    colors[i] = vga::red_of(value) | static_cast<std::uint32_t>(vga::green_of(value)) << 8 |
                static_cast<std::uint32_t>(vga::blue_of(value)) << 16 | 0xFF000000u;
  }
  for (std::int32_t n = 0; n < vga::HEIGHT * vga::WIDTH; ++n) rgba[n] = colors[screen.pixels[n] & 0x0F];
  return rgba;
}

}  // namespace web

namespace platform {

namespace {

std::int32_t length_of(const char* text) {
  std::int32_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

}  // namespace

std::int16_t set_video_mode(std::int16_t mode) {
  if (mode == MODE_640X480X16) {
    if (js_open_display() == 0) return 0;
    vga::fb_enter_graphics(screen);
    return 1;
  }
  if (mode == MODE_RESTORE) {
    if (screen.graphics) js_close_display();
    vga::fb_leave_graphics(screen);
    return 1;
  }
  return 0;
}

std::int32_t time(std::int32_t* t) {
  const std::int32_t now = js_now_seconds();
  if (t != nullptr) *t = now;
  return now;
}

// The head of every frame: the browser gets control until its next
// animation frame, which both paces the loop and lets keystrokes arrive.
std::int16_t key_waiting() {
  js_wait_frame();
  return js_keys_waiting() > 0 ? 1 : 0;
}

std::int16_t read_key() {
  while (js_keys_waiting() == 0) js_wait_frame();
  return static_cast<std::int16_t>(js_take_key() & 0xFF);
}

std::int16_t puts(const char* text) {
  js_write_output(text, length_of(text));
  js_write_output("\n", 1);
  return 0;
}

void exit(std::int16_t status) {
  js_exit_program(status & 0xFF);
  __builtin_trap();
}

}  // namespace platform
