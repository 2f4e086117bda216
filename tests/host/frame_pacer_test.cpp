// The pacing policy with made-up times: 60 presents a second unless another
// delay is asked, by sleeping when there is no working vsync, and never a
// burst after a stall.
#include "platform/host/frame_pacer.hpp"

#include <gtest/gtest.h>

namespace {

using namespace pacing;

constexpr std::int64_t TICKS = 1000000;  // microsecond ticks

// Runs frames whose work takes `work` ticks, sleeping as told; returns when
// the frames_wanted-th present returned.
std::int64_t run_frames(FramePacer& pacer, std::int64_t start, int frames_wanted, std::int64_t work,
                        std::int64_t present_cost) {
  std::int64_t now = start;
  for (int i = 0; i < frames_wanted; ++i) {
    now += work;
    now += static_cast<std::int64_t>(pacer_wait_ms(pacer, now)) * TICKS / 1000;
    now += present_cost;
    pacer_presented(pacer, now);
  }
  return now;
}

TEST(FramePacer, TimerKeepsSixtyFramesASecond) {
  FramePacer pacer;
  pacer_start(pacer, TICKS, false, 0);
  const std::int64_t end = run_frames(pacer, 0, 601, 2000, 100);
  // 600 intervals of 16666 us after the first present, give or take the
  // millisecond sleeps round up to.
  EXPECT_GE(end, 600 * 16666);
  EXPECT_LE(end, 600 * 16666 + TICKS / 500);
}

TEST(FramePacer, TimerKeepsTheDelayAsked) {
  // Delays in microseconds on counters of several rates, one that divides
  // no period evenly: the fractions of a tick add up rather than drift.
  struct Case {
    std::int64_t ticks_per_second;
    std::uint32_t delay_us;
  };
  const Case cases[] = {{TICKS, 100000}, {TICKS, 40000}, {3579545, 16666}, {1000000000, 33333}, {10000000, 1}};
  for (const Case& c : cases) {
    FramePacer pacer;
    pacer_start(pacer, c.ticks_per_second, false, 0, c.delay_us);
    std::int64_t now = 0;
    const int FRAMES = 200;
    for (int i = 0; i < FRAMES; ++i) {
      now += c.ticks_per_second / 10000;  // 0.1 ms of work
      now += static_cast<std::int64_t>(pacer_wait_ms(pacer, now)) * c.ticks_per_second / 1000;
      pacer_presented(pacer, now);
    }
    // The last present is due (FRAMES - 1) delays after the first; sleeps
    // round up to whole milliseconds, and the work may take its time too.
    const double seconds = static_cast<double>(now) / c.ticks_per_second;
    const double due = (FRAMES - 1) * c.delay_us / 1e6;
    EXPECT_GE(seconds, due) << c.ticks_per_second << " " << c.delay_us;
    EXPECT_LE(seconds, due + (c.delay_us >= 1000 ? 0.002 : FRAMES * 0.0012)) << c.ticks_per_second << " " << c.delay_us;
  }
}

TEST(FramePacer, NoDelayNeverWaits) {
  for (const bool vsync : {false, true}) {
    FramePacer pacer;
    pacer_start(pacer, TICKS, vsync, 0, 0);
    EXPECT_FALSE(pacer.vsync);
    for (std::int64_t now = 0; now < 100; ++now) {
      EXPECT_EQ(pacer_wait_ms(pacer, now), 0u);
      pacer_presented(pacer, now);
    }
  }
}

TEST(FramePacer, TimerStartsAfreshAfterAStall) {
  FramePacer pacer;
  pacer_start(pacer, TICKS, false, 0);
  std::int64_t now = run_frames(pacer, 0, 10, 1000, 0);
  now += TICKS;  // a one-second stall
  EXPECT_EQ(pacer_wait_ms(pacer, now), 0u);
  pacer_presented(pacer, now);
  // The next frame waits its full turn instead of catching up.
  EXPECT_GE(pacer_wait_ms(pacer, now + 1000), 15u);
}

TEST(FramePacer, VsyncThatBlocksNeedsNoSleep) {
  FramePacer pacer;
  pacer_start(pacer, TICKS, true, 0);
  std::int64_t now = 0;
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(pacer_wait_ms(pacer, now), 0u);
    now += TICKS / 60;  // the present waits for the refresh
    pacer_presented(pacer, now);
  }
  EXPECT_TRUE(pacer.vsync);
}

TEST(FramePacer, VsyncThatLetsFramesThroughFasterFallsBackToTheTimer) {
  // Presents that return at once, and frames of 10 ms work that vsync does
  // not hold back: either way the timer must take over.
  for (const std::int64_t work : {std::int64_t{500}, std::int64_t{10000}}) {
    FramePacer pacer;
    pacer_start(pacer, TICKS, true, 0);
    const std::int64_t start = run_frames(pacer, 0, 60, work, 100);
    EXPECT_FALSE(pacer.vsync) << work;
    const std::int64_t end = run_frames(pacer, start, 60, work, 100);
    EXPECT_GE(end - start, TICKS - TICKS / 60) << work;
    EXPECT_LE(end - start, TICKS + TICKS / 60) << work;
  }
}

}  // namespace
