// What a port sends of a frame: the pixels that differ from what it showed
// last, in rectangles. Drawing goes as in the windowed ports (mark the
// damage, then draw); each case's rectangles are checked against the pixels
// that changed, and the shown copy against the screen.
#include "platform/present/changes.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/vga/colors.hpp"

namespace {

struct Screen {
  vga::Framebuffer fb;
  vga::DamageTracker tracker;
  vga::Damage damage;
  vga::ShownScreen shown;
  vga::Changes changes;
};

std::unique_ptr<Screen> fresh() {
  auto s = std::make_unique<Screen>();
  vga::fb_enter_graphics(s->fb);
  vga::damage_mark_all(s->tracker);
  vga::damage_collect(s->tracker, s->damage);
  vga::shown_take_whole(s->shown, s->fb);
  return s;
}

void line(Screen& s, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int16_t color) {
  vga::fb_set_color(s.fb, color);
  vga::fb_move_to(s.fb, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0));
  vga::damage_mark_line(s.tracker, x0, y0, x1, y1);
  vga::fb_line_to(s.fb, static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1));
}

void recolour(Screen& s, std::int16_t index, std::uint32_t value) {
  vga::fb_remap_palette(s.fb, index, value);
  vga::damage_mark_recoloured(s.tracker, s.fb, index);
}

// Collects with waste; every pixel whose colour changed is in a rectangle,
// and shown is the screen afterwards. Returns the rectangles' area.
std::int64_t collect(Screen& s, std::int32_t waste) {
  const vga::ShownScreen before = s.shown;
  vga::damage_collect(s.tracker, s.damage);
  vga::collect_changes(s.fb, s.damage, waste, s.shown, s.changes);
  std::vector<bool> inside(vga::WIDTH * vga::HEIGHT, false);
  std::int64_t area = 0;
  for (int i = 0; i < s.changes.count; ++i) {
    const vga::Rect& r = s.changes.rects[i];
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= vga::WIDTH && r.bottom <= vga::HEIGHT && !vga::rect_empty(r));
    area += std::int64_t{r.right - r.left} * (r.bottom - r.top);
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
      for (std::int32_t x = r.left; x < r.right; ++x) inside[y * vga::WIDTH + x] = true;
    }
  }
  std::int64_t outside = 0;
  for (std::int32_t i = 0; i < vga::WIDTH * vga::HEIGHT; ++i) {
    const std::uint8_t now = s.fb.pixels[i] & 0x0F;
    const std::uint8_t then = before.pixels[i] & 0x0F;
    if (s.fb.palette[now] != before.palette[then] && !inside[i]) ++outside;
  }
  EXPECT_EQ(outside, 0) << "changed pixels outside the rectangles";
  EXPECT_EQ(std::memcmp(s.shown.pixels, s.fb.pixels, sizeof s.shown.pixels), 0);
  EXPECT_EQ(std::memcmp(s.shown.palette, s.fb.palette, sizeof s.shown.palette), 0);
  return area;
}

TEST(Changes, ALineIsSentAsItsOwnPixels) {
  struct Case {
    std::int32_t x0, y0, x1, y1;
    std::int64_t pixels;  // the line's
  };
  // Across cells, on cell edges, one pixel: each a rectangle of exactly its
  // pixels, where the damage's cells are 8 rows high.
  const Case cases[] = {{3, 100, 600, 100, 598}, {0, 7, 639, 7, 640}, {200, 8, 200, 300, 293}, {5, 5, 5, 5, 1}};
  for (const Case& c : cases) {
    auto s = fresh();
    line(*s, c.x0, c.y0, c.x1, c.y1, 12);
    EXPECT_EQ(collect(*s, 16), c.pixels) << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1;
    EXPECT_EQ(s->changes.count, 1);
  }
}

TEST(Changes, DrawingWhatIsThereSendsNothing) {
  auto s = fresh();
  line(*s, 10, 20, 500, 400, 9);
  collect(*s, 64);
  line(*s, 10, 20, 500, 400, 9);
  line(*s, 30, 450, 600, 460, 0);  // black on black
  EXPECT_EQ(collect(*s, 64), 0);
  EXPECT_EQ(s->changes.count, 0);
}

TEST(Changes, ARecolouredRegisterSendsItsPixelsAlone) {
  auto s = fresh();
  line(*s, 100, 50, 140, 50, 5);
  line(*s, 300, 200, 300, 260, 6);
  collect(*s, 16);
  recolour(*s, 5, 0x3F0000);
  EXPECT_EQ(collect(*s, 16), 41);
  ASSERT_EQ(s->changes.count, 1);
  EXPECT_EQ(s->changes.rects[0].left, 100);
  EXPECT_EQ(s->changes.rects[0].top, 50);
}

TEST(Changes, TheWasteDecidesWhetherNeighboursShareARectangle) {
  // Two dots three cells apart on one row, and one a cell row below.
  for (const std::int32_t waste : {1, 100000}) {
    auto s = fresh();
    line(*s, 100, 100, 100, 100, 15);
    line(*s, 124, 100, 124, 100, 15);
    line(*s, 110, 109, 110, 109, 15);
    const std::int64_t area = collect(*s, waste);
    if (waste == 1) {
      EXPECT_EQ(s->changes.count, 3);
      EXPECT_EQ(area, 3);
    } else {
      EXPECT_EQ(s->changes.count, 1);
      EXPECT_EQ(area, 25 * 10);
    }
  }
}

TEST(Changes, MoreChangesThanRectanglesAreMergedNotLost) {
  auto s = fresh();
  // A dot in every other cell of every other cell row: far more boxes than
  // rectangles, none worth merging at this waste.
  for (std::int32_t y = 3; y < vga::HEIGHT; y += 2 * vga::DAMAGE_CELL_HEIGHT) {
    for (std::int32_t x = 3; x < vga::WIDTH; x += 2 * vga::DAMAGE_CELL_WIDTH) line(*s, x, y, x, y, 14);
  }
  collect(*s, 1);
  EXPECT_EQ(s->changes.count, vga::CHANGE_RECTS);
}

TEST(Changes, MergingCoversEveryRectangleInFewerAsTheWasteAllows) {
  auto s = fresh();
  line(*s, 10, 20, 600, 470, 9);
  line(*s, 630, 5, 20, 400, 12);
  collect(*s, 16);
  const vga::Changes drawn = s->changes;
  ASSERT_GT(drawn.count, 10);
  std::int32_t last_count = drawn.count + 1;
  for (const std::int32_t waste : {0, 64, 1024, 1 << 20}) {
    vga::Changes merged;
    vga::merge_changes(drawn, waste, merged);
    for (int i = 0; i < drawn.count; ++i) {
      const vga::Rect& box = drawn.rects[i];
      bool inside = false;
      for (int k = 0; k < merged.count && !inside; ++k) {
        const vga::Rect& r = merged.rects[k];
        inside = r.left <= box.left && r.top <= box.top && r.right >= box.right && r.bottom >= box.bottom;
      }
      EXPECT_TRUE(inside) << "waste " << waste << ": rectangle " << i << " not covered";
    }
    EXPECT_LE(merged.count, last_count) << "waste " << waste;
    last_count = merged.count;
  }
  EXPECT_EQ(last_count, 1);  // everything is worth one rectangle at that waste
}

TEST(Changes, TheWasteFollowsWhatADisplayPixelIs) {
  EXPECT_EQ(vga::change_waste(1024, vga::WIDTH), 1024);
  EXPECT_EQ(vga::change_waste(1024, 2 * vga::WIDTH), 256);
  EXPECT_EQ(vga::change_waste(1024, 4 * vga::WIDTH), 64);
  EXPECT_EQ(vga::change_waste(1024, vga::WIDTH / 2), 4096);
  EXPECT_EQ(vga::change_waste(1, 4 * vga::WIDTH), 1);
}

}  // namespace
