// The platform contract for the windowed ports, over the host functions of
// host.hpp: the display calls draw into one in-memory VGA, which the host
// shows at the head of every frame, after waiting for the frame's turn; the
// host's key presses fill the console's type-ahead queue, which key_waiting
// and read_key look at. The drawing calls also mark what they change in a
// damage tracker, so that the host is told what changed since it last
// showed the screen; a port that does a frame again on its display may
// watch the drawing as it happens (host_backend::DrawingWatch). Depends on platform/vga and the host functions only, so
// it builds for every windowed target, WebAssembly included.
#include "platform/host/host.hpp"
#include "platform/host/key_queue.hpp"
#include "platform/platform.hpp"
#include "platform/present/damage.hpp"
#include "platform/vga/framebuffer.hpp"

namespace {

struct Backend {
  vga::Framebuffer screen;
  vga::DamageTracker tracker;
  vga::Damage damage;
  keys::KeyQueue keys;
  const host_backend::DrawingWatch* watch;  // null: none
  bool display_open;
  bool seed_fixed;
  std::uint16_t seed;
};

Backend backend;

void watched_other() {
  if (backend.watch != nullptr) backend.watch->other(backend.watch->context);
}

}  // namespace

namespace host_backend {

void key_typed(const keys::ConsoleKey& key) { keys::key_queue_push(backend.keys, key.codes, key.count); }

void fix_seed(std::uint16_t seed) {
  backend.seed_fixed = true;
  backend.seed = seed;
}

void watch_drawing(const DrawingWatch* watch) { backend.watch = watch; }

}  // namespace host_backend

namespace platform {

std::int16_t set_video_mode(std::int16_t mode) {
  if (mode == MODE_640X480X16) {
    if (!backend.display_open && !host::open_display()) return 0;
    backend.display_open = true;
    vga::fb_enter_graphics(backend.screen);
    vga::damage_mark_all(backend.tracker);
    watched_other();
    return 1;
  }
  if (mode == MODE_RESTORE) {
    vga::fb_leave_graphics(backend.screen);
    vga::damage_mark_all(backend.tracker);
    watched_other();
    if (backend.display_open) host::close_display();
    backend.display_open = false;
    return 1;
  }
  return 0;
}

std::int16_t remap_palette(std::int16_t index, std::uint32_t value) {
  const std::uint32_t before = backend.screen.palette[index & 0x0F];
  const std::int16_t loaded = vga::fb_remap_palette(backend.screen, index, value);
  if (loaded == 0 || value == before) return loaded;
  const host_backend::DrawingWatch* watch = backend.watch;
  if (watch == nullptr) {
    vga::damage_mark_recoloured(backend.tracker, backend.screen, index);
  } else {
    vga::DamageCells found{};
    vga::damage_mark_recoloured(backend.tracker, backend.screen, index, &found);
    watch->recoloured(watch->context, index, found);
  }
  return loaded;
}
void set_color(std::int16_t index) { vga::fb_set_color(backend.screen, index); }
void move_to(std::int16_t x, std::int16_t y) { vga::fb_move_to(backend.screen, x, y); }
void line_to(std::int16_t x, std::int16_t y) {
  const vga::Pen& pen = backend.screen.pen;
  if (backend.screen.graphics) {
    vga::damage_mark_line(backend.tracker, pen.x, pen.y, x, y);
    const host_backend::DrawingWatch* watch = backend.watch;
    if (watch != nullptr)
      watch->segment(watch->context, backend.screen, pen.x, pen.y, x, y, static_cast<std::uint8_t>(pen.color & 0x0F));
  }
  vga::fb_line_to(backend.screen, x, y);
}
void set_text_position(std::int16_t row, std::int16_t column) {
  vga::fb_set_text_position(backend.screen, row, column);
}
void out_text(const char* text) {
  if (backend.screen.graphics) {
    vga::damage_mark_text(backend.tracker, backend.screen.pen, text);
    watched_other();
  }
  vga::fb_out_text(backend.screen, text);
}

std::int32_t time(std::int32_t* t) {
  const std::int32_t seconds = backend.seed_fixed ? backend.seed : host::clock_seconds();
  if (t != nullptr) *t = seconds;
  return seconds;
}

// The head of a frame: the frame just drawn is shown at once, while what
// drawing it touched is still in the caches, and then the next frame's turn
// is waited for.
std::int16_t key_waiting() {
  if (backend.display_open) {
    vga::damage_collect(backend.tracker, backend.damage);
    if (!host::present(backend.screen, backend.damage)) vga::damage_mark_all(backend.tracker);
    host::wait_frame();
  }
  host::poll_keys();
  return backend.keys.count > 0 ? 1 : 0;
}

std::int16_t read_key() {
  while (backend.keys.count == 0) {
    if (!host::wait_keys()) return 0;
  }
  return keys::key_queue_pop(backend.keys);
}

std::int16_t puts(const char* text) {
  std::int32_t length = 0;
  while (text[length] != '\0') ++length;
  const bool written = host::write_output(text, length) && host::write_output("\n", 1);
  return written ? 0 : -1;
}

void exit(std::int16_t status) { host::end_process(status & 0xFF); }

}  // namespace platform
