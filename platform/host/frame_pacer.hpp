// Pacing for the windowed ports: one shown frame per 1/60 s. Where the display runs at
// 60 Hz, presenting with vsync does the waiting; otherwise, or once vsync
// turns out to let frames through faster, a deadline timer says how long to sleep before
// each present. Times are counter ticks; nothing here reads a clock, so the
// policy is tested with made-up times. Plain C++, no dependencies.
#pragma once
#include <cstdint>

namespace pacing {

constexpr std::int64_t FRAMES_PER_SECOND = 60;

struct FramePacer {
  std::int64_t ticks_per_second;
  bool vsync;                 // presents wait for the display's refresh
  std::int64_t deadline_x60;  // timer: when the next present is due, in ticks * 60
  std::int64_t window_start;  // vsync: when the first present of the current check window returned
  int window_presents;        // vsync: presents since then
};

void pacer_start(FramePacer& pacer, std::int64_t ticks_per_second, bool vsync, std::int64_t now);

// Milliseconds to sleep before the next present (0 for none).
std::uint32_t pacer_wait_ms(FramePacer& pacer, std::int64_t now);

// Called when a present has returned.
void pacer_presented(FramePacer& pacer, std::int64_t now);

}  // namespace pacing
