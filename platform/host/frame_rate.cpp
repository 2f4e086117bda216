#include "platform/host/frame_rate.hpp"

#include <cstdio>

namespace frame_rate {

void meter_start(Meter& meter, std::int64_t ticks_per_second, std::int64_t now) {
  meter.ticks_per_second = ticks_per_second;
  meter.since = now;
  meter.frames = -1;
  meter.text[0] = '\0';
}

void meter_frame(Meter& meter, std::int64_t now) {
  if (meter.frames < 0) {  // the first frame shown: the first count begins
    meter.frames = 0;
    meter.since = now;
    return;
  }
  ++meter.frames;
  const std::int64_t elapsed = now - meter.since;
  if (elapsed < meter.ticks_per_second) return;
  // Tenths of a frame per second, rounded to nearest.
  const std::int64_t tenths = (meter.frames * meter.ticks_per_second * 20 + elapsed) / (elapsed * 2);
  const int shown = tenths > 99999 ? 99999 : static_cast<int>(tenths);
  std::snprintf(meter.text, sizeof meter.text, "FPS: %d.%d", shown / 10, shown % 10);
  meter.since = now;
  meter.frames = 0;
}

}  // namespace frame_rate
