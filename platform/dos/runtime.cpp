// The run-time services through MS-DOS's INT 21h: keyboard test and read on
// standard input (functions 0Bh and 08h, which also act on Ctrl-C and
// Ctrl-Break through DOS's default handler), the clock from the date and
// time (2Ah, 2Ch), output through handle 1 (40h) with each newline written
// as CR LF, and the end of the process (4Ch). Output is not buffered, so
// nothing needs flushing at exit.
//
// A test build defines LUMIVEX_DOS_SEED and LUMIVEX_DOS_FRAMES: the clock then
// reads the seed, and the keyboard test reports no key for that many frames;
// after them it creates READY.TXT in the current directory, so that a test
// knows the picture is complete, and waits for a real keystroke. A benchmark
// build defines LUMIVEX_DOS_BENCH instead: it runs as many frames as its
// command line says (a decimal number, 0 without one), testing the keyboard
// in each as usual but ignoring it, then ends as if a key had been pressed.
// Depends on: real_mode.hpp, calendar.hpp.
#include "platform/dos/calendar.hpp"
#include "platform/dos/real_mode.hpp"
#include "platform/platform.hpp"

namespace {

bool key_ready() {
  dos::Regs regs;
  regs.ax = 0x0B00;
  dos::dos_call(regs);
  return dos::low_byte(regs.ax) != 0;
}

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

#if defined(LUMIVEX_DOS_FRAMES)
std::int32_t key_tests;

void signal_ready() {
  static const char NAME[] = "READY.TXT";
  dos::Regs regs;
  regs.ax = 0x3C00;
  regs.dx = dos::offset_of(NAME);
  if (dos::dos_call(regs)) return;
  regs.bx = regs.ax;
  regs.ax = 0x3E00;
  dos::dos_call(regs);
}
#endif

#if defined(LUMIVEX_DOS_BENCH)
std::int32_t bench_frames = -1;  // read from the command line at the first test
std::int32_t frames_run;

std::int32_t command_line_number() {
  const std::uint16_t psp = dos::program_segment();
  const std::uint8_t length = dos::far_read(psp, 0x80);
  std::int32_t number = 0;
  for (std::uint16_t i = 0; i < length; ++i) {
    const std::uint8_t c = dos::far_read(psp, static_cast<std::uint16_t>(0x81 + i));
    if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
  }
  return number;
}
#endif

}  // namespace

namespace platform {

std::int32_t time(std::int32_t* t) {
  std::int32_t now = dos::seconds_since_1970(read_clock());
#if defined(LUMIVEX_DOS_SEED)
  now = LUMIVEX_DOS_SEED;
#endif
  if (t != nullptr) *t = now;
  return now;
}

std::int16_t key_waiting() {
#if defined(LUMIVEX_DOS_BENCH)
  if (bench_frames < 0) bench_frames = command_line_number();
  key_ready();
  if (frames_run == bench_frames) return 1;
  ++frames_run;
  return 0;
#elif defined(LUMIVEX_DOS_FRAMES)
  if (key_tests < LUMIVEX_DOS_FRAMES) {
    ++key_tests;
    return 0;
  }
  if (key_tests++ == LUMIVEX_DOS_FRAMES) signal_ready();
  while (!key_ready()) {
  }
#endif
  return key_ready() ? 1 : 0;
}

std::int16_t read_key() {
#if defined(LUMIVEX_DOS_BENCH)
  return 0;
#else
  dos::Regs regs;
  regs.ax = 0x0800;
  dos::dos_call(regs);
  return dos::low_byte(regs.ax);
#endif
}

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
