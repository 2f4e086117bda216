/*
 * Draws text straight into a 32-bit pixel area, clipping pixel by pixel, and works out which
 * rectangle that text covers at the ports' usual margin.
 */
#include "platform/present/overlay.hpp"

#include "platform/vga/font_8x16.hpp"
#include "platform/vga/geometry.hpp"

namespace vga {

void overlay_text(const PixelTarget& area, std::int32_t left, std::int32_t top, const char* text, std::uint32_t ink,
                  std::uint32_t paper) {
  // text must not be null here, unlike in text_box. left and top may be negative.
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
        // The high bit is the leftmost pixel: bits 0x81 inks gx 0 and 7.
        area.pixels[static_cast<std::int64_t>(y) * area.pitch + x] = (bits & (0x80 >> gx)) != 0 ? ink : paper;
      }
    }
  }
}

Rect text_box(const char* text, std::int32_t width, std::int32_t height) {
  std::int32_t length = 0;
  while (text != nullptr && text[length] != '\0') ++length;
  if (length == 0) return Rect{0, 0, 0, 0};
  // Two characters give right = 8 + 2 * 8 = 24, cut to 20 in a picture 20 wide. A width of 8 or
  // less leaves left >= right, which rect_empty counts as empty.
  const std::int32_t right = TEXT_MARGIN + length * CELL_WIDTH;
  const std::int32_t bottom = TEXT_MARGIN + CELL_HEIGHT;
  return Rect{TEXT_MARGIN, TEXT_MARGIN, right < width ? right : width, bottom < height ? bottom : height};
}

}  // namespace vga
