#include "platform/present/scale.hpp"

namespace vga {

namespace {

std::int32_t larger(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
std::int32_t smaller(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

std::uint32_t* row_of(const PixelTarget& target, std::int32_t y) {
  return target.pixels + static_cast<std::int64_t>(y) * target.pitch;
}

// Writes count whole blocks of factor pixels, the colours of screen pixels
// first, first + 1, ... as colour_of gives them; returns where the next block
// goes. The usual factors have their own loops, with the block's size known.
template <int FACTOR, typename ColourOf>
std::uint32_t* fill_fixed(std::uint32_t* p, std::int32_t first, std::int32_t count, const ColourOf& colour_of) {
  for (std::int32_t i = 0; i < count; ++i, p += FACTOR) {
    const std::uint32_t colour = colour_of(first + i);
    for (int k = 0; k < FACTOR; ++k) p[k] = colour;
  }
  return p;
}

template <typename ColourOf>
std::uint32_t* fill_blocks(std::uint32_t* p, std::int32_t first, std::int32_t count, std::int32_t factor,
                           const ColourOf& colour_of) {
  switch (factor) {
    case 1: return fill_fixed<1>(p, first, count, colour_of);
    case 2: return fill_fixed<2>(p, first, count, colour_of);
    case 3: return fill_fixed<3>(p, first, count, colour_of);
    case 4: return fill_fixed<4>(p, first, count, colour_of);
    default:
      for (std::int32_t i = 0; i < count; ++i, p += factor) {
        const std::uint32_t colour = colour_of(first + i);
        for (std::int32_t k = 0; k < factor; ++k) p[k] = colour;
      }
      return p;
  }
}

// Writes the target pixels of rect, colour_for(y) giving for screen row y
// the colours of its pixels by their x.
template <typename ColourFor>
void scale_with(const Rect& rect, const Placement& placement, const PixelTarget& target, const ColourFor& colour_for) {
  const Rect out = scaled_rect(placement, rect, target);
  if (rect_empty(out)) return;
  const std::int32_t f = placement.factor;
  // The screen pixels in the target's columns: the first and last blocks
  // perhaps cut.
  const std::int32_t first_x = (out.left - placement.left) / f;
  const std::int32_t last_x = (out.right - 1 - placement.left) / f;
  const std::int32_t head = smaller(out.right, placement.left + (first_x + 1) * f) - out.left;
  const std::int32_t tail = out.right - larger(out.left, placement.left + last_x * f);
  std::int32_t y = out.top;
  while (y < out.bottom) {
    // One screen row gives f target rows: the first is drawn, the others
    // copied from it.
    const std::int32_t screen_y = (y - placement.top) / f;
    const std::int32_t rows_end = smaller(out.bottom, placement.top + (screen_y + 1) * f);
    const auto colour_of = colour_for(screen_y);
    std::uint32_t* first = row_of(target, y);
    std::uint32_t* p = first + out.left;
    const std::uint32_t head_colour = colour_of(first_x);
    for (std::int32_t i = 0; i < head; ++i) *p++ = head_colour;
    if (last_x > first_x) {
      p = fill_blocks(p, first_x + 1, last_x - first_x - 1, f, colour_of);
      const std::uint32_t tail_colour = colour_of(last_x);
      for (std::int32_t i = 0; i < tail; ++i) *p++ = tail_colour;
    }
    for (std::int32_t copy = y + 1; copy < rows_end; ++copy) {
      std::uint32_t* row = row_of(target, copy);
      for (std::int32_t i = out.left; i < out.right; ++i) row[i] = first[i];
    }
    y = rows_end;
  }
}

}  // namespace

Placement place_screen(std::int32_t width, std::int32_t height) {
  const std::int32_t factor = larger(1, smaller(width / WIDTH, height / HEIGHT));
  // Halved toward zero, as SDL centres its logical size.
  return Placement{factor, (width - WIDTH * factor) / 2, (height - HEIGHT * factor) / 2};
}

Rect scaled_rect(const Placement& placement, const Rect& rect, const PixelTarget& target) {
  const std::int32_t f = placement.factor;
  return Rect{larger(0, placement.left + rect.left * f), larger(0, placement.top + rect.top * f),
              smaller(target.width, placement.left + rect.right * f),
              smaller(target.height, placement.top + rect.bottom * f)};
}

void scale_rect(const Framebuffer& screen, const std::uint32_t (&colours)[COLORS], const Rect& rect,
                const Placement& placement, const PixelTarget& target) {
  scale_with(rect, placement, target, [&](std::int32_t y) {
    const std::uint8_t* row = screen.pixels + y * WIDTH;
    return [row, &colours](std::int32_t x) { return colours[row[x] & 0x0F]; };
  });
}

void scale_pixels(const std::uint32_t* pixels, std::int32_t pitch, const Rect& rect, const Placement& placement,
                  const PixelTarget& target) {
  scale_with(rect, placement, target, [&](std::int32_t y) {
    const std::uint32_t* row = pixels + static_cast<std::int64_t>(y - rect.top) * pitch;
    return [row, &rect](std::int32_t x) { return row[x - rect.left]; };
  });
}

}  // namespace vga
