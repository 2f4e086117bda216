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

// The on-screen part of a segment, ready to step through: steps + 1 pixels
// from (major, minor) along the major axis; the minor coordinate moves by
// minor_step whenever error, growing by up a step, reaches 0, and then falls
// by down.
struct RasterWalk {
  bool x_major;
  std::int32_t major;
  std::int32_t minor;
  std::int32_t major_step;
  std::int32_t minor_step;
  std::int32_t steps;
  std::int32_t error;
  std::int32_t up;
  std::int32_t down;
};

namespace raster_detail {

template <bool X_MAJOR, typename Plot>
void walk(const RasterWalk& w, Plot& plot) {
  std::int32_t major = w.major;
  std::int32_t minor = w.minor;
  std::int32_t error = w.error;
  for (std::int32_t left = w.steps;; --left) {
    if (X_MAJOR) {
      plot(major, minor);
    } else {
      plot(minor, major);
    }
    if (left == 0) return;
    major += w.major_step;
    error += w.up;
    const bool carry = error >= 0;
    error = carry ? error - w.down : error;
    minor = carry ? minor + w.minor_step : minor;
  }
}

}  // namespace raster_detail

// Fills walk with the part of (x0, y0)-(x1, y1) that lies on screen; false
// when none does. Coordinates are 16-bit values.
inline bool clip_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, RasterWalk& walk) {
  const std::int32_t dx = x1 - x0;
  const std::int32_t dy = y1 - y0;
  const std::uint32_t adx = static_cast<std::uint32_t>(dx < 0 ? -dx : dx);
  const std::uint32_t ady = static_cast<std::uint32_t>(dy < 0 ? -dy : dy);
  const bool x_major = adx >= ady;

  // Work in (major, minor) coordinates so one walk serves both orientations.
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
  if (first > last) return false;

  walk.x_major = x_major;
  walk.major_step = major_step;
  walk.minor_step = minor_step;
  if (n == 0) {  // a single point; on screen along the major axis already
    walk.major = major0;
    walk.minor = minor0;
    walk.steps = 0;
    walk.error = walk.up = walk.down = 0;
    return minor0 >= 0 && minor0 <= minor_max;
  }

  // The minor offset at step i is round(i * m / n) with halves toward the
  // start, floor((2 i m + n - 1) / 2n); it never decreases, so the steps
  // whose minor coordinate is on screen form one range too. near_edge and far_edge are
  // the offsets at which the screen begins and ends along the minor axis.
  // Products stay below 2^32: n and m are below 2^16, near_edge and far_edge below 2^16.
  const std::int32_t near_edge = minor_step > 0 ? -minor0 : minor0 - minor_max;
  const std::int32_t far_edge = minor_step > 0 ? minor_max - minor0 : minor0;
  if (far_edge < 0 || near_edge > static_cast<std::int32_t>(m)) return false;
  if (near_edge > 0) {
    // The first i with offset(i) >= near_edge: ceil((2 n near_edge - n + 1) / 2m).
    const std::uint32_t half = n * static_cast<std::uint32_t>(near_edge) - (n - 1) / 2;
    const std::int32_t enter = static_cast<std::int32_t>((half + m - 1) / m);
    if (enter > first) first = enter;
  }
  if (m != 0 && static_cast<std::uint32_t>(far_edge) < m) {
    // The last i with offset(i) <= far_edge: floor((2 n far_edge + n) / 2m).
    const std::int32_t leave = static_cast<std::int32_t>((n * static_cast<std::uint32_t>(far_edge) + n / 2) / m);
    if (leave < last) last = leave;
  }
  if (first > last) return false;

  // Start from step first with the remainder of that division; first * m
  // fits 32 bits.
  const std::uint32_t start = static_cast<std::uint32_t>(first) * m;
  std::uint32_t offset = start / n;
  std::uint32_t rem = 2 * (start % n) + n - 1;
  if (rem >= 2 * n) {
    rem -= 2 * n;
    ++offset;
  }
  walk.major = major0 + major_step * first;
  walk.minor = minor0 + minor_step * static_cast<std::int32_t>(offset);
  walk.steps = last - first;
  // error = rem - 2n, below 0 between steps: a carry is error reaching 0.
  walk.error = static_cast<std::int32_t>(rem) - static_cast<std::int32_t>(2 * n);
  walk.up = static_cast<std::int32_t>(2 * m);
  walk.down = static_cast<std::int32_t>(2 * n);
  return true;
}

// Calls plot(x, y) for every on-screen pixel of the segment (x0, y0)-(x1, y1),
// both ends included, in order from the start. Coordinates are 16-bit values.
template <typename Plot>
void raster_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Plot&& plot) {
  RasterWalk w;
  if (!clip_line(x0, y0, x1, y1, w)) return;
  if (w.x_major) {
    raster_detail::walk<true>(w, plot);
  } else {
    raster_detail::walk<false>(w, plot);
  }
}

// The same pixels as raster_line, set to colour in a byte-per-pixel screen
// whose rows are pitch bytes apart: the walk steps a pointer instead of
// computing each pixel's address.
inline void raster_line_into(std::uint8_t* pixels, std::int32_t pitch, std::uint8_t colour, std::int32_t x0,
                             std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  RasterWalk w;
  if (!clip_line(x0, y0, x1, y1, w)) return;
  const std::int32_t major_delta = w.x_major ? w.major_step : w.major_step * pitch;
  const std::int32_t minor_delta = w.x_major ? w.minor_step * pitch : w.minor_step;
  std::uint8_t* p = pixels + (w.x_major ? w.minor * pitch + w.major : w.major * pitch + w.minor);
  std::int32_t error = w.error;
  for (std::int32_t left = w.steps;; --left) {
    *p = colour;
    if (left == 0) return;
    p += major_delta;
    error += w.up;
    if (error >= 0) {
      error -= w.down;
      p += minor_delta;
    }
  }
}

}  // namespace vga
