/*
 * Draws a string into a pixel area one glyph row at a time, testing each pixel against the area's
 * edges, so text may start at negative coordinates or run past the right or bottom.
 */
#include "platform/present/overlay.hpp"

#include "platform/vga/font_8x16.hpp"
#include "platform/vga/geometry.hpp"

namespace vga {

void overlay_text(const PixelTarget& area, std::int32_t left, std::int32_t top, const char* text, std::uint32_t ink,
                  std::uint32_t paper) {
  for (std::int32_t cell = left; *text != '\0'; ++text, cell += CELL_WIDTH) {
    const int code = static_cast<unsigned char>(*text);
    const bool printable = code >= FONT_FIRST && code < FONT_FIRST + FONT_GLYPHS;
    for (std::int32_t gy = 0; gy < FONT_HEIGHT; ++gy) {
      const std::int32_t y = top + gy;
      if (y < 0 || y >= area.height) continue;
      const std::uint8_t bits = printable ? FONT_8X16[code - FONT_FIRST][gy] : 0;
      for (std::int32_t gx = 0; gx < CELL_WIDTH; ++gx) {
        const std::int32_t x = cell + gx;
        if (x < 0 || x >= area.width) continue;
        // Bit 7 is the leftmost pixel: bits 0xC0 puts ink at gx 0 and 1, paper at the other six.
        area.pixels[static_cast<std::int64_t>(y) * area.pitch + x] = (bits & (0x80 >> gx)) != 0 ? ink : paper;
      }
    }
  }
}

}  // namespace vga
