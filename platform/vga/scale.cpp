/*
 * Enlarges a rectangle of the screen by a whole factor into a target of 32-bit pixels. The
 * placement computed for the target's size fixes factor and offsets; each rectangle is mapped
 * through it, clipped to the target, then filled block by block. Mapping and filling must share
 * one placement, since filling divides target positions back into screen ones.
 */
#include "platform/vga/scale.hpp"

namespace vga {

namespace {

std::int32_t larger(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
std::int32_t smaller(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

std::uint32_t* row_of(const PixelTarget& target, std::int32_t y) {
  // The pitch counts bytes, not pixels, so the row is found through a byte pointer; the product is
  // 64-bit so that it cannot overflow.
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(target.pixels) +
                                          static_cast<std::int64_t>(y) * target.pitch);
}

}  // namespace

Placement place_screen(std::int32_t width, std::int32_t height) {
  // A 1500 x 1000 target gives factor 2 and offsets 110 and 20. One 500 wide is too small, so
  // factor 1 gives left = -70 and the screen's outer columns are cut off.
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
  const Rect out = scaled_rect(placement, rect, target);
  if (out.left >= out.right || out.top >= out.bottom) return;
  const std::int32_t f = placement.factor;
  std::int32_t y = out.top;
  while (y < out.bottom) {
    // One screen row gives f target rows: the first is drawn, the others
    // copied from it.
    const std::int32_t screen_y = (y - placement.top) / f;
    // With factor 3 and top 10, target row 16 comes from screen row 2, whose block ends before row
    // 19.
    const std::int32_t rows_end = smaller(out.bottom, placement.top + (screen_y + 1) * f);
    const std::uint8_t* source = screen.pixels + screen_y * WIDTH;
    std::uint32_t* first = row_of(target, y);
    std::int32_t x = out.left;
    while (x < out.right) {
      const std::int32_t screen_x = (x - placement.left) / f;
      const std::int32_t run_end = smaller(out.right, placement.left + (screen_x + 1) * f);
      const std::uint32_t colour = colours[source[screen_x] & 0x0F];
      for (; x < run_end; ++x) first[x] = colour;
    }
    for (std::int32_t copy = y + 1; copy < rows_end; ++copy) {
      std::uint32_t* row = row_of(target, copy);
      for (std::int32_t i = out.left; i < out.right; ++i) row[i] = first[i];
    }
    y = rows_end;
  }
}

}  // namespace vga
