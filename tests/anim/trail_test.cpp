/*
 * Checks the drawing of mirrored lines and the trail that later erases them, by comparing recorded
 * drawing calls with expected lists. Positions are in sixteenths of a pixel. The trail test uses
 * draw_mirrored itself to build its expected calls, so it relies on the mirroring test above it
 * for their correctness.
 */
#include "anim/trail.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_platform.hpp"

namespace {

using Calls = std::vector<std::string>;

// Negative values tell floor from C++ division, which truncates: -1 / 16 is 0, but the pixel must
// be -1.
TEST(TrailTest, ToPixelIsTheFloorOfASixteenth) {
  const std::pair<std::int16_t, std::int16_t> cases[] = {
      {0, 0}, {15, 0}, {16, 1}, {-1, -1}, {-8, -1}, {-16, -1}, {-17, -2}, {9584, 599}, {7024, 439}, {-32768, -2048},
  };
  for (const auto& [sixteenths, pixel] : cases) EXPECT_EQ(anim::to_pixel(sixteenths), pixel) << sixteenths;
}

TEST(TrailTest, DrawMirroredDrawsFourMirrorImages) {
  fake::reset();
  // Mirroring happens in whole pixels, as 639 - x and 479 - y: x = -1 becomes 640 and y = 439
  // becomes 40. Coordinates off the screen are passed on unclipped.
  anim::draw_mirrored(-1, 0, 9584, 7024);
  EXPECT_EQ(fake::calls(), (Calls{
                               "move_to -1 0", "line_to 599 439",   // as it is
                               "move_to 640 0", "line_to 40 439",   // left-right
                               "move_to -1 479", "line_to 599 40",  // top-bottom
                               "move_to 640 479", "line_to 40 40",  // both ways
                           }));
}

// The calls that draw the line of a frame: the positions are made from the
// frame number so that every frame's line is different.
anim::Motion motion_of_frame(int frame) {
  anim::Motion m{};
  m.x1.position = static_cast<std::int16_t>(frame * 16);
  m.y1.position = static_cast<std::int16_t>(frame * 32 + 5);
  m.x2.position = static_cast<std::int16_t>(-frame * 16 - 3);
  m.y2.position = static_cast<std::int16_t>(7024 - frame);
  return m;
}

// Clears the recorded calls, so it has to run before the step under test, not between that step
// and its check.
Calls drawing_of(const anim::Motion& m) {
  fake::reset();
  anim::draw_mirrored(m.x1.position, m.y1.position, m.x2.position, m.y2.position);
  return fake::calls();
}

TEST(TrailTest, RingDrawsEachLineAndErasesItFortyNineFramesLater) {
  anim::Trail trail;
  anim::init_trail(trail);
  std::vector<Calls> drawn;
  for (int frame = 1; frame <= 160; ++frame) {
    const anim::Motion m = motion_of_frame(frame);
    const Calls expected_draw = drawing_of(m);
    drawn.push_back(expected_draw);
    // Runs through 1 to 15 and never gives 0, the colour used for erasing.
    const std::int16_t color = static_cast<std::int16_t>(frame % 15 + 1);
    fake::reset();
    anim::trail_step(trail, m, color);
    Calls expected{"set_color " + std::to_string(color)};
    expected.insert(expected.end(), expected_draw.begin(), expected_draw.end());
    if (frame >= 50) {
      expected.push_back("set_color 0");
      // The vector counts from 0, so frame 50 takes drawn[0], the line of frame 1. The new line is
      // drawn before the old one is erased.
      const Calls& oldest = drawn[frame - 50];  // the line of frame n - 49
      expected.insert(expected.end(), oldest.begin(), oldest.end());
    }
    ASSERT_EQ(fake::calls(), expected) << "frame " << frame;
    EXPECT_EQ(fake::draws(), 0);
  }
}

}  // namespace
