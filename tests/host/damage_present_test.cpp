// The animation through host_backend, as a windowed port runs it, with the
// host functions played by the test: at every present, each pixel whose
// colour differs from the screen last presented lies in the damage passed
// along, over runs of several seeds; the first present shows the whole
// screen; and the damage covers a small part of the screen per frame. The
// changes a port sends (vga::collect_changes, as a window at twice the
// screen's size takes them) also hold every changed pixel, in a fraction of
// the damage's area.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/main_flow.hpp"
#include "platform/host/host.hpp"
#include "platform/present/changes.hpp"

namespace {

struct Presents {
  std::int32_t frames_wanted = 0;
  std::int32_t presents = 0;
  std::int64_t pixels_outside = 0;   // changed, but outside the damage
  std::int64_t covered = 0;          // pixels the rectangles cover, all presents but the first
  std::int64_t changes_outside = 0;  // changed, but outside the changes sent
  std::int64_t changes_covered = 0;  // pixels the changes cover, all presents but the first
  vga::ShownScreen changes_shown;
  vga::Changes changes;
  bool first_whole = false;
  std::vector<std::uint32_t> shown = std::vector<std::uint32_t>(vga::WIDTH * vga::HEIGHT, 0xFFFFFFFFu);
};

Presents* presents = nullptr;

}  // namespace

namespace host {

bool present(const vga::Framebuffer& screen, const vga::Damage& damage) {
  Presents& p = *presents;
  std::vector<bool> inside(vga::WIDTH * vga::HEIGHT, false);
  std::int64_t area = 0;
  for (int i = 0; i < damage.count; ++i) {
    const vga::Rect& r = damage.rects[i];
    area += static_cast<std::int64_t>(r.right - r.left) * (r.bottom - r.top);
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
      for (std::int32_t x = r.left; x < r.right; ++x) inside[y * vga::WIDTH + x] = true;
    }
  }
  // The first present is shown whole, as a port does with a new window.
  std::vector<bool> sent(vga::WIDTH * vga::HEIGHT, p.presents == 0);
  std::int64_t sent_area = 0;
  if (p.presents == 0) {
    vga::shown_take_whole(p.changes_shown, screen);
  } else {
    vga::collect_changes(screen, damage, vga::change_waste(1024, 2 * vga::WIDTH), p.changes_shown, p.changes);
  }
  for (int i = 0; p.presents > 0 && i < p.changes.count; ++i) {
    const vga::Rect& r = p.changes.rects[i];
    sent_area += static_cast<std::int64_t>(r.right - r.left) * (r.bottom - r.top);
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
      for (std::int32_t x = r.left; x < r.right; ++x) sent[y * vga::WIDTH + x] = true;
    }
  }
  for (std::int32_t i = 0; i < vga::WIDTH * vga::HEIGHT; ++i) {
    const std::uint32_t colour = screen.palette[screen.pixels[i] & 0x0F];
    if (colour != p.shown[i] && !inside[i]) ++p.pixels_outside;
    if (colour != p.shown[i] && !sent[i]) ++p.changes_outside;
    p.shown[i] = colour;
  }
  if (p.presents == 0) {
    p.first_whole = damage.count == 1 && area == std::int64_t{vga::WIDTH} * vga::HEIGHT;
  } else {
    p.covered += area;
    p.changes_covered += sent_area;
  }
  if (++p.presents > p.frames_wanted) host_backend::key_typed(keys::ConsoleKey{1, {'a', 0}});
  return true;
}

}  // namespace host

namespace {

TEST(DamagePresent, EveryChangeIsInsideTheDamageAndTheDamageIsSmall) {
  for (std::uint16_t seed : {7, 16219, 4660}) {
    auto run = std::make_unique<Presents>();
    run->frames_wanted = 700;  // the palette cycles and the trail is full
    presents = run.get();
    host_backend::fix_seed(seed);
    EXPECT_EQ(anim::main_flow(), 0);
    presents = nullptr;
    EXPECT_EQ(run->presents, 701) << "seed " << seed;
    EXPECT_TRUE(run->first_whole) << "seed " << seed;
    EXPECT_EQ(run->pixels_outside, 0) << "seed " << seed;
    const double share = double(run->covered) / double(run->presents - 1) / (vga::WIDTH * vga::HEIGHT);
    EXPECT_LT(share, 0.35) << "seed " << seed << ": a frame's damage covers " << share << " of the screen";
    EXPECT_EQ(run->changes_outside, 0) << "seed " << seed;
    const double sent = double(run->changes_covered) / double(run->covered);
    EXPECT_LT(sent, 0.6) << "seed " << seed << ": the changes cover " << sent << " of the damage";
  }
}

}  // namespace
