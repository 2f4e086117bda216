// The contract over the host functions, with a host that records what it is
// asked and types what the test says: the order of the calls at the head of
// a frame, the key queue, the fixed seed, puts, and a display that cannot
// open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/host.hpp"
#include "platform/platform.hpp"

namespace {

struct FakeHost {
  bool can_open = true;
  bool presents_fail = false;  // the output fails at every present
  std::vector<std::string> calls;
  std::vector<keys::ConsoleKey> typed_on_poll;  // typed by the next poll
  std::string output;
  int presents = 0;
  int whole_screen_presents = 0;
  std::uint8_t last_pixel = 0;
};

FakeHost fake;

}  // namespace

namespace host {

bool open_display() {
  fake.calls.push_back("open");
  return fake.can_open;
}
void close_display() { fake.calls.push_back("close"); }
void wait_frame() { fake.calls.push_back("wait"); }
bool present(const vga::Framebuffer& screen, const vga::Damage& damage) {
  fake.calls.push_back("present");
  ++fake.presents;
  fake.last_pixel = screen.pixels[0];
  // The whole screen: one rectangle of it, and every cell marked.
  bool every_cell = true;
  for (int r = 0; r < vga::DAMAGE_CELLS_DOWN; ++r) {
    for (int c = 0; c < vga::DAMAGE_CELLS_ACROSS; ++c)
      every_cell = every_cell && (damage.cells[r][c / 64] >> (c % 64) & 1);
  }
  const vga::Rect whole = {0, 0, vga::WIDTH, vga::HEIGHT};
  const vga::Rect& first = damage.rects[0];
  if (damage.count == 1 && first.left == whole.left && first.top == whole.top && first.right == whole.right &&
      first.bottom == whole.bottom && every_cell) {
    ++fake.whole_screen_presents;
  }
  return !fake.presents_fail;
}
void poll_keys() {
  fake.calls.push_back("poll");
  for (const keys::ConsoleKey& key : fake.typed_on_poll) host_backend::key_typed(key);
  fake.typed_on_poll.clear();
}
bool wait_keys() {
  fake.calls.push_back("wait_keys");
  host_backend::key_typed({2, {0, 59}});
  return true;
}
std::int32_t clock_seconds() { return 0x12345678; }
bool write_output(const char* bytes, std::int32_t length) {
  fake.output.append(bytes, static_cast<std::size_t>(length));
  return true;
}
void end_process(std::int32_t status) {
  ADD_FAILURE() << "the contract ended the process with " << status;
  std::abort();
}

}  // namespace host

namespace {

TEST(HostBackend, ShowsEachFrameInItsTurnAndQueuesKeys) {
  fake = FakeHost{};
  ASSERT_NE(platform::set_video_mode(platform::MODE_640X480X16), 0);
  platform::set_color(3);
  platform::move_to(0, 0);
  platform::line_to(0, 0);
  EXPECT_EQ(platform::key_waiting(), 0);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"open", "present", "wait", "poll"}));
  EXPECT_EQ(fake.last_pixel, 3) << "the present shows what was drawn";
  EXPECT_EQ(fake.whole_screen_presents, 1) << "the first present after entering the mode is the whole screen";

  // A keystroke typed as two codes is read whole, and stays waiting until read.
  fake.typed_on_poll = {{2, {0, 72}}};
  EXPECT_EQ(platform::key_waiting(), 1);
  EXPECT_EQ(platform::key_waiting(), 1);
  EXPECT_EQ(platform::read_key(), 0);
  EXPECT_EQ(platform::read_key(), 72);
  // With none queued, read_key waits for the host's next key.
  fake.calls.clear();
  EXPECT_EQ(platform::read_key(), 0);
  EXPECT_EQ(platform::read_key(), 59);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"wait_keys"}));

  fake.calls.clear();
  EXPECT_NE(platform::set_video_mode(platform::MODE_RESTORE), 0);
  EXPECT_EQ(platform::set_video_mode(5), 0) << "other modes are refused";
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"close"}));
}

// What a failed present should have shown is not lost: the next one is
// given the whole screen, and once the output works again only what changes.
TEST(HostBackend, ShowsTheWholeScreenAfterAFailedPresent) {
  fake = FakeHost{};
  ASSERT_NE(platform::set_video_mode(platform::MODE_640X480X16), 0);
  platform::key_waiting();
  ASSERT_EQ(fake.whole_screen_presents, 1);
  platform::move_to(10, 10);
  platform::line_to(20, 10);
  platform::key_waiting();
  EXPECT_EQ(fake.whole_screen_presents, 1) << "a line is not the whole screen";

  fake.presents_fail = true;
  platform::line_to(30, 10);
  platform::key_waiting();
  fake.presents_fail = false;
  platform::key_waiting();
  EXPECT_EQ(fake.whole_screen_presents, 2) << "the present after the failed one";
  platform::line_to(40, 10);
  platform::key_waiting();
  EXPECT_EQ(fake.whole_screen_presents, 2);
  platform::set_video_mode(platform::MODE_RESTORE);
}

TEST(HostBackend, ReportsADisplayThatCannotOpen) {
  fake = FakeHost{};
  fake.can_open = false;
  EXPECT_EQ(platform::set_video_mode(platform::MODE_640X480X16), 0);
  EXPECT_EQ(platform::key_waiting(), 0);
  EXPECT_EQ(fake.presents, 0) << "nothing is shown without a display";
  EXPECT_EQ(platform::puts("Sorry"), 0);
  EXPECT_EQ(fake.output, "Sorry\n");
}

TEST(HostBackend, ReadsTheClockOrTheFixedSeed) {
  std::int32_t stored = 0;
  EXPECT_EQ(platform::time(&stored), 0x12345678);
  EXPECT_EQ(stored, 0x12345678);
  host_backend::fix_seed(4660);
  EXPECT_EQ(platform::time(nullptr), 4660);
}

}  // namespace
