// Template port: the host functions over a display that is only memory, a
// 640 x 480 RGB picture. It is the smallest complete windowed port, and the
// example that docs/porting.md works through. Each present puts what changed
// of the screen, through its 16 palette registers, into the picture and, with
// --ppm, writes the whole picture to standard output. The display has no
// keyboard and no clock of its own: frames are taken as fast as they come,
// and after the frame count the port types Space, which ends the run as a key
// press ends it anywhere else, so the run is the one lumivex-record records.
//
// Targets: any host with a C++17 library. Depends on platform/host and
// platform/vga only.
#include "platform/template/template_host.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/host/host.hpp"
#include "platform/vga/colors.hpp"

namespace {

struct Display {
  template_port::Settings settings;
  bool open;
  bool key_typed;
  std::int32_t frames_shown;
  std::uint8_t rgb[vga::HEIGHT][vga::WIDTH][3];  // what the display shows
};

Display display;

// Space, once: the end of the run.
void type_the_key() {
  if (display.key_typed) return;
  display.key_typed = true;
  host_backend::key_typed(keys::console_key(keys::KeyPress{keys::Key::CHARACTER, ' ', 0}));
}

bool write_picture() {
  return std::printf("P6\n%d %d\n255\n", vga::WIDTH, vga::HEIGHT) > 0 &&
         std::fwrite(display.rgb, sizeof display.rgb, 1, stdout) == 1;
}

}  // namespace

namespace template_port {

void configure(const Settings& settings) { display.settings = settings; }

}  // namespace template_port

namespace host {

bool open_display() {
  display.open = true;
  return true;
}

void close_display() { display.open = false; }

// Memory takes a frame at once: there is nothing to wait for.
void wait_frame() {}

bool present(const vga::Framebuffer& screen, const vga::Damage& damage) {
  std::uint8_t colours[vga::COLORS][3];
  for (int i = 0; i < vga::COLORS; ++i) {
    const std::uint32_t value = screen.palette[i];
    colours[i][0] = vga::red_of(value);
    colours[i][1] = vga::green_of(value);
    colours[i][2] = vga::blue_of(value);
  }
  // Only the damaged rectangles: the rest of the picture is as last shown.
  for (int i = 0; i < damage.count; ++i) {
    const vga::Rect& r = damage.rects[i];
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
      for (std::int32_t x = r.left; x < r.right; ++x) {
        const std::uint8_t* colour = colours[screen.pixels[y * vga::WIDTH + x] & 0x0F];
        for (int c = 0; c < 3; ++c) display.rgb[y][x][c] = colour[c];
      }
    }
  }
  ++display.frames_shown;
  if (display.settings.ppm && !write_picture()) end_process(1);
  return true;
}

// The frame just shown is the last when settings.frames frames have been
// run since the first (the screen as start-up left it).
void poll_keys() {
  if (display.frames_shown > display.settings.frames) type_the_key();
}

bool wait_keys() {
  if (!display.open || display.key_typed) return false;
  type_the_key();
  return true;
}

// A present whose output failed ends the run here with the display still
// open: it is given back first. This display is memory, so that is marking it
// closed; a window is closed here, a changed screen mode restored.
void end_process(std::int32_t status) {
  if (display.open) close_display();
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("lumivex-template: cannot write standard output\n", stderr);
    if (status == 0) status = 1;
  }
  std::exit(status);
}

}  // namespace host
