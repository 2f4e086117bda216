// An in-memory VGA in its 640 x 480 x 16 mode: a byte of colour index per
// pixel and the 16 palette registers, driven by the display operations.
// Backends that draw into memory (headless, desktop, web) each keep one and
// forward the platform's display calls to these functions.
#pragma once
#include <cstdint>

#include "platform/vga/draw.hpp"
#include "platform/vga/geometry.hpp"
#include "platform/vga/raster.hpp"

namespace vga {

struct Framebuffer {
  std::uint8_t pixels[HEIGHT * WIDTH];
  std::uint32_t palette[COLORS];  // 0x00BBGGRR, 6-bit channels
  Pen pen;
  bool graphics;  // in the graphics mode; drawing does nothing otherwise
};

// Enters the graphics mode: pixels cleared to 0, default colours, pen reset.
void fb_enter_graphics(Framebuffer& fb);

// Leaves it: the screen is cleared and drawing stops.
void fb_leave_graphics(Framebuffer& fb);

// Returns nonzero when the register was loaded.
std::int16_t fb_remap_palette(Framebuffer& fb, std::int16_t index, std::uint32_t value);
void fb_set_color(Framebuffer& fb, std::int16_t index);
void fb_move_to(Framebuffer& fb, std::int16_t x, std::int16_t y);
void fb_line_to(Framebuffer& fb, std::int16_t x, std::int16_t y);
// fb_line_to, noting the pixels that held the pen's colour already as
// raster_line_noting does.
void fb_line_to_noting(Framebuffer& fb, std::int16_t x, std::int16_t y, std::uint64_t (&unchanged)[RASTER_STEP_WORDS]);
void fb_set_text_position(Framebuffer& fb, std::int16_t row, std::int16_t column);
void fb_out_text(Framebuffer& fb, const char* text);

}  // namespace vga
