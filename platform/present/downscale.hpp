// The whole 640 x 480 screen shrunk into a smaller area, for windows too small
// to show it at full size (a screen saver's preview). Each shown pixel is the
// average colour of the screen pixels it covers, weighted by how much of each
// it covers, so one-pixel lines stay visible instead of falling between
// samples. Freestanding: <cstdint> only, no heap.
#pragma once
#include <cstdint>

#include "platform/present/damage.hpp"
#include "platform/present/pixel_target.hpp"
#include "platform/vga/colors.hpp"
#include "platform/vga/geometry.hpp"

namespace vga {

struct Size {
  std::int32_t width;
  std::int32_t height;
};

// The screen pixels one shown pixel covers along an axis of `source` screen
// pixels shown as `shown`. Lengths are in units where a screen pixel is
// `shown` long and a shown pixel `source` long, so every overlap is whole:
// the first and last screen pixels may be covered in part, those between
// them in whole (`shown` each), and the weights add up to `source`.
struct ShrinkSpan {
  std::int32_t first;
  std::int32_t last;
  std::int32_t first_weight;
  std::int32_t last_weight;
};

// Up to this factor, a picture of the screen's size divided by a whole
// factor is shrunk without the spans (every screen pixel weighs the same).
constexpr std::int32_t MAX_WHOLE_FACTOR = 16;

// Shrinking the screen to one size, a shown pixel at a time (for a host that
// paints only the shown pixels a frame changed): the spans of every shown
// column and row, and the registers' colours as shrinking sums them.
struct Shrink {
  Size size;
  std::int32_t factor;        // the whole factor the screen is divided by, or 0
  ShrinkSpan columns[WIDTH];  // shown columns 0 <= x < size.width
  ShrinkSpan rows[HEIGHT];    // shown rows 0 <= y < size.height
  std::uint64_t packed[COLORS];
};

// Prepares shrink for pictures of size (1 to WIDTH by 1 to HEIGHT).
void shrink_size(Shrink& shrink, const Size& size);

// Takes the registers' colours, as they are when pixels are made.
void shrink_colours(Shrink& shrink, const std::uint32_t (&registers)[COLORS]);

// The shown pixel (x, y) of screen shrunk: what downscale writes there.
std::uint32_t shrink_pixel(const Shrink& shrink, const std::uint8_t* screen, PixelFormat format, std::int32_t x,
                           std::int32_t y);

// The largest size with the screen's 4:3 proportions that fits inside an
// area (at least 1 x 1; the screen's own size when the area holds it).
Size fit_screen(std::int32_t area_width, std::int32_t area_height);

// Where the screen shrunk to fit width x height goes in it: centred.
Rect shrunk_place(std::int32_t width, std::int32_t height);

// Shrinks screen (WIDTH x HEIGHT colour indices) through the 16 palette
// registers into all of out (1 to WIDTH by 1 to HEIGHT pixels). Averages are
// rounded up, so any lit screen pixel leaves a pixel that is not black.
void downscale(const std::uint8_t* screen, const std::uint32_t (&registers)[COLORS], PixelFormat format,
               const PixelTarget& out);

// The pixels of a picture of size that show any pixel of rect of the screen.
Rect shrunk_rect(const Rect& rect, const Size& size);

// The pixels in part (inside the picture) of the screen shrunk to a picture
// of size, into out, whose top-left pixel is part's: what downscale writes
// there. After the screen changed within rect, downscale_part of
// shrunk_rect(rect) brings a picture up to date.
void downscale_part(const std::uint8_t* screen, const std::uint32_t (&registers)[COLORS], PixelFormat format,
                    const Size& size, const Rect& part, const PixelTarget& out);

// downscale_part for part of picture, the whole shrunk screen: those pixels
// made again, the rest of picture kept. An empty part writes nothing.
void downscale_into(const std::uint8_t* screen, const std::uint32_t (&registers)[COLORS], PixelFormat format,
                    const PixelTarget& picture, const Rect& part);

}  // namespace vga
