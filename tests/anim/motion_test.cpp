/*
 * Feeds the motion code a scripted queue of random numbers and checks the exact positions,
 * velocities and accelerations that result. The queue is served in order, so the tests pin which
 * value takes which draw as well as the arithmetic, and the draw counts catch a draw too many or
 * too few. The fixture resets the fake before each test, since its queue and counters are shared
 * state.
 */
#include "anim/motion.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_platform.hpp"

namespace {

using anim::Axis;
using anim::LIMIT_X;

class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
};

TEST_F(MotionTest, RandomSignFollowsBitZero) {
  fake::queue_random({0, 1, 2, 32767});
  EXPECT_EQ(anim::random_sign(), -1);
  EXPECT_EQ(anim::random_sign(), 1);
  EXPECT_EQ(anim::random_sign(), -1);
  EXPECT_EQ(anim::random_sign(), 1);
}

TEST_F(MotionTest, InitMotionTakesTwentyDrawsInItsOrder) {
  // A velocity or acceleration takes a sign draw and then a size draw, so the total is 4 + 8 + 8 =
  // 20. A velocity's size is the low 6 bits: 0x0041 is 65, which leaves 1. An acceleration's size
  // is the low 2 bits plus 1, so 0 gives 1 and 6 gives 3.
  fake::queue_random({
      0x7FFF, 0x4001, 0x1234, 0x0005,  // positions x1, y1, x2, y2: low 14 bits
      1,      0x0041,                  // x1 velocity: +, 1
      0,      63,                      // x2 velocity: -, 63
      1,      0x0FF0,                  // y1 velocity: +, 48
      0,      7,                       // y2 velocity: -, 7
      1,      0,                       // x1 acceleration: +, 1
      0,      3,                       // y1 acceleration: -, 4
      1,      0x0006,                  // x2 acceleration: +, 3
      0,      0x0001,                  // y2 acceleration: -, 2
  });
  anim::Motion m;
  anim::init_motion(m);
  EXPECT_EQ(fake::draws(), 20);
  EXPECT_EQ(m.x1.position, 16383);
  EXPECT_EQ(m.y1.position, 1);
  EXPECT_EQ(m.x2.position, 0x1234);
  EXPECT_EQ(m.y2.position, 5);
  EXPECT_EQ(m.x1.velocity, 1);
  EXPECT_EQ(m.x2.velocity, -63);
  EXPECT_EQ(m.y1.velocity, 48);
  EXPECT_EQ(m.y2.velocity, -7);
  EXPECT_EQ(m.x1.acceleration, 1);
  EXPECT_EQ(m.y1.acceleration, -4);
  EXPECT_EQ(m.x2.acceleration, 3);
  EXPECT_EQ(m.y2.acceleration, -2);
}

struct KickCase {
  const char* what;
  std::int16_t acceleration;
  std::int16_t position;
  std::int16_t draw;
  bool reversed;
};

// A positive acceleration reverses above the limit whatever the draw, and from 0 to the limit when
// the draw is below 300. A negative one reverses below 0 and ignores the draw.
TEST_F(MotionTest, KickAxisFollowsTheReversalTable) {
  const KickCase cases[] = {
      {"positive, below 0, low draw", 2, -1, 0, false},
      {"positive, at 0, draw 299", 2, 0, 299, true},
      {"positive, inside, draw 300", 2, 4000, 300, false},
      {"positive, at the limit, high draw", 2, LIMIT_X, 20000, false},
      {"positive, at the limit, low draw", 2, LIMIT_X, 0, true},
      {"positive, above the limit", 2, LIMIT_X + 1, 20000, true},
      {"negative, below 0", -3, -1, 20000, true},
      {"negative, at 0, low draw", -3, 0, 0, false},
      {"negative, inside, low draw", -3, 4000, 0, false},
      {"negative, above the limit, low draw", -3, LIMIT_X + 1, 0, false},
  };
  for (const std::int16_t restart : {0, 1}) {
    for (const KickCase& c : cases) {
      fake::reset();
      // The velocity 17 differs from both restart values, so an untouched velocity can be told
      // from a restarted one.
      Axis axis{c.position, 17, c.acceleration};
      // The first draw is taken even where position alone decides; a reversal takes a second one
      // for the new size.
      fake::queue_random({c.draw});
      if (c.reversed) fake::queue_random({0x0002});  // new magnitude 3
      anim::kick_axis(axis, LIMIT_X, restart);
      SCOPED_TRACE(c.what);
      EXPECT_EQ(fake::draws(), c.reversed ? 2 : 1);
      EXPECT_EQ(axis.position, c.position);
      if (c.reversed) {
        EXPECT_EQ(axis.acceleration, c.acceleration > 0 ? -3 : 3);
        EXPECT_EQ(axis.velocity, restart);
      } else {
        EXPECT_EQ(axis.acceleration, c.acceleration);
        EXPECT_EQ(axis.velocity, 17);
      }
    }
  }
}

TEST_F(MotionTest, MotionStepMovesThenKicksXBeforeY) {
  anim::Motion m;
  m.x1 = {1000, 10, 2};
  m.y1 = {2000, -5, 1};
  m.x2 = {3000, 0, 4};
  m.y2 = {4000, 7, 3};
  // Draws of 0 and 5 are below 300 and reverse x1 and y2, which then take a second draw: 2 + 1 + 1
  // + 2 = 6.
  fake::queue_random({
      0, 3,       // x1: reversed, magnitude 4
      1000,       // x2: no change
      1000,       // y1: no change
      5, 0x0000,  // y2: reversed, magnitude 1
  });
  anim::motion_step(m);
  EXPECT_EQ(fake::draws(), 6);
  // Positions move by the previous velocity; velocities grow by the
  // acceleration; a reversal restarts the velocity at 0 (x1, y1) or 1 (x2, y2).
  EXPECT_EQ(m.x1.position, 1010);
  EXPECT_EQ(m.x1.velocity, 0);
  EXPECT_EQ(m.x1.acceleration, -4);
  EXPECT_EQ(m.x2.position, 3000);
  EXPECT_EQ(m.x2.velocity, 4);
  EXPECT_EQ(m.x2.acceleration, 4);
  EXPECT_EQ(m.y1.position, 1995);
  EXPECT_EQ(m.y1.velocity, -4);
  EXPECT_EQ(m.y1.acceleration, 1);
  EXPECT_EQ(m.y2.position, 4007);
  EXPECT_EQ(m.y2.velocity, 1);
  EXPECT_EQ(m.y2.acceleration, -1);
}

}  // namespace
