// The clipped line rasteriser every target draws with.
//
// Pixels follow the major axis from the start: step i (0..n) sits at
// start + i along it and at round(i * m / n) along the minor axis, where n and
// m are the major and minor lengths and an exact half rounds toward the start.
// Only magnitudes decide a pixel, so mirroring a segment left-right, top-bottom
// or both mirrors its pixels exactly. Clipping only skips steps, so the part
// of a segment that lies on screen gets the same pixels however far its
// endpoints lie off it. Freestanding: 32-bit integer arithmetic, no library.
#pragma once
#include <cstdint>

#include "platform/vga/geometry.hpp"

namespace vga {

// Calls plot(x, y) for every on-screen pixel of the segment (x0, y0)-(x1, y1),
// both ends included, in order from the start.
template <typename Plot>
void raster_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Plot&& plot) {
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
  const std::int32_t major_max = (x_major ? WIDTH : HEIGHT) - 1;
  const std::int32_t minor_max = (x_major ? HEIGHT : WIDTH) - 1;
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

}  // namespace vga
