// The VGA mode's drawing state (colour, current position, text position),
// the operations on it, and text drawn over a plot function supplied by the
// target: plot(x, y, colour) sets one on-screen pixel. Shared by the
// in-memory framebuffer and the DOS backend's planar writes, so both keep the
// same state and draw the same text. Lines are not drawn here: each target
// walks raster.hpp's clipped line its own fastest way (raster_line_into for
// the framebuffer, the planar walk of a RasterWalk for DOS).
#pragma once
#include <cstdint>

#include "platform/vga/font_8x16.hpp"
#include "platform/vga/geometry.hpp"

namespace vga {

constexpr std::int16_t DEFAULT_COLOR = 15;

struct Pen {
  std::int16_t color;
  std::int16_t x;
  std::int16_t y;
  std::int16_t row;
  std::int16_t column;
};

// The state that entering the graphics mode sets.
inline void pen_reset(Pen& pen) {
  pen.color = DEFAULT_COLOR;
  pen.x = 0;
  pen.y = 0;
  pen.row = 1;
  pen.column = 1;
}

inline void pen_set_color(Pen& pen, std::int16_t index) { pen.color = index > 15 ? 15 : (index < 0 ? 0 : index); }

inline void pen_move_to(Pen& pen, std::int16_t x, std::int16_t y) {
  pen.x = x;
  pen.y = y;
}

inline std::int16_t clamp_to(std::int16_t value, std::int16_t low, std::int16_t high) {
  return value < low ? low : (value > high ? high : value);
}

inline void pen_set_text_position(Pen& pen, std::int16_t row, std::int16_t column) {
  pen.row = clamp_to(row, 1, TEXT_ROWS);
  pen.column = clamp_to(column, 1, TEXT_COLUMNS);
}

// Draws one character cell's set pixels in the text colour; the cell's
// background is left as it is. Codes outside printable ASCII draw nothing.
template <typename Plot>
void draw_glyph(std::int32_t row, std::int32_t column, unsigned char code, Plot&& plot) {
  if (code < FONT_FIRST || code >= FONT_FIRST + FONT_GLYPHS) return;
  const std::uint8_t* glyph = FONT_8X16[code - FONT_FIRST];
  const std::int32_t left = (column - 1) * CELL_WIDTH;
  const std::int32_t top = (row - 1) * CELL_HEIGHT;
  for (std::int32_t gy = 0; gy < CELL_HEIGHT; ++gy) {
    for (std::int32_t gx = 0; gx < CELL_WIDTH; ++gx) {
      if (glyph[gy] & (0x80 >> gx)) plot(left + gx, top + gy, DEFAULT_COLOR);
    }
  }
}

// Text goes from the text position on, one column a character, and stops at
// the right edge; the position moves past what was drawn.
template <typename Plot>
void pen_out_text(Pen& pen, const char* text, Plot&& plot) {
  for (; *text != '\0' && pen.column <= TEXT_COLUMNS; ++text, ++pen.column) {
    draw_glyph(pen.row, pen.column, static_cast<unsigned char>(*text), plot);
  }
}

}  // namespace vga
