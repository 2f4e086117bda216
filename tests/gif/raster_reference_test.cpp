// The line rasteriser against the straightforward version it replaced: the
// same pixels in the same order for every segment, clipped or not, from
// random segments in several ranges and every pairing of edge positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/vga/raster.hpp"

namespace {

// The earlier rasteriser, kept as the reference: one step at a time along the
// major axis, skipping steps off the screen.
template <typename Plot>
void reference_raster_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Plot&& plot) {
  const std::int32_t dx = x1 - x0;
  const std::int32_t dy = y1 - y0;
  const std::uint32_t adx = static_cast<std::uint32_t>(dx < 0 ? -dx : dx);
  const std::uint32_t ady = static_cast<std::uint32_t>(dy < 0 ? -dy : dy);
  const bool x_major = adx >= ady;

  // Work in (major, minor) coordinates so one loop serves both orientations.
  const std::int32_t major0 = x_major ? x0 : y0;
  const std::int32_t minor0 = x_major ? y0 : x0;
  const std::int32_t major_step = (x_major ? dx : dy) < 0 ? -1 : 1;
  const std::int32_t minor_step = (x_major ? dy : dx) < 0 ? -1 : 1;
  const std::int32_t major_max = (x_major ? vga::WIDTH : vga::HEIGHT) - 1;
  const std::int32_t minor_max = (x_major ? vga::HEIGHT : vga::WIDTH) - 1;
  const std::uint32_t n = x_major ? adx : ady;
  const std::uint32_t m = x_major ? ady : adx;

  // Steps whose major coordinate is on screen.
  std::int32_t first = 0;
  std::int32_t last = static_cast<std::int32_t>(n);
  if (major_step > 0) {
    if (major0 < 0) first = -major0;
    if (major0 + last > major_max) last = major_max - major0;
  } else {
    if (major0 > major_max) first = major0 - major_max;
    if (major0 - last < 0) last = major0;
  }
  if (first > last) return;

  if (n == 0) {  // a single point; on screen along the major axis already
    if (minor0 >= 0 && minor0 <= minor_max) {
      x_major ? plot(major0, minor0) : plot(minor0, major0);
    }
    return;
  }

  // Minor offset at step i is q + (2r > n), with i * m = q * n + r; the
  // product fits 32 bits since n and m are below 2^16.
  const std::uint32_t start = static_cast<std::uint32_t>(first) * m;
  std::uint32_t q = start / n;
  std::uint32_t r = start % n;
  std::int32_t major = major0 + major_step * first;
  for (std::int32_t i = first; i <= last; ++i) {
    const std::int32_t offset = static_cast<std::int32_t>(q + (2 * r > n ? 1u : 0u));
    const std::int32_t minor = minor0 + minor_step * offset;
    if (minor >= 0 && minor <= minor_max) {
      x_major ? plot(major, minor) : plot(minor, major);
    } else if ((minor_step > 0) == (minor > minor_max)) {
      return;  // moving away from the screen: nothing further is visible
    }
    major += major_step;
    r += m;
    if (r >= n) {
      r -= n;
      ++q;
    }
  }
}

struct Pixel {
  std::int32_t x, y;
  bool operator==(const Pixel& o) const { return x == o.x && y == o.y; }
};

std::vector<Pixel> new_pixels(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  std::vector<Pixel> out;
  vga::raster_line(x0, y0, x1, y1, [&](std::int32_t x, std::int32_t y) { out.push_back({x, y}); });
  return out;
}

std::vector<Pixel> old_pixels(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  std::vector<Pixel> out;
  reference_raster_line(x0, y0, x1, y1, [&](std::int32_t x, std::int32_t y) { out.push_back({x, y}); });
  return out;
}

// Stops at the first difference so a failure names one segment.
bool same_pixels(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  const bool same = new_pixels(x0, y0, x1, y1) == old_pixels(x0, y0, x1, y1);
  EXPECT_TRUE(same) << "segment (" << x0 << ", " << y0 << ") - (" << x1 << ", " << y1 << ")";
  return same;
}

TEST(RasterReference, RandomSegmentsInEveryRange) {
  struct Range {
    int low_x, high_x, low_y, high_y, count;
  };
  const Range ranges[] = {
      {0, 639, 0, 479, 200000},              // on screen
      {-40, 679, -40, 519, 200000},          // just past the edges
      {-700, 1400, -600, 1100, 100000},      // far past them
      {-32768, 32767, -32768, 32767, 3000},  // the whole 16-bit range
  };
  std::mt19937 random(1);
  for (const Range& r : ranges) {
    std::uniform_int_distribution<int> x(r.low_x, r.high_x);
    std::uniform_int_distribution<int> y(r.low_y, r.high_y);
    for (int i = 0; i < r.count; ++i) {
      const int x0 = x(random), y0 = y(random), x1 = x(random), y1 = y(random);
      if (!same_pixels(x0, y0, x1, y1)) return;
    }
  }
}

// Short segments around the corners and edges, where clipping decides.
TEST(RasterReference, SegmentsNearTheEdges) {
  const int xs[] = {-32768, -641, -3, -1, 0, 1, 2, 318, 319, 320, 637, 638, 639, 640, 641, 1279, 32767};
  const int ys[] = {-32768, -481, -3, -1, 0, 1, 2, 238, 239, 240, 477, 478, 479, 480, 481, 959, 32767};
  for (int x0 : xs) {
    for (int y0 : ys) {
      for (int x1 : xs) {
        for (int y1 : ys) {
          if (!same_pixels(x0, y0, x1, y1)) return;
        }
      }
    }
  }
}

}  // namespace
