// The run-time services through MS-DOS's INT 21h: keyboard test and read on
// standard input (functions 0Bh and 08h, which also act on Ctrl-C and
// Ctrl-Break through DOS's default handler), the clock from the date and
// time (2Ah, 2Ch), output through handle 1 (40h) with each newline written
// as CR LF, and the end of the process (4Ch). Output is not buffered, so
// nothing needs flushing at exit.
//
// The clock and the keyboard as the contract takes them are console.cpp's,
// which the test and benchmark builds replace with scripted ones of their
// own; this file gives them the DOS calls (console.hpp).
// Depends on: real_mode.hpp, calendar.hpp.
#include "platform/dos/calendar.hpp"
#include "platform/dos/console.hpp"
#include "platform/dos/real_mode.hpp"
#include "platform/platform.hpp"

namespace {

bool write_stdout(const char* text, std::uint32_t length) {
  if (length == 0) return true;  // a write of 0 bytes would truncate a file
  dos::Regs regs;
  regs.ax = 0x4000;
  regs.bx = 1;
  regs.cx = length;
  regs.dx = dos::offset_of(text);
  const bool failed = dos::dos_call(regs);
  return !failed && (regs.ax & 0xFFFF) == length;
}

dos::DateTime read_clock() {
  dos::Regs date;
  dos::Regs clock;
  dos::Regs date_after;
  date.ax = 0x2A00;
  dos::dos_call(date);
  clock.ax = 0x2C00;
  dos::dos_call(clock);
  date_after.ax = 0x2A00;
  dos::dos_call(date_after);
  if (date_after.cx != date.cx || date_after.dx != date.dx) {  // midnight passed: read the time of the new day
    date = date_after;
    clock = dos::Regs{};
    clock.ax = 0x2C00;
    dos::dos_call(clock);
  }
  dos::DateTime t;
  t.year = static_cast<std::uint16_t>(date.cx);
  t.month = dos::high_byte(date.dx);
  t.day = dos::low_byte(date.dx);
  t.hour = dos::high_byte(clock.cx);
  t.minute = dos::low_byte(clock.cx);
  t.second = dos::high_byte(clock.dx);
  return t;
}

}  // namespace

namespace dos {

bool key_ready() {
  Regs regs;
  regs.ax = 0x0B00;
  dos_call(regs);
  return low_byte(regs.ax) != 0;
}

std::int16_t read_character() {
  Regs regs;
  regs.ax = 0x0800;
  dos_call(regs);
  return low_byte(regs.ax);
}

std::int32_t clock_seconds() { return seconds_since_1970(read_clock()); }

}  // namespace dos

namespace platform {

std::int16_t puts(const char* text) {
  bool ok = true;
  const char* run = text;
  for (const char* p = text;; ++p) {
    if (*p != '\n' && *p != '\0') continue;
    ok = write_stdout(run, static_cast<std::uint32_t>(p - run)) && ok;
    ok = write_stdout("\r\n", 2) && ok;
    if (*p == '\0') break;
    run = p + 1;
  }
  return ok ? 0 : -1;
}

void exit(std::int16_t status) {
  dos::Regs regs;
  regs.ax = 0x4C00 | (static_cast<std::uint32_t>(status) & 0xFF);
  dos::dos_call(regs);
  __builtin_unreachable();
}

}  // namespace platform
