// The screen's pixels as runs of one index: a segment's runs are exactly the
// pixels raster_line gives it, each once; the runs of given indices are
// exactly those pixels of the marked cells; a rectangle's runs are its
// pixels. Every run is one row or one column, all of its index.
#include "platform/x11/runs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/vga/framebuffer.hpp"
#include "platform/vga/raster.hpp"

namespace {

struct Taken {
  std::vector<x11::Run> runs;
  // How many runs cover each pixel, and the index of the last one.
  std::vector<int> hits = std::vector<int>(vga::WIDTH * vga::HEIGHT, 0);
  std::vector<std::uint8_t> index = std::vector<std::uint8_t>(vga::WIDTH * vga::HEIGHT, 0);
  bool off_screen = false;
};

void take(void* context, const x11::Run& run) {
  Taken& t = *static_cast<Taken*>(context);
  t.runs.push_back(run);
  if (run.width < 1 || run.height < 1 || run.x < 0 || run.y < 0 || run.x + run.width > vga::WIDTH ||
      run.y + run.height > vga::HEIGHT) {
    t.off_screen = true;
    return;
  }
  for (std::int32_t y = run.y; y < run.y + run.height; ++y) {
    for (std::int32_t x = run.x; x < run.x + run.width; ++x) {
      ++t.hits[y * vga::WIDTH + x];
      t.index[y * vga::WIDTH + x] = run.index;
    }
  }
}

// Checks that the runs cover exactly the pixels of `wanted`, each once, in
// the index `wanted_index` gives, and that no two runs of a row touch with
// the same index (they would be one).
void expect_exactly(const Taken& t, const std::vector<bool>& wanted, const std::vector<std::uint8_t>& wanted_index,
                    const char* what) {
  EXPECT_FALSE(t.off_screen) << what << ": a run is empty or off the screen";
  int missing = 0, extra = 0, twice = 0, wrong = 0;
  for (std::int32_t i = 0; i < vga::WIDTH * vga::HEIGHT; ++i) {
    if (wanted[i] && t.hits[i] == 0) ++missing;
    if (!wanted[i] && t.hits[i] > 0) ++extra;
    if (t.hits[i] > 1) ++twice;
    if (wanted[i] && t.hits[i] > 0 && t.index[i] != wanted_index[i]) ++wrong;
  }
  EXPECT_EQ(missing, 0) << what << ": pixels left out";
  EXPECT_EQ(extra, 0) << what << ": pixels that are not its own";
  EXPECT_EQ(twice, 0) << what << ": pixels in more than one run";
  EXPECT_EQ(wrong, 0) << what << ": pixels in another index";
}

struct Case {
  std::int32_t x0, y0, x1, y1;
};
// Segments of every direction, clipped, and wholly off the screen.
const Case cases[] = {
    {5, 7, 5, 7},
    {0, 0, 0, 0},
    {639, 479, 639, 479},  // single points
    {0, 0, 639, 0},
    {639, 479, 0, 479},
    {3, 0, 3, 479},       // horizontal, vertical
    {200, 470, 200, 10},  //
    {10, 20, 300, 100},
    {300, 100, 10, 20},
    {10, 100, 300, 20},  // shallow, four ways
    {300, 20, 10, 100},  //
    {20, 10, 100, 300},
    {100, 300, 20, 10},
    {100, 10, 20, 300},  // steep, four ways
    {20, 300, 100, 10},  //
    {0, 0, 479, 479},
    {479, 0, 0, 479},
    {7, 9, 8, 10},  // diagonals
    {100, 100, 103, 101},
    {100, 100, 101, 103},
    {50, 60, 52, 61},  // halves
    {-500, -300, 900, 700},
    {-30, 240, 700, 250},
    {320, -1000, 330, 2000},  // clipped
    {-32768, 100, 32767, 101},
    {100, -32768, 101, 32767},
    {-32768, -32768, 32767, 32767},
    {32767, -32768, -32768, 32767},
    {-100, -100, -1, -50},
    {700, 10, 900, 300},
    {0, 480, 639, 480},  // wholly off the screen
    {-1, -1, -1, 479},
};

// Recorded over a screen holding no pixel of its colour.
TEST(Runs, ASegmentsRunsAreItsRasterPixelsAlongItsMajorAxis) {
  auto fb = std::make_unique<vga::Framebuffer>();
  auto replay = std::make_unique<x11::Replay>();
  for (const Case& c : cases) {
    const std::uint8_t color = static_cast<std::uint8_t>((c.x0 * 7 + c.y1 * 3) & 0x0F);
    std::memset(fb->pixels, (color + 1) & 0x0F, sizeof fb->pixels);
    x11::replay_clear(*replay);
    x11::replay_segment(*replay, *fb, c.x0, c.y0, c.x1, c.y1, color);
    ASSERT_EQ(replay->line_count, 1);
    Taken t;
    x11::line_runs(*replay, replay->lines[0], x11::RunSink{take, &t});
    std::vector<bool> wanted(vga::WIDTH * vga::HEIGHT, false);
    const std::vector<std::uint8_t> wanted_index(vga::WIDTH * vga::HEIGHT, color);
    vga::raster_line(c.x0, c.y0, c.x1, c.y1,
                     [&](std::int32_t x, std::int32_t y) { wanted[y * vga::WIDTH + x] = true; });
    const std::string what =
        std::to_string(c.x0) + "," + std::to_string(c.y0) + " " + std::to_string(c.x1) + "," + std::to_string(c.y1);
    expect_exactly(t, wanted, wanted_index, what.c_str());
    // Along the major axis, one run per row (or column) it crosses.
    const bool x_major = std::abs(c.x1 - c.x0) >= std::abs(c.y1 - c.y0);
    std::vector<int> per_line(vga::WIDTH, 0);
    for (const x11::Run& run : t.runs) {
      EXPECT_EQ(x_major ? run.height : run.width, 1) << what;
      if (!t.off_screen) ++per_line[x_major ? run.y : run.x];
    }
    for (int n : per_line) EXPECT_LE(n, 1) << what << ": a row or column in more than one run";
  }
}

// Noted by the record (replay_segment) over a screen where some of its
// pixels hold its colour already (a pattern, and a crossing segment of that
// colour), then drawn, its runs leave those out and cover the rest exactly.
TEST(Runs, PixelsTheSegmentLeftAsTheyWereAreLeftOut) {
  auto fb = std::make_unique<vga::Framebuffer>();
  auto replay = std::make_unique<x11::Replay>();
  std::int32_t total_left_alone = 0;
  for (const Case& c : cases) {
    const std::uint8_t color = static_cast<std::uint8_t>((c.x0 * 5 + c.y0 + 3) & 0x0F);
    vga::fb_enter_graphics(*fb);
    for (std::int32_t i = 0; i < vga::WIDTH * vga::HEIGHT; ++i) {
      fb->pixels[i] = (i % 7 == 0 || i % 11 == 3) ? color : static_cast<std::uint8_t>((color + 1 + i % 3) & 0x0F);
    }
    vga::raster_line_into(fb->pixels, vga::WIDTH, color, 0, 240, 639, 200);
    const std::vector<std::uint8_t> before(fb->pixels, fb->pixels + vga::WIDTH * vga::HEIGHT);
    x11::replay_clear(*replay);
    x11::replay_segment(*replay, *fb, c.x0, c.y0, c.x1, c.y1, color);
    ASSERT_EQ(replay->line_count, 1);
    vga::fb_set_color(*fb, color);
    vga::fb_move_to(*fb, static_cast<std::int16_t>(c.x0), static_cast<std::int16_t>(c.y0));
    vga::fb_line_to(*fb, static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1));
    Taken t;
    x11::line_runs(*replay, replay->lines[0], x11::RunSink{take, &t});
    std::vector<bool> wanted(vga::WIDTH * vga::HEIGHT, false);
    const std::vector<std::uint8_t> wanted_index(vga::WIDTH * vga::HEIGHT, color);
    std::int32_t left_alone = 0;
    vga::raster_line(c.x0, c.y0, c.x1, c.y1, [&](std::int32_t x, std::int32_t y) {
      const std::int32_t i = y * vga::WIDTH + x;
      wanted[i] = before[i] != color;
      left_alone += wanted[i] ? 0 : 1;
      EXPECT_EQ(fb->pixels[i], color);
    });
    const std::string what =
        std::to_string(c.x0) + "," + std::to_string(c.y0) + " " + std::to_string(c.x1) + "," + std::to_string(c.y1);
    expect_exactly(t, wanted, wanted_index, what.c_str());
    total_left_alone += left_alone;
  }
  EXPECT_GT(total_left_alone, 1000) << "the pattern is to leave pixels as they were";
}

struct Fixture {
  vga::Framebuffer fb;
  vga::Damage damage;
};

void mark(vga::Damage& damage, std::int32_t x, std::int32_t y) {
  const std::int32_t c = x / vga::DAMAGE_CELL_WIDTH;
  damage.cells[y / vga::DAMAGE_CELL_HEIGHT][c / 64] |= std::uint64_t{1} << (c % 64);
}

bool marked(const vga::Damage& damage, std::int32_t i) {
  const std::int32_t c = i % vga::WIDTH / vga::DAMAGE_CELL_WIDTH;
  return ((damage.cells[i / vga::WIDTH / vga::DAMAGE_CELL_HEIGHT][c / 64] >> (c % 64)) & 1) != 0;
}

// index_runs against the pixels it must give: those of marked cells whose
// index is in indices.
void expect_index_runs(const Fixture& f, std::uint32_t indices, const char* what) {
  Taken t;
  x11::index_runs(f.fb, f.damage.cells, indices, x11::RunSink{take, &t});
  std::vector<bool> wanted(vga::WIDTH * vga::HEIGHT, false);
  std::vector<std::uint8_t> wanted_index(vga::WIDTH * vga::HEIGHT, 0);
  for (std::int32_t i = 0; i < vga::WIDTH * vga::HEIGHT; ++i) {
    wanted_index[i] = f.fb.pixels[i] & 0x0F;
    wanted[i] = marked(f.damage, i) && ((indices >> wanted_index[i]) & 1) != 0;
  }
  expect_exactly(t, wanted, wanted_index, what);
  for (const x11::Run& run : t.runs) EXPECT_EQ(run.height, 1) << what;
  // Side by side in one index, they would be one run.
  for (std::size_t k = 1; k < t.runs.size(); ++k) {
    const x11::Run& a = t.runs[k - 1];
    const x11::Run& b = t.runs[k];
    EXPECT_FALSE(a.y == b.y && a.x + a.width == b.x && a.index == b.index)
        << what << ": runs at " << a.x << " and " << b.x << " of row " << a.y << " not joined";
  }
}

TEST(Runs, IndexRunsAreThePixelsOfThoseIndicesInTheMarkedCells) {
  auto f = std::make_unique<Fixture>();
  std::memset(f->fb.pixels, 0, sizeof f->fb.pixels);
  std::memset(&f->damage, 0, sizeof f->damage);
  auto set = [&](std::int32_t x, std::int32_t y, std::uint8_t index) { f->fb.pixels[y * vga::WIDTH + x] = index; };
  // A run of 3 across three marked cells and into an unmarked one; a run
  // of 5 either side of x 512 (where a cell row's second word begins); dots
  // in the last cell of a row and of the screen; pixels of each index in an
  // unmarked cell; 3 and 5 side by side.
  for (std::int32_t x = 4; x < 36; ++x) set(x, 10, 3);
  for (std::int32_t x = 505; x < 520; ++x) set(x, 41, 5);
  set(639, 17, 3);
  set(632, 17, 5);
  set(639, 479, 5);
  set(300, 300, 3);
  set(301, 300, 5);
  set(302, 300, 9);
  set(100, 200, 9);
  set(101, 200, 3);
  set(102, 200, 3);
  set(103, 200, 5);
  for (std::int32_t x : {4, 8, 16, 504, 512, 639, 100}) mark(f->damage, x, 10);
  mark(f->damage, 505, 41);
  mark(f->damage, 512, 41);
  mark(f->damage, 639, 17);
  mark(f->damage, 639, 479);
  mark(f->damage, 100, 200);
  // The cell of (300, 300) stays unmarked.
  expect_index_runs(*f, 1u << 3, "index 3");
  expect_index_runs(*f, 1u << 5, "index 5");
  expect_index_runs(*f, (1u << 3) | (1u << 5), "indices 3 and 5");
  expect_index_runs(*f, (1u << 3) | (1u << 5) | (1u << 9), "indices 3, 5 and 9");
  expect_index_runs(*f, 1u << 0, "index 0");
  expect_index_runs(*f, 0, "no index");
  expect_index_runs(*f, 0xFFFF, "every index");

  // A screen of every index at random, a third of its cells marked.
  std::mt19937 random(20261224);
  for (std::uint8_t& p : f->fb.pixels) p = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 16 : 7);
  std::memset(&f->damage, 0, sizeof f->damage);
  for (std::int32_t y = 0; y < vga::HEIGHT; y += vga::DAMAGE_CELL_HEIGHT) {
    for (std::int32_t x = 0; x < vga::WIDTH; x += vga::DAMAGE_CELL_WIDTH) {
      if (random() % 3 == 0) mark(f->damage, x, y);
    }
  }
  for (std::uint32_t indices : {1u << 7, (1u << 2) | (1u << 15), 0xFFFEu, 0xFFFFu})
    expect_index_runs(*f, indices, ("random screen, indices " + std::to_string(indices)).c_str());
}

TEST(Runs, RectRunsAreEveryPixelOfTheRectInItsIndex) {
  auto f = std::make_unique<Fixture>();
  std::mt19937 random(7);
  for (std::uint8_t& p : f->fb.pixels) p = static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 16 : 0);
  const vga::Rect rects[] = {{0, 0, vga::WIDTH, vga::HEIGHT},
                             {8, 8, 80, 24},
                             {5, 5, 6, 6},
                             {630, 470, 640, 480},
                             {500, 0, 520, 1},
                             {0, 100, 640, 101}};
  for (const vga::Rect& r : rects) {
    Taken t;
    x11::rect_runs(f->fb, r, x11::RunSink{take, &t});
    std::vector<bool> wanted(vga::WIDTH * vga::HEIGHT, false);
    std::vector<std::uint8_t> wanted_index(vga::WIDTH * vga::HEIGHT, 0);
    for (std::int32_t i = 0; i < vga::WIDTH * vga::HEIGHT; ++i) {
      const std::int32_t x = i % vga::WIDTH, y = i / vga::WIDTH;
      wanted[i] = r.left <= x && x < r.right && r.top <= y && y < r.bottom;
      wanted_index[i] = f->fb.pixels[i] & 0x0F;
    }
    const std::string what = "rect " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                             std::to_string(r.right) + "," + std::to_string(r.bottom);
    expect_exactly(t, wanted, wanted_index, what.c_str());
    for (const x11::Run& run : t.runs) EXPECT_EQ(run.height, 1) << what;
  }
}

}  // namespace
