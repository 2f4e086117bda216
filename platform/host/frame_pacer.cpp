#include "platform/host/frame_pacer.hpp"

namespace pacing {

namespace {

constexpr std::int64_t MICROSECONDS = 1000000;

// Vsync is checked over windows of this many frames: when they come through
// more than a tenth faster than asked, it is not waiting for a refresh at
// that rate (none to wait for, or the driver ignores it).
constexpr int CHECK_FRAMES = 30;

}  // namespace

void pacer_start(FramePacer& pacer, std::int64_t ticks_per_second, bool vsync, std::int64_t now,
                 std::uint32_t delay_us) {
  const std::int64_t period_millionths = ticks_per_second * delay_us;
  pacer.ticks_per_second = ticks_per_second;
  pacer.period = period_millionths / MICROSECONDS;
  pacer.period_fraction = period_millionths % MICROSECONDS;
  pacer.fraction = 0;
  pacer.vsync = vsync && delay_us > 0;
  pacer.deadline = now;
  pacer.window_start = now;
  pacer.window_presents = 0;
}

std::uint32_t pacer_wait_ms(FramePacer& pacer, std::int64_t now) {
  if (pacer.vsync || (pacer.period == 0 && pacer.period_fraction == 0)) return 0;
  // More than a frame late (a stall, a busy machine): start afresh from now
  // rather than catching up with a burst of frames.
  if (now - pacer.deadline > pacer.period) {
    pacer.deadline = now;
    pacer.fraction = 0;
  }
  if (now >= pacer.deadline) return 0;
  const std::int64_t ms_scaled = (pacer.deadline - now) * 1000;
  return static_cast<std::uint32_t>((ms_scaled + pacer.ticks_per_second - 1) / pacer.ticks_per_second);
}

void pacer_presented(FramePacer& pacer, std::int64_t now) {
  if (!pacer.vsync) {
    pacer.deadline += pacer.period;
    pacer.fraction += pacer.period_fraction;
    if (pacer.fraction >= MICROSECONDS) {
      pacer.deadline += 1;
      pacer.fraction -= MICROSECONDS;
    }
    return;
  }
  if (++pacer.window_presents < CHECK_FRAMES) return;
  if ((now - pacer.window_start) * 10 < pacer.period * CHECK_FRAMES * 9) {
    pacer.vsync = false;
    pacer.deadline = now + pacer.period;
  }
  pacer.window_start = now;
  pacer.window_presents = 0;
}

}  // namespace pacing
