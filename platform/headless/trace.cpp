/*
 * Formats traced calls as lines of text in one static buffer, which goes to the stream when the
 * next piece might not fit and again at trace_finish. The public trace functions return at once
 * without a stream; otherwise they reserve room, then append through put_char, which checks no
 * bounds. trace_start has to come first, as it sets the stream and clears the state they share.
 */
#include "platform/headless/trace.hpp"

#include <cstddef>

namespace headless {

namespace {

std::FILE* trace_stream = nullptr;
bool trace_ok = true;
char trace_buffer[1 << 16];
std::size_t trace_used = 0;

void flush_trace() {
  if (trace_stream == nullptr || trace_used == 0) return;
  // A short write is remembered in trace_ok and its bytes are dropped, so later calls carry on and
  // the failure shows in the result of trace_finish.
  if (std::fwrite(trace_buffer, 1, trace_used, trace_stream) != trace_used) trace_ok = false;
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
  // Negating as unsigned keeps the lowest value defined: -2147483648 gives 2147483648.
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
    // Room is taken per character, as the text may be longer than the buffer. An escape needs at
    // most 4 bytes, which leaves space for the closing quote.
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
          // Three octal digits every time, so that a digit after the escape is not read as part of
          // it: byte 27 followed by 5 gives \0335.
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

}  // namespace

void trace_start(std::FILE* stream) {
  trace_stream = stream;
  trace_ok = true;
  trace_used = 0;
}

bool tracing() { return trace_stream != nullptr; }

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
  // The text may have used up the bytes reserved above, so the newline asks for its own.
  reserve(1);
  put_char('\n');
}

void trace_palette(std::int32_t index, std::uint32_t value) {
  if (!tracing()) return;
  reserve(48);
  put_text("remap_palette ");
  put_number(index);
  put_char(' ');
  put_hex32(value);
  put_char('\n');
}

void trace_frame(std::int32_t n) {
  if (!tracing()) return;
  reserve(32);
  put_text("# frame ");
  put_number(n);
  put_char('\n');
}

bool trace_finish() {
  flush_trace();
  return trace_ok;
}

}  // namespace headless
