// Web port: the host functions for a page, over the imports that its script
// (lumivex.js) provides. What changed of the screen goes into a canvas
// through an RGBA buffer: the pixels of the damaged cells that differ from
// what the canvas shows (vga::collect_changes) are made anew in the buffer
// and put in small rectangles, one at a time. Where the page has fewer
// device pixels than the screen, the screen is shrunk into the buffer
// instead, by area averaging (vga::downscale), and the canvas is made that
// size: all of it after a resize, then the pixels that show the damage.
// Where the page shows the picture at a whole factor of 2 or more, the
// changed pixels are scaled by it into a buffer of that many times the
// pixels (vga::scale_rect), so that the browser shows the canvas one of its
// pixels to one device pixel: scaling a canvas on the page costs the
// browser's compositor several times what scaling the changed pixels here
// does. Key presses come from the page's keyboard and pointer events, named
// in the console key table's terms; standard output goes into the page.
//
// Targets: wasm32 in a web page, freestanding (clang --target=wasm32,
// wasm-ld, no C library), run under Binaryen's Asyncify: wait_frame unwinds
// to the browser until its next animation frame, so the main flow's one frame
// loop runs unchanged, at 60 frames a second at most. Limits: one program per
// page, not reentrant; puts writes '\n' line ends into the page. Needs
// WebAssembly bulk memory and SIMD. Depends on platform/vga, platform/present
// and platform/host.
#include "platform/web/web_host.hpp"

#include "platform/host/host.hpp"
#include "platform/present/changes.hpp"
#include "platform/present/downscale.hpp"
#include "platform/present/scale.hpp"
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
// Copies the rectangle of the width x height RGBA picture at rgba to the
// canvas, making the canvas that size first; scale is the canvas's pixels
// per picture pixel (width / scale the picture's width).
LUMIVEX_IMPORT(show)
void js_show(const std::uint32_t* rgba, std::int32_t width, std::int32_t height, std::int32_t scale, std::int32_t left,
             std::int32_t top, std::int32_t right, std::int32_t bottom);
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

// The screen as last shown, in the canvas's RGBA: WIDTH x HEIGHT, or the
// shrunk picture's size, row after row.
std::uint32_t rgba[vga::HEIGHT * vga::WIDTH];
bool display_open;
// The picture's size the page asks for, and the size it was last shown at
// (none before the first present).
vga::Size wanted{vga::WIDTH, vga::HEIGHT};
vga::Size shown{0, 0};

// The whole factor the page asks the screen to be scaled by, and the one it
// was last shown at; at most MAX_FACTOR (a 4K screen's), beyond which the
// page scales the canvas itself.
constexpr std::int32_t MAX_FACTOR = 4;
std::int32_t wanted_factor = 1;
std::int32_t shown_factor = 0;

// The scaled screen, in memory the module grows for it the first time a
// factor needs more than it has: scaled_capacity pixels.
std::uint32_t* scaled = nullptr;
std::int32_t scaled_capacity = 0;

// Room for pixels scaled pixels; false when the module's memory cannot grow.
bool reserve_scaled(std::int32_t pixels) {
  if (pixels <= scaled_capacity) return true;
  constexpr std::int32_t PAGE_BYTES = 65536;
  const std::int32_t pages = (pixels * 4 + PAGE_BYTES - 1) / PAGE_BYTES;
  const auto first_page = __builtin_wasm_memory_grow(0, pages);
  if (first_page == static_cast<decltype(first_page)>(-1)) return false;
  scaled = reinterpret_cast<std::uint32_t*>(first_page * PAGE_BYTES);
  scaled_capacity = pages * (PAGE_BYTES / 4);
  return true;
}

// What the canvas shows, in the screen's colour indices and registers, to
// find the pixels that really changed in the damaged cells: a line crosses
// a cell in a few of its pixels.
vga::ShownScreen on_canvas;
// The boxes of changed pixels, each made anew in the buffer, and the fewer
// rectangles they are put on the canvas in.
vga::Changes changes;
vga::Changes puts;
// What a box costs beside its pixels, in canvas pixels, when it is made in
// the buffer and when it is put on the canvas. A putImageData call costs
// about as much as 64 of its pixels: in Chromium at twice the screen's
// size, a frame's changed pixels in about 220 small rectangles cost the
// whole browser less than in 24 or 57 larger ones (bench/web_browser_cpu.mjs).
constexpr std::int32_t MADE_RECT_PIXELS = 64;
constexpr std::int32_t PUT_RECT_PIXELS = 64;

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

bool present(const vga::Framebuffer& screen, const vga::Damage& damage) {
  const bool resized = wanted.width != shown.width || wanted.height != shown.height || wanted_factor != shown_factor;
  if (damage.count == 0 && !resized) return true;
  shown = wanted;
  shown_factor = wanted_factor;
  if (shown.width < vga::WIDTH || shown.height < vga::HEIGHT) {
    const vga::PixelTarget picture{rgba, shown.width, shown.width, shown.height};
    if (resized) {
      vga::downscale(screen.pixels, screen.palette, vga::PixelFormat::XBGR8888, picture);
      js_show(rgba, shown.width, shown.height, 1, 0, 0, shown.width, shown.height);
      return true;
    }
    // The shrunk pixels that show a damaged rectangle are made again; the
    // rest of the picture stands.
    for (int i = 0; i < damage.count; ++i) {
      const vga::Rect part = vga::shrunk_rect(damage.rects[i], shown);
      if (vga::rect_empty(part)) continue;
      vga::downscale_into(screen.pixels, screen.palette, vga::PixelFormat::XBGR8888, picture, part);
      js_show(rgba, shown.width, shown.height, 1, part.left, part.top, part.right, part.bottom);
    }
    return true;
  }
  std::uint32_t colours[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XBGR8888, colours);
  // Without the memory for it, the canvas is shown at the screen's size (and
  // the page scales it); this happens only at the factor's first frame, when
  // all of the buffer is redone anyway.
  if (shown_factor > 1 && !reserve_scaled(vga::WIDTH * shown_factor * vga::HEIGHT * shown_factor)) {
    shown_factor = wanted_factor = 1;
  }
  const std::int32_t f = shown_factor;
  const vga::PixelTarget target{f > 1 ? scaled : rgba, vga::WIDTH * f, vga::WIDTH * f, vga::HEIGHT * f};
  // After a resize the buffer holds another picture: all of it is redone.
  if (resized) {
    vga::shown_take_whole(on_canvas, screen);
    changes.count = 1;
    changes.rects[0] = vga::Rect{0, 0, vga::WIDTH, vga::HEIGHT};
  } else {
    vga::collect_changes(screen, damage, vga::change_waste(MADE_RECT_PIXELS, target.width), on_canvas, changes);
  }
  vga::merge_changes(changes, vga::change_waste(PUT_RECT_PIXELS, target.width), puts);
  for (int i = 0; i < changes.count; ++i) {
    vga::scale_rect(screen, colours, changes.rects[i], vga::Placement{f, 0, 0}, target);
  }
  for (int i = 0; i < puts.count; ++i) {
    const vga::Rect& r = puts.rects[i];
    js_show(target.pixels, target.width, target.height, f, r.left * f, r.top * f, r.right * f, r.bottom * f);
  }
  return true;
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

namespace web {

void show_within(std::int32_t width, std::int32_t height, std::int32_t factor) {
  wanted = vga::fit_screen(width > 0 ? width : 1, height > 0 ? height : 1);
  const bool whole = wanted.width == vga::WIDTH && wanted.height == vga::HEIGHT;
  wanted_factor = !whole || factor < 1 ? 1 : factor > MAX_FACTOR ? MAX_FACTOR : factor;
}

}  // namespace web
