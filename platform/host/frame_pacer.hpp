// Pacing for the windowed ports: one shown frame every delay_us microseconds
// (16666, 60 a second, unless the user asks for another pace; 0 for none).
// Where the display runs at that rate, presenting with vsync does the
// waiting; otherwise, or once vsync turns out to let frames through faster,
// a deadline timer says how long to sleep before each present. Times are
// counter ticks; nothing here reads a clock, so the policy is tested with
// made-up times. Plain C++, no dependencies.
#pragma once
#include <cstdint>

namespace pacing {

// The pause from one frame to the next, in microseconds, unless told: 60
// frames a second, as XScreenSaver's hacks count it.
constexpr std::uint32_t DEFAULT_DELAY_US = 16666;

struct FramePacer {
  std::int64_t ticks_per_second;
  std::int64_t period;           // ticks from one present to the next (0: unpaced)
  std::int64_t period_fraction;  // and millionths of a tick more
  std::int64_t fraction;         // millionths of a tick the deadline is behind its exact time
  bool vsync;                    // presents wait for the display's refresh
  std::int64_t deadline;         // timer: when the next present is due
  std::int64_t window_start;     // vsync: when the first present of the current check window returned
  int window_presents;           // vsync: presents since then
};

// vsync: presents wait for a refresh of the display, whose rate the caller
// found to be delay_us's.
void pacer_start(FramePacer& pacer, std::int64_t ticks_per_second, bool vsync, std::int64_t now,
                 std::uint32_t delay_us = DEFAULT_DELAY_US);

// Milliseconds to sleep before the next present (0 for none).
std::uint32_t pacer_wait_ms(FramePacer& pacer, std::int64_t now);

// Called when a present has returned.
void pacer_presented(FramePacer& pacer, std::int64_t now);

}  // namespace pacing
