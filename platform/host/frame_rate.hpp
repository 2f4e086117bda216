// The frame rate that --fps shows: frames counted over about a second at a
// time, as text such as "FPS: 59.9". Times are counter ticks; nothing here
// reads a clock. Plain C++, no dependencies.
#pragma once
#include <cstdint>

namespace frame_rate {

struct Meter {
  std::int64_t ticks_per_second;
  std::int64_t since;   // when the current count began
  std::int32_t frames;  // frames shown since then; -1 before the first frame
  char text[32];        // the last reading; empty until the first second is over
};

void meter_start(Meter& meter, std::int64_t ticks_per_second, std::int64_t now);

// Counts one shown frame; once a second or more has gone by since the count
// began, the text becomes the rate over that stretch and a new count begins.
// The first frame after meter_start begins the first count: the time before
// it (opening the display) is no frame's.
void meter_frame(Meter& meter, std::int64_t now);

}  // namespace frame_rate
