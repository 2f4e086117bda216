// The clock and keyboard of the test and benchmark builds of LUMIVEX.COM,
// linked in place of platform/dos/console.cpp. The clock reads
// LUMIVEX_DOS_SEED. Then one of:
// - LUMIVEX_DOS_FRAMES (LVXTEST.COM, tests/dos): the frame boundary reports
//   no key for that many frames without asking DOS; after them it creates
//   READY.TXT in the current directory, so that the test knows the picture is
//   complete, and waits for a real keystroke, which ends the run as in
//   LUMIVEX.COM;
// - LUMIVEX_DOS_BENCH (LVXBENCH.COM, bench/dos_cycles.sh): the run lasts as
//   many frames as the command line says (a decimal number, 0 without one),
//   the keyboard tested in each as LUMIVEX.COM tests it but its answer
//   ignored; then it ends as if a key had been pressed.
// Depends on: platform/dos/console.hpp, real_mode.hpp.
#include "platform/dos/console.hpp"
#include "platform/dos/real_mode.hpp"
#include "platform/platform.hpp"

namespace {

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
#elif defined(LUMIVEX_DOS_BENCH)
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
#else
#error "define LUMIVEX_DOS_FRAMES (the test build) or LUMIVEX_DOS_BENCH (the benchmark build)"
#endif

}  // namespace

namespace platform {

std::int32_t time(std::int32_t* t) {
  if (t != nullptr) *t = LUMIVEX_DOS_SEED;
  return LUMIVEX_DOS_SEED;
}

std::int16_t key_waiting() {
#if defined(LUMIVEX_DOS_FRAMES)
  if (key_tests < LUMIVEX_DOS_FRAMES) {
    ++key_tests;
    return 0;
  }
  if (key_tests++ == LUMIVEX_DOS_FRAMES) signal_ready();
  while (!dos::key_ready()) {
  }
  return 1;
#else
  if (bench_frames < 0) bench_frames = command_line_number();
  dos::key_ready();
  if (frames_run == bench_frames) return 1;
  ++frames_run;
  return 0;
#endif
}

std::int16_t read_key() {
#if defined(LUMIVEX_DOS_FRAMES)
  return dos::read_character();
#else
  return 0;
#endif
}

}  // namespace platform
