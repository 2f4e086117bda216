// Text over shown pixels: the font's glyphs, in their cells, clipped to the
// area.
#include "platform/present/overlay.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/vga/font_8x16.hpp"

namespace {

constexpr std::uint32_t INK = 0xFFFFFFFF;
constexpr std::uint32_t PAPER = 0xFF000000;
// Differs from both INK and PAPER, so a pixel that was never written can be told apart.
constexpr std::uint32_t UNTOUCHED = 0x12345678;

bool glyph_bit(char c, int x, int y) { return (vga::FONT_8X16[c - vga::FONT_FIRST][y] & (0x80 >> x)) != 0; }

TEST(Overlay, WritesEachCharacterInItsCell) {
  constexpr int PITCH = 40, HEIGHT = 30;
  std::vector<std::uint32_t> pixels(PITCH * HEIGHT, UNTOUCHED);
  vga::overlay_text(vga::PixelTarget{pixels.data(), PITCH, PITCH, HEIGHT}, 3, 2, "F5", INK, PAPER);
  int ink = 0;
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < PITCH; ++x) {
      // Outside the text these values mean nothing; they are used only once x and y are known to
      // be inside. At x 11, cell is 1 and gx is 0.
      const int cell = (x - 3) / 8, gx = (x - 3) % 8, gy = y - 2;
      std::uint32_t expected = UNTOUCHED;
      if (x >= 3 && x < 19 && gy >= 0 && gy < 16) expected = glyph_bit("F5"[cell], gx, gy) ? INK : PAPER;
      ASSERT_EQ(pixels[y * PITCH + x], expected) << x << "," << y;
      ink += pixels[y * PITCH + x] == INK;
    }
  }
  EXPECT_GT(ink, 20);
}

TEST(Overlay, LeavesOutWhatFallsOutsideTheArea) {
  // A pitch wider than the area and two spare rows give writes past the right or bottom edge a
  // place to show up.
  constexpr int PITCH = 16, WIDTH = 10, HEIGHT = 10;
  std::vector<std::uint32_t> pixels(PITCH * (HEIGHT + 2), UNTOUCHED);
  // From -4 the nine characters reach x 67 and y 11, so the text crosses all four edges and must
  // cover the whole area.
  vga::overlay_text(vga::PixelTarget{pixels.data(), PITCH, WIDTH, HEIGHT}, -4, -4, "FPS: 60.0", INK, PAPER);
  for (int y = 0; y < HEIGHT + 2; ++y) {
    for (int x = 0; x < PITCH; ++x) {
      const bool inside = x < WIDTH && y < HEIGHT;
      EXPECT_EQ(pixels[y * PITCH + x] != UNTOUCHED, inside) << x << "," << y;
    }
  }
  // The area's first column is the fifth of the "F"'s cell, its first row
  // the glyph's fifth.
  for (int y = 0; y < HEIGHT; ++y) EXPECT_EQ(pixels[y * PITCH], glyph_bit('F', 4, y + 4) ? INK : PAPER) << y;
}

}  // namespace
