// Text over shown pixels: the 8x16 font's glyphs written into a 32-bit pixel
// area (what a port presents), not into the VGA screen, so the screen stays
// exactly the animation's. Freestanding: <cstdint> only.
#pragma once
#include <cstdint>

#include "platform/present/pixel_target.hpp"

namespace vga {

// Writes text from (left, top), one 8 x 16 cell a character: the glyph's
// pixels in ink, the rest of the cell in paper. Only what falls inside area
// is written; codes outside printable ASCII are blank cells.
void overlay_text(const PixelTarget& area, std::int32_t left, std::int32_t top, const char* text, std::uint32_t ink,
                  std::uint32_t paper);

}  // namespace vga
