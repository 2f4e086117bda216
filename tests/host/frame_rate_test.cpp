// The frame rate --fps shows: counted over a second or more, in tenths.
#include "platform/host/frame_rate.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::int64_t TICKS = 1000000;  // a microsecond counter

TEST(FrameRate, ReadsFramesOverEachSecondOrMore) {
  struct Case {
    int frames;
    std::int64_t over;  // ticks from the first frame of the count to its last
    const char* text;
  };
  const Case cases[] = {
      {60, TICKS, "FPS: 60.0"},          {59, TICKS - 1, ""},  // not a second yet: nothing to show
      {30, TICKS * 6 / 5, "FPS: 25.0"},  {1, TICKS * 3, "FPS: 0.3"},
      {144, TICKS + 3000, "FPS: 143.6"},  // 143.57, to nearest
  };
  for (const Case& c : cases) {
    frame_rate::Meter meter;
    frame_rate::meter_start(meter, TICKS, 0);
    for (int i = 0; i <= c.frames; ++i) frame_rate::meter_frame(meter, 5000 + c.over * i / c.frames);
    EXPECT_EQ(std::string(meter.text), c.text) << c.frames << " frames in " << c.over << " ticks";
  }
}

TEST(FrameRate, EachReadingStartsANewCount) {
  frame_rate::Meter meter;
  frame_rate::meter_start(meter, TICKS, 0);
  for (int i = 0; i <= 60; ++i) frame_rate::meter_frame(meter, TICKS * i / 60);
  ASSERT_EQ(std::string(meter.text), "FPS: 60.0");
  for (int i = 1; i <= 20; ++i) frame_rate::meter_frame(meter, TICKS + TICKS * i / 20);
  EXPECT_EQ(std::string(meter.text), "FPS: 20.0");
}

// The first frame begins the count: neither it nor the time before it (the
// display opening) is counted, however long that took.
TEST(FrameRate, TheFirstFrameBeginsTheCount) {
  frame_rate::Meter meter;
  frame_rate::meter_start(meter, TICKS, 0);
  for (int i = 0; i <= 60; ++i) frame_rate::meter_frame(meter, TICKS / 2 + TICKS * i / 60);
  EXPECT_EQ(std::string(meter.text), "FPS: 60.0");
}

}  // namespace
