#include "platform/vga/raster.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixel = std::pair<std::int32_t, std::int32_t>;
using Pixels = std::vector<Pixel>;

Pixels rasterise(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  Pixels out;
  vga::raster_line(x0, y0, x1, y1, [&](std::int32_t x, std::int32_t y) { out.emplace_back(x, y); });
  return out;
}

// The same line by its definition, with no clipping shortcuts: step i of the
// whole segment sits at start + i along the major axis and at
// round(i * m / n) along the minor one, an exact half rounded toward the
// start; the steps kept are those that fall on the screen, in order. Only
// steps whose major coordinate is on screen can be, so those are enumerated
// one by one, in 64-bit arithmetic.
Pixels reference(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  const std::int64_t dx = x1 - x0, dy = y1 - y0;
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  const std::int64_t n = x_major ? std::llabs(dx) : std::llabs(dy);
  const std::int64_t major0 = x_major ? x0 : y0;
  const std::int64_t major_step = (x_major ? dx : dy) < 0 ? -1 : 1;
  const std::int64_t major_size = x_major ? vga::WIDTH : vga::HEIGHT;
  Pixels out;
  for (std::int64_t k = 0; k < major_size; ++k) {
    const std::int64_t major = major_step > 0 ? k : major_size - 1 - k;
    const std::int64_t i = (major - major0) * major_step;
    if (i < 0 || i > n) continue;
    auto offset = [&](std::int64_t d) {
      const std::int64_t q = n == 0 ? 0 : (2 * i * std::llabs(d) + n - 1) / (2 * n);
      return d < 0 ? -q : q;
    };
    const std::int64_t x = x_major ? major : x0 + offset(dx);
    const std::int64_t y = x_major ? y0 + offset(dy) : major;
    if (x >= 0 && x < vga::WIDTH && y >= 0 && y < vga::HEIGHT) out.emplace_back(x, y);
  }
  return out;
}

std::set<Pixel> as_set(const Pixels& p) { return {p.begin(), p.end()}; }

std::set<Pixel> mirrored(const Pixels& p, bool left_right, bool top_bottom) {
  std::set<Pixel> out;
  for (auto [x, y] : p) out.emplace(left_right ? 639 - x : x, top_bottom ? 479 - y : y);
  return out;
}

TEST(RasterTest, ShortLinesOnScreen) {
  EXPECT_EQ(rasterise(5, 7, 5, 7), (Pixels{{5, 7}}));
  EXPECT_EQ(rasterise(0, 0, 3, 0), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(rasterise(2, 3, 2, 0), (Pixels{{2, 3}, {2, 2}, {2, 1}, {2, 0}}));
  EXPECT_EQ(rasterise(0, 0, 3, 3), (Pixels{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  // A half step is rounded toward the start, from either end.
  EXPECT_EQ(rasterise(0, 0, 2, 1), (Pixels{{0, 0}, {1, 0}, {2, 1}}));
  EXPECT_EQ(rasterise(2, 1, 0, 0), (Pixels{{2, 1}, {1, 1}, {0, 0}}));
}

TEST(RasterTest, OffScreenPartsAreClippedNotWrapped) {
  EXPECT_TRUE(rasterise(-10, -10, -1, 400).empty());
  EXPECT_TRUE(rasterise(640, 0, 700, 479).empty());
  EXPECT_TRUE(rasterise(-32768, -32768, 32767, -1).empty());
  EXPECT_EQ(rasterise(-3, 5, 1, 5), (Pixels{{0, 5}, {1, 5}}));
  EXPECT_EQ(rasterise(637, 479, 645, 479), (Pixels{{637, 479}, {638, 479}, {639, 479}}));
}

struct Segment {
  std::int32_t x0, y0, x1, y1;
};

std::vector<Segment> random_segments(int count, std::int32_t low, std::int32_t high, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<std::int32_t> coord(low, high);
  std::vector<Segment> out;
  for (int i = 0; i < count; ++i) out.push_back({coord(gen), coord(gen), coord(gen), coord(gen)});
  return out;
}

TEST(RasterTest, MatchesTheDefinitionHoweverFarOffScreenTheEndsAre) {
  struct Range {
    std::int32_t low, high;
    int count;
  };
  const Range ranges[] = {
      {0, 479, 20000},        // on screen
      {-40, 679, 20000},      // just past the edges
      {-1200, 1800, 20000},   // far past them
      {-32768, 32767, 3000},  // the whole 16-bit range
  };
  unsigned seed = 1;
  for (const Range& r : ranges) {
    for (const Segment& s : random_segments(r.count, r.low, r.high, seed++)) {
      ASSERT_EQ(rasterise(s.x0, s.y0, s.x1, s.y1), reference(s.x0, s.y0, s.x1, s.y1))
          << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1;
    }
  }
}

// Every pairing of positions around the corners and edges, where clipping
// decides which step comes first and last.
TEST(RasterTest, MatchesTheDefinitionAtTheEdges) {
  const std::int32_t xs[] = {-32768, -641, -3, -1, 0, 1, 2, 318, 319, 320, 637, 638, 639, 640, 641, 1279, 32767};
  const std::int32_t ys[] = {-32768, -481, -3, -1, 0, 1, 2, 238, 239, 240, 477, 478, 479, 480, 481, 959, 32767};
  for (std::int32_t x0 : xs) {
    for (std::int32_t y0 : ys) {
      for (std::int32_t x1 : xs) {
        for (std::int32_t y1 : ys) {
          ASSERT_EQ(rasterise(x0, y0, x1, y1), reference(x0, y0, x1, y1)) << x0 << "," << y0 << " " << x1 << "," << y1;
        }
      }
    }
  }
}

TEST(RasterTest, MirroredSegmentsGetMirroredPixels) {
  for (const Segment& s : random_segments(3000, -200, 850, 3)) {
    const Pixels line = rasterise(s.x0, s.y0, s.x1, s.y1);
    SCOPED_TRACE(testing::Message() << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1);
    ASSERT_EQ(as_set(rasterise(639 - s.x0, s.y0, 639 - s.x1, s.y1)), mirrored(line, true, false));
    ASSERT_EQ(as_set(rasterise(s.x0, 479 - s.y0, s.x1, 479 - s.y1)), mirrored(line, false, true));
    ASSERT_EQ(as_set(rasterise(639 - s.x0, 479 - s.y0, 639 - s.x1, 479 - s.y1)), mirrored(line, true, true));
  }
}

TEST(RasterTest, DrawingIntoBytesSetsTheSamePixels) {
  // Each segment's pixels must be set, and cleared again they must leave the
  // screen blank: an extra pixel anywhere would survive to the end.
  static std::uint8_t screen[vga::HEIGHT][vga::WIDTH];
  for (const Segment& s : random_segments(4000, -1200, 1800, 5)) {
    vga::raster_line_into(&screen[0][0], vga::WIDTH, 7, s.x0, s.y0, s.x1, s.y1);
    for (auto [x, y] : rasterise(s.x0, s.y0, s.x1, s.y1)) {
      ASSERT_EQ(screen[y][x], 7) << x << "," << y << " of " << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1;
      screen[y][x] = 0;
    }
  }
  for (int y = 0; y < vga::HEIGHT; ++y) {
    for (int x = 0; x < vga::WIDTH; ++x) ASSERT_EQ(screen[y][x], 0) << x << "," << y;
  }
}

TEST(RasterTest, LinesAreUnbrokenWithOnePixelPerMajorStep) {
  for (const Segment& s : random_segments(2000, 0, 479, 4)) {
    const Pixels line = rasterise(s.x0, s.y0, s.x1, s.y1);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.front(), Pixel(s.x0, s.y0));
    EXPECT_EQ(line.back(), Pixel(s.x1, s.y1));
    for (std::size_t i = 1; i < line.size(); ++i) {
      ASSERT_LE(std::abs(line[i].first - line[i - 1].first), 1);
      ASSERT_LE(std::abs(line[i].second - line[i - 1].second), 1);
      ASSERT_NE(line[i], line[i - 1]);
    }
  }
}

}  // namespace
