// The 8x16 bitmap font of the text cells: printable ASCII, one byte a row,
// bit 7 the leftmost pixel. Shared by every target so text has the same pixels
// everywhere.
#pragma once
#include <cstdint>

namespace vga {

constexpr int FONT_FIRST = 0x20;
constexpr int FONT_GLYPHS = 95;
constexpr int FONT_HEIGHT = 16;

extern const std::uint8_t FONT_8X16[FONT_GLYPHS][FONT_HEIGHT];

}  // namespace vga
