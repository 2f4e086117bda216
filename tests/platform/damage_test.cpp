// The damage tracker on its own: drawing as the windowed ports draw (mark,
// then the framebuffer call), then collecting. Every pixel whose colour
// changed lies in a reported cell and every reported cell in a reported
// rectangle, the rectangles stay on the screen and few, and they are tight: a
// frame of long mirrored diagonals is not one box over most of the screen.
#include "platform/present/damage.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/vga/colors.hpp"
#include "platform/vga/raster.hpp"

namespace {

struct Screen {
  vga::Framebuffer fb;
  vga::DamageTracker tracker;
  vga::Damage damage;
  std::uint32_t shown[vga::WIDTH * vga::HEIGHT];  // the colour of each pixel when last collected
};

class DamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = std::make_unique<Screen>();
    vga::fb_enter_graphics(s->fb);
    vga::damage_mark_all(s->tracker);
    collect();
  }

  void line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int16_t color) {
    vga::fb_set_color(s->fb, color);
    vga::fb_move_to(s->fb, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0));
    vga::damage_mark_line(s->tracker, x0, y0, x1, y1);
    vga::fb_line_to(s->fb, static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1));
  }

  void text(std::int16_t row, std::int16_t column, const char* what) {
    vga::fb_set_text_position(s->fb, row, column);
    vga::damage_mark_text(s->tracker, s->fb.pen, what);
    vga::fb_out_text(s->fb, what);
  }

  void load(std::int16_t index, std::uint32_t value) {
    const std::uint32_t before = s->fb.palette[index & 0x0F];
    if (vga::fb_remap_palette(s->fb, index, value) != 0 && value != before) {
      vga::damage_mark_recoloured(s->tracker, s->fb, index, &found);
      recoloured |= 1u << index;
    }
  }

  // Collects, checks the rectangles against what changed, and remembers the
  // screen as shown; returns the pixels the rectangles cover.
  std::int64_t collect() {
    vga::damage_collect(s->tracker, s->damage);
    const vga::Damage& d = s->damage;
    EXPECT_GE(d.count, 0);
    EXPECT_LE(d.count, vga::DAMAGE_RECTS);
    std::vector<bool> covered(vga::WIDTH * vga::HEIGHT, false);
    std::int64_t area = 0;
    for (int i = 0; i < d.count; ++i) {
      const vga::Rect& r = d.rects[i];
      EXPECT_TRUE(0 <= r.left && r.left < r.right && r.right <= vga::WIDTH && 0 <= r.top && r.top < r.bottom &&
                  r.bottom <= vga::HEIGHT)
          << "rectangle " << i << ": " << r.left << "," << r.top << " " << r.right << "," << r.bottom;
      area += static_cast<std::int64_t>(r.right - r.left) * (r.bottom - r.top);
      for (std::int32_t y = r.top; y < r.bottom; ++y) {
        for (std::int32_t x = r.left; x < r.right; ++x) covered[y * vga::WIDTH + x] = true;
      }
    }
    int outside = 0;
    int outside_cells = 0;
    for (std::int32_t p = 0; p < vga::WIDTH * vga::HEIGHT; ++p) {
      const std::uint32_t colour = s->fb.palette[s->fb.pixels[p]];
      if (colour != s->shown[p] && !covered[p]) ++outside;
      if (colour != s->shown[p] && !marked(p % vga::WIDTH, p / vga::WIDTH)) ++outside_cells;
      s->shown[p] = colour;
    }
    EXPECT_EQ(outside, 0) << "pixels changed outside the damage";
    EXPECT_EQ(outside_cells, 0) << "pixels changed outside the marked cells";
    for (std::int32_t y = 0; y < vga::HEIGHT; y += vga::DAMAGE_CELL_HEIGHT) {
      for (std::int32_t x = 0; x < vga::WIDTH; x += vga::DAMAGE_CELL_WIDTH) {
        const bool inside = covered[y * vga::WIDTH + x] &&
                            covered[(y + vga::DAMAGE_CELL_HEIGHT - 1) * vga::WIDTH + x + vga::DAMAGE_CELL_WIDTH - 1];
        EXPECT_TRUE(!marked(x, y) || inside) << "marked cell at (" << x << ", " << y << ") outside the rectangles";
      }
    }
    return area;
  }

  // The cell holding pixel (x, y) is among the collected ones.
  bool marked(std::int32_t x, std::int32_t y) const {
    const std::int32_t c = x / vga::DAMAGE_CELL_WIDTH;
    return ((s->damage.cells[y / vga::DAMAGE_CELL_HEIGHT][c / 64] >> (c % 64)) & 1) != 0;
  }

  bool covers(std::int32_t x, std::int32_t y) const {
    for (int i = 0; i < s->damage.count; ++i) {
      const vga::Rect& r = s->damage.rects[i];
      if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return true;
    }
    return false;
  }

  std::unique_ptr<Screen> s;
  vga::DamageCells found{};      // what damage_mark_recoloured found for the registers loaded
  std::uint32_t recoloured = 0;  // bit i: register i loaded with another colour
};

constexpr std::int64_t SCREEN = std::int64_t{vga::WIDTH} * vga::HEIGHT;

TEST_F(DamageTest, EnteringTheModeShowsTheWholeScreenThenNothingIsLeft) {
  ASSERT_EQ(s->damage.count, 1);  // SetUp's collect
  EXPECT_EQ(s->damage.rects[0].left, 0);
  EXPECT_EQ(s->damage.rects[0].top, 0);
  EXPECT_EQ(s->damage.rects[0].right, vga::WIDTH);
  EXPECT_EQ(s->damage.rects[0].bottom, vga::HEIGHT);
  EXPECT_EQ(collect(), 0);
  EXPECT_EQ(s->damage.count, 0);
}

TEST_F(DamageTest, LinesOfEveryDirectionAndClipAreCovered) {
  struct Case {
    std::int32_t x0, y0, x1, y1;
  };
  const Case cases[] = {{5, 7, 5, 7},
                        {0, 0, 639, 0},
                        {639, 479, 0, 479},
                        {3, 0, 3, 479},
                        {0, 0, 639, 479},
                        {639, 0, 0, 479},
                        {10, 400, 600, 20},
                        {600, 30, 17, 300},
                        {300, 5, 310, 470},
                        {-500, -300, 900, 700},
                        {-30, 240, 700, 250},
                        {320, -1000, 330, 2000},
                        {-32768, 100, 32767, 101},
                        {100, 100, 101, 479}};
  for (const Case& c : cases) {
    line(c.x0, c.y0, c.x1, c.y1, 9);
    collect();
    // Every pixel of the line, changed or not, lies in the damage.
    vga::raster_line(c.x0, c.y0, c.x1, c.y1, [&](std::int32_t x, std::int32_t y) {
      EXPECT_TRUE(covers(x, y)) << "(" << x << ", " << y << ") of " << c.x0 << "," << c.y0 << " " << c.x1 << ","
                                << c.y1;
    });
    line(c.x0, c.y0, c.x1, c.y1, 0);
    collect();
  }
}

TEST_F(DamageTest, MirroredDiagonalsGiveFewTightRectangles) {
  // Four mirror images of a long diagonal, and of another one erased: a box
  // around them all would cover the whole screen, a box around each line
  // most of it.
  for (const auto& [x0, y0, x1, y1, color] :
       {std::make_tuple(20, 10, 300, 470, 5), std::make_tuple(40, 30, 310, 400, 0)}) {
    line(x0, y0, x1, y1, color);
    line(639 - x0, y0, 639 - x1, y1, color);
    line(x0, 479 - y0, x1, 479 - y1, color);
    line(639 - x0, 479 - y0, 639 - x1, 479 - y1, color);
  }
  const std::int64_t area = collect();
  EXPECT_LE(area, SCREEN / 2);
  EXPECT_LE(s->damage.count, 40);
}

TEST_F(DamageTest, ScatteredDotsNeverNeedMoreRectanglesThanThereAre) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> x(0, vga::WIDTH - 1), y(0, vga::HEIGHT - 1);
  for (int i = 0; i < 500; ++i) {
    const std::int32_t px = x(random), py = y(random);
    line(px, py, px, py, static_cast<std::int16_t>(1 + i % 15));
  }
  collect();
  EXPECT_EQ(s->damage.count, vga::DAMAGE_RECTS);
}

TEST_F(DamageTest, TextMarksItsCellsUpToTheRowEnd) {
  text(12, 35, "Lumivex 1.0");
  collect();
  EXPECT_TRUE(covers(34 * 8, 11 * 16));
  EXPECT_TRUE(covers(45 * 8 - 1, 12 * 16 - 1));
  text(30, 78, "overflowing the row");
  EXPECT_GT(collect(), 0);
  EXPECT_TRUE(covers(639, 479));
}

TEST_F(DamageTest, RecolouringShowsThePixelsOfThatIndexOnly) {
  text(12, 35, "Lumivex 1.0");  // index 15
  line(100, 300, 200, 300, 4);
  line(100, 310, 200, 310, 6);
  collect();

  load(15, 0x00102030);  // the text's colour
  collect();
  EXPECT_TRUE(covers(34 * 8 + 1, 11 * 16 + 5));
  EXPECT_FALSE(covers(150, 300));
  EXPECT_FALSE(covers(150, 310));
  EXPECT_FALSE(marked(150, 300));

  // Dots either side of where the cells' second word begins (x 512), and in
  // the last cell of the screen.
  line(511, 40, 511, 40, 11);
  line(512, 47, 512, 47, 11);
  line(639, 479, 639, 479, 11);
  collect();
  load(11, 0x00203010);
  collect();
  EXPECT_TRUE(marked(511, 40) && marked(512, 40) && marked(639, 479));
  EXPECT_FALSE(marked(503, 40) || marked(520, 40) || marked(511, 48));

  load(4, 0x00010203);
  const std::int64_t area = collect();
  EXPECT_TRUE(covers(100, 300) && covers(200, 300));
  EXPECT_FALSE(covers(150, 310));
  EXPECT_LE(area, 112 * 8);

  // An index with no pixel on the screen, the same colour again, a load the
  // VGA refuses: nothing to show.
  load(9, 0x00030303);
  load(6, s->fb.palette[6]);
  load(16, 0x00010101);
  EXPECT_EQ(collect(), 0);
}

// The cells found for a recoloured register hold every pixel it had when
// loaded, and are among the marked cells: every cell once more registers
// changed than are searched.
TEST_F(DamageTest, TheCellsFoundForARecolouredRegisterHoldItsPixels) {
  const auto segments = [this] {
    const std::int32_t ends[][4] = {{10, 20, 300, 200}, {300, 200, 10, 20}, {-50, 7, 700, 9}, {5, 5, 5, 5}};
    for (int i = 0; i < 12; ++i) line(ends[i % 4][0] + i, ends[i % 4][1], ends[i % 4][2], ends[i % 4][3], i % 4 + 1);
  };
  struct Case {
    const char* what;
    std::function<void()> frame;
    bool every_cell;
  };
  const Case cases[] = {
      {"a register", [&] { load(2, 0x00112233); }, false},
      {"two registers",
       [&] {
         load(1, 0x00010203);
         load(3, 0x00030201);
       },
       false},
      {"one twice",
       [&] {
         load(4, 0x00010203);
         load(4, 0x00030201);
       },
       false},
      {"three registers",
       [&] {
         load(1, 0x00050505);
         load(2, 0x00020202);
         load(3, 0x00030303);
       },
       true},
  };
  for (const Case& c : cases) {
    segments();
    collect();
    std::memset(found, 0, sizeof found);
    recoloured = 0;
    std::vector<std::uint8_t> before(s->fb.pixels, s->fb.pixels + SCREEN);
    c.frame();
    collect();
    int outside = 0;
    int cells_found = 0;
    for (std::int32_t i = 0; i < SCREEN; ++i) {
      const std::int32_t cell = i % vga::WIDTH / vga::DAMAGE_CELL_WIDTH;
      const bool in_found = ((found[i / vga::WIDTH / vga::DAMAGE_CELL_HEIGHT][cell / 64] >> (cell % 64)) & 1) != 0;
      if (((recoloured >> before[i]) & 1) != 0 && !in_found) ++outside;
    }
    for (std::int32_t r = 0; r < vga::DAMAGE_CELLS_DOWN; ++r) {
      EXPECT_EQ(found[r][0] & ~s->damage.cells[r][0], 0u) << c.what << ": found but not marked";
      EXPECT_EQ(found[r][1] & ~s->damage.cells[r][1], 0u) << c.what << ": found but not marked";
      cells_found += __builtin_popcountll(found[r][0]) + __builtin_popcountll(found[r][1]);
    }
    EXPECT_EQ(outside, 0) << c.what << ": recoloured pixels outside the cells found";
    if (c.every_cell) {
      EXPECT_EQ(cells_found, vga::DAMAGE_CELLS_ACROSS * vga::DAMAGE_CELLS_DOWN) << c.what;
    } else {
      EXPECT_GT(cells_found, 0) << c.what;
      EXPECT_LT(cells_found, vga::DAMAGE_CELLS_ACROSS * vga::DAMAGE_CELLS_DOWN / 4) << c.what << ": too many";
    }
  }
}

TEST_F(DamageTest, ManyRegistersAtOnceShowTheWholeScreen) {
  line(0, 0, 639, 0, 1);
  line(0, 1, 639, 1, 2);
  line(0, 2, 639, 2, 3);
  collect();
  load(1, 0x00010101);
  load(2, 0x00020202);
  load(3, 0x00030303);
  EXPECT_EQ(collect(), SCREEN);
}

}  // namespace
