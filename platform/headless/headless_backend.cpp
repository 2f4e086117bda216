// Headless backend: the platform contract on an in-memory VGA, driven by a
// script (clock, frame count, display or none) and traced call by call
// (trace.hpp). The session logic is here: the keystroke that waits at the
// head of frame frames + 1, the snapshot taken when it is seen, the frame
// hook, and exit(), which must end the run without ending the process.
#include "platform/headless/headless_backend.hpp"

#include <csetjmp>
#include <cstring>

#include "platform/headless/trace.hpp"
#include "platform/platform.hpp"

namespace headless {

namespace {

struct Session {
  Script script;
  std::int32_t key_tests;  // calls of key_waiting so far, up to the one that sees the key
  bool key_consumed;
  bool snapshot_taken;
  bool writes_ok;
  std::jmp_buf exit_jump;
};

Session session;
vga::Framebuffer screen;
vga::Framebuffer captured;

}  // namespace

int run(const Script& script, int (*program)()) {
  session.script = script;
  session.key_tests = 0;
  session.key_consumed = false;
  session.snapshot_taken = false;
  session.writes_ok = true;
  trace_start(script.trace);
  screen.graphics = false;
  // platform::exit jumps back here with 0x100 | status: the high bit keeps
  // the value nonzero, as setjmp returns 0 only when called, so that an
  // exit with status 0 is told from the first return.
  int status = setjmp(session.exit_jump);
  if (status == 0) {
    status = program() & 0xFF;
  } else {
    status &= 0xFF;  // came through platform::exit
  }
  if (!trace_finish()) session.writes_ok = false;
  if (script.output != nullptr && std::fflush(script.output) != 0) session.writes_ok = false;
  return status;
}

const vga::Framebuffer& snapshot() { return captured; }
bool snapshot_taken() { return session.snapshot_taken; }
bool writes_ok() { return session.writes_ok; }

}  // namespace headless

// ---- the platform contract ----

namespace platform {

using headless::screen;
using headless::session;

std::int16_t set_video_mode(std::int16_t mode) {
  headless::trace_call("set_video_mode", mode);
  if (mode == MODE_640X480X16) {
    if (!session.script.has_display) return 0;
    vga::fb_enter_graphics(screen);
    return 1;
  }
  if (mode == MODE_RESTORE) {
    vga::fb_leave_graphics(screen);
    return 1;
  }
  return 0;
}

std::int16_t remap_palette(std::int16_t index, std::uint32_t value) {
  headless::trace_palette(index, value);
  return vga::fb_remap_palette(screen, index, value);
}

void set_color(std::int16_t index) {
  headless::trace_call("set_color", index);
  vga::fb_set_color(screen, index);
}

void move_to(std::int16_t x, std::int16_t y) {
  headless::trace_call("move_to", x, y);
  vga::fb_move_to(screen, x, y);
}

void line_to(std::int16_t x, std::int16_t y) {
  headless::trace_call("line_to", x, y);
  vga::fb_line_to(screen, x, y);
}

void set_text_position(std::int16_t row, std::int16_t column) {
  headless::trace_call("set_text_position", row, column);
  vga::fb_set_text_position(screen, row, column);
}

void out_text(const char* text) {
  headless::trace_string("out_text", text);
  vga::fb_out_text(screen, text);
}

std::int32_t time(std::int32_t* t) {
  if (t != nullptr) *t = session.script.clock;
  return session.script.clock;
}

std::int16_t key_waiting() {
  if (session.key_consumed) return 0;
  const std::int32_t frames_done = session.key_tests;
  if (session.script.on_frame != nullptr) session.script.on_frame(screen, frames_done, session.script.hook_context);
  const bool waiting = frames_done >= session.script.frames;
  if (!waiting) ++session.key_tests;  // stops at frames, so the largest count does not overflow
  if (waiting && !session.snapshot_taken) {
    std::memcpy(&headless::captured, &screen, sizeof screen);
    session.snapshot_taken = true;
  }
  if (!waiting) headless::trace_frame(frames_done + 1);
  return waiting ? 1 : 0;
}

std::int16_t read_key() {
  session.key_consumed = true;
  return ' ';
}

std::int16_t puts(const char* text) {
  headless::trace_string("puts", text);
  std::FILE* out = session.script.output;
  if (out == nullptr) return 0;
  if (std::fputs(text, out) < 0 || std::fputc('\n', out) == EOF) {
    session.writes_ok = false;
    return -1;
  }
  return 0;
}

// Ends the run, not the process: back to run(), which returns the status.
void exit(std::int16_t status) { std::longjmp(session.exit_jump, 0x100 | (status & 0xFF)); }

}  // namespace platform
