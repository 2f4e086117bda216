// Text over shown pixels: the 8x16 font's glyphs written into a 32-bit pixel
// area (what a port presents), not into the VGA screen, so the screen stays
// exactly the animation's. Freestanding: <cstdint> only.
#pragma once
#include <cstdint>

#include "platform/present/damage.hpp"
#include "platform/present/pixel_target.hpp"

namespace vga {

// Writes text from (left, top), one 8 x 16 cell a character: the glyph's
// pixels in ink, the rest of the cell in paper. Only what falls inside area
// is written; codes outside printable ASCII are blank cells.
void overlay_text(const PixelTarget& area, std::int32_t left, std::int32_t top, const char* text, std::uint32_t ink,
                  std::uint32_t paper);

// Where the ports put text over a picture: one cell in from its top-left
// corner. The pixels of a picture width x height that text covers there;
// empty for no text (null or empty).
constexpr std::int32_t TEXT_MARGIN = 8;
Rect text_box(const char* text, std::int32_t width, std::int32_t height);

}  // namespace vga
