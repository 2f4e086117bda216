// The largest frame count the recorder takes runs to its keystroke: the
// headless backend counts 2^31 - 1 frames and the key test after them
// without overflowing (UndefinedBehaviorSanitizer stops the test at a signed
// overflow in sanitised builds). Heavy, so built with optimisation.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/headless/headless_backend.hpp"
#include "platform/platform.hpp"

namespace {

struct Seen {
  std::int64_t calls = 0;
  std::int32_t last = -1;
};

void note_frame(const vga::Framebuffer&, std::int32_t frames_done, void* context) {
  Seen& seen = *static_cast<Seen*>(context);
  ++seen.calls;
  seen.last = frames_done;
}

// The frame loop's keyboard use alone, without the drawing.
int wait_for_key() {
  while (platform::key_waiting() == 0) {
  }
  platform::read_key();
  return 0;
}

TEST(HeadlessFrames, TheLargestCountRunsExactlyThatManyFrames) {
  constexpr std::int32_t MOST = std::numeric_limits<std::int32_t>::max();
  Seen seen;
  headless::Script script;
  script.frames = MOST;
  script.on_frame = note_frame;
  script.hook_context = &seen;
  EXPECT_EQ(headless::run(script, wait_for_key), 0);
  EXPECT_EQ(seen.calls, std::int64_t{MOST} + 1);  // the heads of frames 1 to MOST, and the key test after them
  EXPECT_EQ(seen.last, MOST);
  EXPECT_TRUE(headless::snapshot_taken());
}

}  // namespace
