// Web port: the host functions for a page, over the imports that its script
// (lumivex.js) provides. The screen goes into a canvas through an RGBA
// buffer; key presses come from the page's keyboard events, named in the
// console key table's terms; standard output goes into the page.
//
// Targets: wasm32 in a web page, freestanding (clang --target=wasm32,
// wasm-ld, no C library), run under Binaryen's Asyncify: wait_frame unwinds
// to the browser until its next animation frame, so the main flow's one frame
// loop runs unchanged, at 60 frames a second at most. Limits: one program per
// page, not reentrant; puts writes '\n' line ends into the page. Needs
// WebAssembly bulk memory. Depends on platform/vga and platform/host.
#include "platform/host/host.hpp"
#include "platform/vga/colors.hpp"

// What the page's script provides (the module's "env" imports).
#define LUMIVEX_IMPORT(name) __attribute__((import_module("env"), import_name(#name)))

extern "C" {
// Gets the canvas's 2D context; 0 when the page has none.
LUMIVEX_IMPORT(open_display) std::int32_t js_open_display();
// Clears the canvas to black and stops showing the screen.
LUMIVEX_IMPORT(close_display) void js_close_display();
// Returns at the browser's next animation frame; the page takes keystrokes
// in between. The one import that unwinds (Asyncify).
LUMIVEX_IMPORT(wait_frame) void js_wait_frame();
// Copies the rectangle of the 640 x 480 RGBA buffer at rgba to the canvas.
LUMIVEX_IMPORT(show)
void js_show(const std::uint32_t* rgba, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
// Takes the oldest key press not yet taken into press (key, character,
// modifiers, as keys::KeyPress has them); 0 when there is none.
LUMIVEX_IMPORT(take_key_press) std::int32_t js_take_key_press(std::int32_t* press);
// Whole seconds since 1970-01-01 00:00:00 UTC.
LUMIVEX_IMPORT(now_seconds) std::int32_t js_now_seconds();
// Appends bytes to the page's output area.
LUMIVEX_IMPORT(write_output) void js_write_output(const char* text, std::int32_t length);
// Ends the program: the page stops running it. Never returns.
LUMIVEX_IMPORT(exit_program) void js_exit_program(std::int32_t status);
}

namespace {

std::uint32_t rgba[vga::HEIGHT * vga::WIDTH];
bool display_open;

}  // namespace

namespace host {

bool open_display() {
  display_open = js_open_display() != 0;
  return display_open;
}

void close_display() {
  js_close_display();
  display_open = false;
}

void wait_frame() { js_wait_frame(); }

void present(const vga::Framebuffer& screen, const vga::Damage& damage) {
  std::uint32_t colors[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XBGR8888, colors);
  for (int i = 0; i < damage.count; ++i) {
    const vga::Rect& r = damage.rects[i];
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
      const std::uint8_t* source = screen.pixels + y * vga::WIDTH;
      std::uint32_t* target = rgba + y * vga::WIDTH;
      for (std::int32_t x = r.left; x < r.right; ++x) target[x] = colors[source[x] & 0x0F];
    }
    js_show(rgba, r.left, r.top, r.right, r.bottom);
  }
}

void poll_keys() {
  std::int32_t raw[3];
  while (js_take_key_press(raw) != 0) {
    if (raw[0] < 0 || raw[0] >= static_cast<std::int32_t>(keys::Key::COUNT)) continue;
    const keys::KeyPress press{static_cast<keys::Key>(raw[0]), static_cast<std::uint32_t>(raw[1]),
                               static_cast<std::uint8_t>(raw[2])};
    host_backend::key_typed(keys::console_key(press));
  }
}

bool wait_keys() {
  if (!display_open) return false;
  js_wait_frame();
  poll_keys();
  return true;
}

std::int32_t clock_seconds() { return js_now_seconds(); }

bool write_output(const char* bytes, std::int32_t length) {
  js_write_output(bytes, length);
  return true;
}

void end_process(std::int32_t status) {
  js_exit_program(status);
  __builtin_trap();
}

}  // namespace host
