#include "platform/host/frame_pacer.hpp"

namespace pacing {

namespace {

// Vsync is checked over windows of this many frames: when they come through
// more than a tenth faster than 60 a second, it is not waiting for a 60 Hz
// refresh (none to wait for, or the driver ignores it).
constexpr int CHECK_FRAMES = 30;

}  // namespace

void pacer_start(FramePacer& pacer, std::int64_t ticks_per_second, bool vsync, std::int64_t now) {
  pacer.ticks_per_second = ticks_per_second;
  pacer.vsync = vsync;
  pacer.deadline_x60 = now * FRAMES_PER_SECOND;
  pacer.window_start = now;
  pacer.window_presents = 0;
}

std::uint32_t pacer_wait_ms(FramePacer& pacer, std::int64_t now) {
  if (pacer.vsync) return 0;
  const std::int64_t now_x60 = now * FRAMES_PER_SECOND;
  // More than a frame late (a stall, a busy machine): start afresh from now
  // rather than catching up with a burst of frames.
  if (now_x60 - pacer.deadline_x60 > pacer.ticks_per_second) pacer.deadline_x60 = now_x60;
  if (now_x60 >= pacer.deadline_x60) return 0;
  const std::int64_t ms_x60 = (pacer.deadline_x60 - now_x60) * 1000;
  const std::int64_t per_ms_x60 = pacer.ticks_per_second * FRAMES_PER_SECOND;
  return static_cast<std::uint32_t>((ms_x60 + per_ms_x60 - 1) / per_ms_x60);
}

void pacer_presented(FramePacer& pacer, std::int64_t now) {
  if (!pacer.vsync) {
    pacer.deadline_x60 += pacer.ticks_per_second;
    return;
  }
  if (++pacer.window_presents < CHECK_FRAMES) return;
  const std::int64_t elapsed_x60 = (now - pacer.window_start) * FRAMES_PER_SECOND;
  if (elapsed_x60 * 10 < pacer.ticks_per_second * CHECK_FRAMES * 9) {
    pacer.vsync = false;
    pacer.deadline_x60 = now * FRAMES_PER_SECOND + pacer.ticks_per_second;
  }
  pacer.window_start = now;
  pacer.window_presents = 0;
}

}  // namespace pacing
