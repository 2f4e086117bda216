// The recorder's progress bar: silent for the first second and when
// disabled, then one line redrawn in place at most ten times a second.
#include "tools/record/progress.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/recorder/gif_decode.hpp"

namespace {

using recorder::Progress;
using std::chrono::milliseconds;

// Returns all output since the stream was opened, not just what is new, so a check after a later
// update sees the earlier bars too.
std::string text_of(giftest::MemoryFile& file) {
  const std::vector<std::uint8_t> bytes = file.bytes();
  return std::string(bytes.begin(), bytes.end());
}

// Times are passed in rather than read from a clock, so the test needs no waiting.
TEST(Progress, AppearsAfterASecondAndRedrawsAtMostTenTimesASecond) {
  giftest::MemoryFile file;
  Progress progress;
  const auto t0 = recorder::ProgressClock::time_point{} + std::chrono::hours(1);
  recorder::progress_start(progress, file.stream, 600, t0);
  recorder::progress_update(progress, 100, t0 + milliseconds(999));
  EXPECT_EQ(text_of(file), "") << "nothing within the first second";

  recorder::progress_update(progress, 150, t0 + milliseconds(1500));
  // 150 of 600 frames fill 7.5 of the 30 cells, rounded down to 7; 150 frames in 1.5 s make 100 a
  // second.
  EXPECT_EQ(text_of(file), "\r[#######.......................] 150/600 frames, 100 frames/s ");

  // 50 ms after the bar drawn at 1500, so it is skipped; the update at 1600 is exactly 100 ms
  // after and is drawn.
  recorder::progress_update(progress, 160, t0 + milliseconds(1550));
  EXPECT_EQ(text_of(file).find("160/600"), std::string::npos) << "redrawn within 100 ms";
  recorder::progress_update(progress, 170, t0 + milliseconds(1600));
  EXPECT_NE(text_of(file).find("\r[########......................] 170/600 frames"), std::string::npos);

  recorder::progress_finish(progress, 600, t0 + milliseconds(2000));
  const std::string text = text_of(file);
  // The last carriage return starts the final bar, which ends in a newline so that later output
  // gets a line of its own.
  EXPECT_EQ(text.substr(text.rfind('\r')), "\r[##############################] 600/600 frames, 300 frames/s \n");
}

TEST(Progress, SilentWhenDisabledOrShort) {
  Progress progress;
  const auto t0 = recorder::ProgressClock::time_point{} + std::chrono::hours(1);
  // A null stream disables the bar, even five seconds into the run.
  recorder::progress_start(progress, nullptr, 600, t0);
  recorder::progress_update(progress, 300, t0 + std::chrono::seconds(5));
  EXPECT_FALSE(progress.shown);

  giftest::MemoryFile file;
  recorder::progress_start(progress, file.stream, 600, t0);
  // All frames are done before the first second is over, so finish has no bar to complete and must
  // not write a newline either.
  recorder::progress_update(progress, 600, t0 + milliseconds(900));
  recorder::progress_finish(progress, 600, t0 + milliseconds(950));
  EXPECT_EQ(text_of(file), "") << "a run under a second shows nothing, not even its end";
}

}  // namespace
