// Web port: the host functions for a page, over the imports that its script
// (lumivex.js) provides. What changed of the screen goes into a canvas
// through an RGBA buffer: the changed cells are converted, then the damaged
// rectangles are put one at a time. Where the page has fewer device pixels
// than the screen, the screen is shrunk into the buffer instead, by area
// averaging (vga::downscale), and the canvas is made that size: all of it
// after a resize, then the pixels that show the damage. Where the page shows
// the picture at a whole factor of 2 or more, the damaged rectangles are
// scaled by it into a buffer of that many times the pixels (vga::scale_rect),
// so that the browser shows the canvas one of its pixels to one device pixel:
// scaling a canvas on the page costs the browser's compositor several times
// what scaling the changed pixels here does. Key
// presses come from the page's keyboard and pointer events, named in the
// console key table's terms; standard output goes into the page.
//
// Targets: wasm32 in a web page, freestanding (clang --target=wasm32,
// wasm-ld, no C library), run under Binaryen's Asyncify: wait_frame unwinds
// to the browser until its next animation frame, so the main flow's one frame
// loop runs unchanged, at 60 frames a second at most. Limits: one program per
// page, not reentrant; puts writes '\n' line ends into the page. Needs
// WebAssembly bulk memory and SIMD. Depends on platform/vga, platform/present
// and platform/host.
#include "platform/web/web_host.hpp"

#include <wasm_simd128.h>

#include "platform/host/host.hpp"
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
// The whole screen as damage, for redoing all of the buffer.
vga::Damage whole_screen;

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

// The 16 RGBA colours as four byte tables, one per channel, for a SIMD
// table lookup of 16 pixels at once.
struct ChannelTables {
  v128_t channel[4];
};

ChannelTables channel_tables(const std::uint32_t (&colours)[vga::COLORS]) {
  alignas(16) std::uint8_t bytes[4][vga::COLORS];
  for (int i = 0; i < vga::COLORS; ++i) {
    for (int c = 0; c < 4; ++c) bytes[c][i] = static_cast<std::uint8_t>(colours[i] >> (8 * c));
  }
  return ChannelTables{
      {wasm_v128_load(bytes[0]), wasm_v128_load(bytes[1]), wasm_v128_load(bytes[2]), wasm_v128_load(bytes[3])}};
}

// 16 indices to 16 RGBA pixels: each channel looked up, then interleaved.
void convert16(const ChannelTables& t, v128_t indices, std::uint32_t* target, bool all) {
  indices = wasm_v128_and(indices, wasm_i8x16_splat(0x0F));
  const v128_t r = wasm_i8x16_swizzle(t.channel[0], indices);
  const v128_t g = wasm_i8x16_swizzle(t.channel[1], indices);
  const v128_t b = wasm_i8x16_swizzle(t.channel[2], indices);
  const v128_t a = wasm_i8x16_swizzle(t.channel[3], indices);
  const v128_t rg_low = wasm_i8x16_shuffle(r, g, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const v128_t ba_low = wasm_i8x16_shuffle(b, a, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  wasm_v128_store(target, wasm_i16x8_shuffle(rg_low, ba_low, 0, 8, 1, 9, 2, 10, 3, 11));
  wasm_v128_store(target + 4, wasm_i16x8_shuffle(rg_low, ba_low, 4, 12, 5, 13, 6, 14, 7, 15));
  if (!all) return;  // the first 8 only
  const v128_t rg_high = wasm_i8x16_shuffle(r, g, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  const v128_t ba_high = wasm_i8x16_shuffle(b, a, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  wasm_v128_store(target + 8, wasm_i16x8_shuffle(rg_high, ba_high, 0, 8, 1, 9, 2, 10, 3, 11));
  wasm_v128_store(target + 12, wasm_i16x8_shuffle(rg_high, ba_high, 4, 12, 5, 13, 6, 14, 7, 15));
}

// Cells left <= c < right of cell row r into the RGBA buffer: 16 pixels at
// once, then 8, as cells are 8 wide.
void convert_run(const vga::Framebuffer& screen, const ChannelTables& tables, std::int32_t r, std::int32_t left,
                 std::int32_t right) {
  for (std::int32_t y = r * vga::DAMAGE_CELL_HEIGHT; y < (r + 1) * vga::DAMAGE_CELL_HEIGHT; ++y) {
    const std::uint8_t* source = screen.pixels + y * vga::WIDTH;
    std::uint32_t* target = rgba + y * vga::WIDTH;
    std::int32_t x = left * vga::DAMAGE_CELL_WIDTH;
    const std::int32_t end = right * vga::DAMAGE_CELL_WIDTH;
    for (; x + 16 <= end; x += 16) convert16(tables, wasm_v128_load(source + x), target + x, true);
    if (x < end) convert16(tables, wasm_v128_load64_zero(source + x), target + x, false);
  }
}

// The marked cells into the RGBA buffer, a run of neighbouring cells at a
// time. The buffer keeps what was shown, so the rectangles put from it need
// nothing else converted.
void convert_cells(const vga::Framebuffer& screen, const ChannelTables& tables, const vga::Damage& damage) {
  for (std::int32_t r = 0; r < vga::DAMAGE_CELLS_DOWN; ++r) {
    const std::uint64_t low = damage.cells[r][0];
    const std::uint64_t high = damage.cells[r][1];
    for (std::int32_t start = vga::damage_next_cell(low, high, 0, true); start < vga::DAMAGE_CELLS_ACROSS;) {
      const std::int32_t end = vga::damage_next_cell(low, high, start, false);
      convert_run(screen, tables, r, start, end);
      start = vga::damage_next_cell(low, high, end, true);
    }
  }
}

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
  // After a resize the buffer holds another picture: all of it is redone.
  if (resized) vga::damage_whole_screen(whole_screen);
  const vga::Damage& redone = resized ? whole_screen : damage;
  std::uint32_t colours[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XBGR8888, colours);
  const std::int32_t f = shown_factor;
  // Without the memory for it, the canvas is shown at the screen's size (and
  // the page scales it); this happens only at the factor's first frame, when
  // all of the buffer is redone anyway.
  if (f > 1 && !reserve_scaled(vga::WIDTH * f * vga::HEIGHT * f)) shown_factor = wanted_factor = 1;
  if (shown_factor > 1) {
    const vga::PixelTarget target{scaled, vga::WIDTH * f, vga::WIDTH * f, vga::HEIGHT * f};
    for (int i = 0; i < redone.count; ++i) {
      const vga::Rect& r = redone.rects[i];
      vga::scale_rect(screen, colours, r, vga::Placement{f, 0, 0}, target);
      js_show(scaled, target.width, target.height, f, r.left * f, r.top * f, r.right * f, r.bottom * f);
    }
    return true;
  }
  // Shown at its own size: the changed cells converted (all of them after
  // a change of factor, which counts as a resize).
  convert_cells(screen, channel_tables(colours), redone);
  for (int i = 0; i < redone.count; ++i) {
    const vga::Rect& r = redone.rects[i];
    js_show(rgba, vga::WIDTH, vga::HEIGHT, 1, r.left, r.top, r.right, r.bottom);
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
