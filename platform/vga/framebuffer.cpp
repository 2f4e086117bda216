/*
 * Keeps a 16-colour screen in memory, one byte a pixel. Colour and position calls only update the
 * pen, which later lines and text start from. Outside the graphics mode, lines, text and palette
 * loads leave pixels and registers alone.
 */
#include "platform/vga/framebuffer.hpp"

#include "platform/vga/colors.hpp"
#include "platform/vga/raster.hpp"

namespace vga {

namespace {

struct PixelWriter {
  Framebuffer& fb;
  // Needs no bounds check: the pen keeps text within row 30 and column 80, whose last pixel is
  // (639, 479).
  void operator()(std::int32_t x, std::int32_t y, std::int16_t color) const {
    fb.pixels[y * WIDTH + x] = static_cast<std::uint8_t>(color);
  }
};

void clear(Framebuffer& fb) {
  for (std::uint8_t& p : fb.pixels) p = 0;
}

}  // namespace

void fb_enter_graphics(Framebuffer& fb) {
  clear(fb);
  for (std::int32_t i = 0; i < COLORS; ++i) fb.palette[i] = DEFAULT_COLORS[i];
  pen_reset(fb.pen);
  fb.graphics = true;
}

void fb_leave_graphics(Framebuffer& fb) {
  clear(fb);
  fb.graphics = false;
}

std::int16_t fb_remap_palette(Framebuffer& fb, std::int16_t index, std::uint32_t value) {
  // For example, 0x003F0000 loads, while 0x00400000 exceeds a 6-bit channel and returns 0.
  if (!fb.graphics || !palette_load_valid(index, value)) return 0;
  fb.palette[index] = value;
  return 1;
}

void fb_set_color(Framebuffer& fb, std::int16_t index) { pen_set_color(fb.pen, index); }

void fb_move_to(Framebuffer& fb, std::int16_t x, std::int16_t y) { pen_move_to(fb.pen, x, y); }

void fb_line_to(Framebuffer& fb, std::int16_t x, std::int16_t y) {
  if (!fb.graphics) {
    // The position still moves, as it does after a drawn line.
    pen_move_to(fb.pen, x, y);
    return;
  }
  raster_line_into(fb.pixels, WIDTH, static_cast<std::uint8_t>(fb.pen.color), fb.pen.x, fb.pen.y, x, y);
  pen_move_to(fb.pen, x, y);
}

void fb_set_text_position(Framebuffer& fb, std::int16_t row, std::int16_t column) {
  pen_set_text_position(fb.pen, row, column);
}

void fb_out_text(Framebuffer& fb, const char* text) {
  if (!fb.graphics) return;
  pen_out_text(fb.pen, text, PixelWriter{fb});
}

}  // namespace vga
