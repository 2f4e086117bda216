// Every run the 16-bit seed can give, with the colour cycle's draws where the
// frame loop takes them: the motion stays within its bounds, so no 16-bit sum
// ever overflows, and settles into the band it is designed to sweep.
#include <gtest/gtest.h>

#include <algorithm>

#include "anim/motion.hpp"
#include "anim/palette.hpp"
#include "platform/platform.hpp"

namespace {

struct Range {
  int low = 1 << 30;
  int high = -(1 << 30);
  void add(int v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

struct AxisRanges {
  Range position;
  Range velocity;
  void add(const anim::Axis& a) {
    position.add(a.position);
    velocity.add(a.velocity);
  }
};

TEST(MotionBoundsTest, AllSeedsStayWithinTheirBounds) {
  constexpr int FRAMES = 2000;
  constexpr int SETTLED = 300;
  AxisRanges whole[4], settled[4];
  for (int seed = 0; seed < 65536; ++seed) {
    platform::srand(static_cast<std::uint16_t>(seed));
    anim::Motion m;
    anim::init_motion(m);
    anim::ColorCycle cycle;
    anim::init_cycle(cycle);
    anim::init_palette();
    for (int frame = 1; frame <= FRAMES; ++frame) {
      anim::cycle_step(cycle);
      anim::motion_step(m);
      const anim::Axis* axes[4] = {&m.x1, &m.x2, &m.y1, &m.y2};
      for (int i = 0; i < 4; ++i) {
        whole[i].add(*axes[i]);
        if (frame >= SETTLED) settled[i].add(*axes[i]);
      }
    }
  }
  const char* names[4] = {"x1", "x2", "y1", "y2"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_GE(whole[i].position.low, -2016);
    EXPECT_LE(whole[i].position.high, 18399);
    EXPECT_GE(whole[i].velocity.low, -400);
    EXPECT_LE(whole[i].velocity.high, 400);
  }
  // From frame 300 on: each bound is reached in some run and never passed.
  const int expected[4][4] = {
      {-280, 9864, -280, 280},  // x1: position low, high; velocity low, high
      {-279, 9866, -279, 281},  // x2
      {-240, 7264, -240, 240},  // y1
      {-243, 7266, -243, 241},  // y2
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(settled[i].position.low, expected[i][0]);
    EXPECT_EQ(settled[i].position.high, expected[i][1]);
    EXPECT_EQ(settled[i].velocity.low, expected[i][2]);
    EXPECT_EQ(settled[i].velocity.high, expected[i][3]);
  }
}

}  // namespace
