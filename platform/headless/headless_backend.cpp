#include "platform/headless/headless_backend.hpp"

#include <csetjmp>
#include <cstring>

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

// ---- trace formatting into a fixed buffer, flushed to the trace file ----

char trace_buffer[1 << 16];
std::size_t trace_used = 0;

void flush_trace() {
  if (session.script.trace == nullptr || trace_used == 0) return;
  if (std::fwrite(trace_buffer, 1, trace_used, session.script.trace) != trace_used) session.writes_ok = false;
  trace_used = 0;
}

void reserve(std::size_t bytes) {
  if (trace_used + bytes > sizeof trace_buffer) flush_trace();
}

void put_char(char c) { trace_buffer[trace_used++] = c; }

void put_text(const char* text) {
  for (; *text != '\0'; ++text) put_char(*text);
}

void put_number(std::int32_t value) {
  char digits[12];
  int count = 0;
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) put_char('-');
  while (count > 0) put_char(digits[--count]);
}

void put_hex32(std::uint32_t value) {
  put_text("0x");
  for (int shift = 28; shift >= 0; shift -= 4) put_char("0123456789abcdef"[(value >> shift) & 0xF]);
}

// A string in double quotes with C escapes.
void put_quoted(const char* text) {
  put_char('"');
  for (; *text != '\0'; ++text) {
    reserve(8);
    const unsigned char c = static_cast<unsigned char>(*text);
    switch (c) {
      case '\n': put_text("\\n"); break;
      case '\t': put_text("\\t"); break;
      case '\r': put_text("\\r"); break;
      case '"': put_text("\\\""); break;
      case '\\': put_text("\\\\"); break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          put_char('\\');
          put_char(static_cast<char>('0' + (c >> 6)));
          put_char(static_cast<char>('0' + ((c >> 3) & 7)));
          put_char(static_cast<char>('0' + (c & 7)));
        } else {
          put_char(static_cast<char>(c));
        }
    }
  }
  put_char('"');
}

bool tracing() { return session.script.trace != nullptr; }

void trace_call(const char* name, std::int32_t a) {
  if (!tracing()) return;
  reserve(48);
  put_text(name);
  put_char(' ');
  put_number(a);
  put_char('\n');
}

void trace_call(const char* name, std::int32_t a, std::int32_t b) {
  if (!tracing()) return;
  reserve(64);
  put_text(name);
  put_char(' ');
  put_number(a);
  put_char(' ');
  put_number(b);
  put_char('\n');
}

void trace_string(const char* name, const char* text) {
  if (!tracing()) return;
  reserve(32);
  put_text(name);
  put_char(' ');
  put_quoted(text);
  reserve(1);
  put_char('\n');
}

}  // namespace

int run(const Script& script, int (*program)()) {
  session.script = script;
  session.key_tests = 0;
  session.key_consumed = false;
  session.snapshot_taken = false;
  session.writes_ok = true;
  trace_used = 0;
  screen.graphics = false;
  int status = setjmp(session.exit_jump);
  if (status == 0) {
    status = program() & 0xFF;
  } else {
    status &= 0xFF;  // came through platform::exit
  }
  flush_trace();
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
  if (headless::tracing()) {
    headless::reserve(48);
    headless::put_text("remap_palette ");
    headless::put_number(index);
    headless::put_char(' ');
    headless::put_hex32(value);
    headless::put_char('\n');
  }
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
  if (!waiting && headless::tracing()) {
    headless::reserve(32);
    headless::put_text("# frame ");
    headless::put_number(frames_done + 1);
    headless::put_char('\n');
  }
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

void exit(std::int16_t status) { std::longjmp(session.exit_jump, 0x100 | (status & 0xFF)); }

}  // namespace platform
