/*
 * Checks the drawing surface through its fb_ calls and then the stored pixels, palette and pen.
 * Each fixture test starts from a new framebuffer already in graphics mode, so the tests share no
 * state. Palette entries hold six-bit levels with red in the low byte, then green, then blue; the
 * last test covers their conversion to eight bits.
 */
#include "platform/vga/framebuffer.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vga/colors.hpp"

namespace {

class FramebufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fb = std::make_unique<vga::Framebuffer>();
    vga::fb_enter_graphics(*fb);
  }
  int count_nonzero() const {
    int count = 0;
    for (std::uint8_t p : fb->pixels) count += p != 0;
    return count;
  }
  std::unique_ptr<vga::Framebuffer> fb;
};

// The pixels, one register and the text position are all changed first, so the second entry has to
// restore them.
TEST_F(FramebufferTest, EnteringTheModeClearsAndLoadsTheDefaults) {
  vga::fb_set_color(*fb, 3);
  vga::fb_move_to(*fb, 0, 0);
  vga::fb_line_to(*fb, 639, 479);
  vga::fb_remap_palette(*fb, 15, 0x00010203);
  vga::fb_set_text_position(*fb, 5, 5);
  vga::fb_enter_graphics(*fb);
  EXPECT_EQ(count_nonzero(), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(fb->palette[i], vga::DEFAULT_COLORS[i]);
  EXPECT_EQ(fb->palette[6], 0x0000152Au);  // brown: red 2A, green 15
  EXPECT_EQ(fb->palette[15], 0x003F3F3Fu);
  EXPECT_EQ(fb->pen.color, 15);
  EXPECT_EQ(fb->pen.row, 1);
  EXPECT_EQ(fb->pen.column, 1);
}

TEST_F(FramebufferTest, RemapRejectsWhatIsOutOfRange) {
  // Two bad indices, then bit 6 set in blue, green and red in turn (a level above 0x3F), then a
  // bit above all three channels.
  const std::pair<std::int16_t, std::uint32_t> rejected[] = {{-1, 0x00010101}, {16, 0x00010101}, {3, 0x00400000},
                                                             {3, 0x00004000},  {3, 0x00000040},  {3, 0x01000000}};
  for (const auto& [index, value] : rejected) {
    EXPECT_EQ(vga::fb_remap_palette(*fb, index, value), 0);
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(fb->palette[i], vga::DEFAULT_COLORS[i]);
  EXPECT_NE(vga::fb_remap_palette(*fb, 3, 0x003F2A01), 0);
  EXPECT_EQ(fb->palette[3], 0x003F2A01u);
}

TEST_F(FramebufferTest, ColourAboveFifteenDrawsFifteenAndRedrawingInZeroErases) {
  vga::fb_set_color(*fb, 200);
  vga::fb_move_to(*fb, -50, 17);
  vga::fb_line_to(*fb, 700, 301);
  int lit = 0;
  for (std::uint8_t p : fb->pixels) {
    if (p != 0) {
      EXPECT_EQ(p, 15);
      ++lit;
    }
  }
  // From (-50, 17) to (700, 301) is 750 across and 284 down, and the rows stay on screen, so just
  // the columns are clipped.
  EXPECT_EQ(lit, 640);  // x-major: one pixel per on-screen column
  vga::fb_set_color(*fb, 0);
  vga::fb_move_to(*fb, -50, 17);
  vga::fb_line_to(*fb, 700, 301);
  EXPECT_EQ(count_nonzero(), 0);
}

TEST_F(FramebufferTest, TextUsesTheFontInItsCellsInColourFifteen) {
  vga::fb_set_color(*fb, 4);  // the drawing colour does not colour text
  vga::fb_set_text_position(*fb, 12, 35);
  vga::fb_out_text(*fb, "A~");
  const int glyphs[2] = {'A' - vga::FONT_FIRST, '~' - vga::FONT_FIRST};
  for (int c = 0; c < 2; ++c) {
    for (int gy = 0; gy < 16; ++gy) {
      for (int gx = 0; gx < 8; ++gx) {
        const bool set = vga::FONT_8X16[glyphs[c]][gy] & (0x80 >> gx);
        // Text positions count from 1 in cells 8 wide and 16 high: row 12, column 35 starts at y
        // 176, x 272.
        EXPECT_EQ(fb->pixels[(11 * 16 + gy) * vga::WIDTH + (34 + c) * 8 + gx], set ? 15 : 0);
      }
    }
  }
  EXPECT_EQ(fb->pen.column, 37);
}

TEST_F(FramebufferTest, TextPositionIsClampedAndTextStopsAtTheEdge) {
  vga::fb_set_text_position(*fb, 99, -4);
  EXPECT_EQ(fb->pen.row, 30);
  EXPECT_EQ(fb->pen.column, 1);
  vga::fb_set_text_position(*fb, 0, 200);
  EXPECT_EQ(fb->pen.row, 1);
  EXPECT_EQ(fb->pen.column, 80);
  vga::fb_out_text(*fb, "HHHH");  // only the first H fits in column 80
  int lit = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 640; ++x) lit += fb->pixels[y * vga::WIDTH + x] != 0;
  }
  EXPECT_GT(lit, 0);
  // Equal counts mean nothing was lit below the first text row, so the text that did not fit has
  // not wrapped onto the next one.
  EXPECT_EQ(lit, count_nonzero());
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 632; ++x) EXPECT_EQ(fb->pixels[y * vga::WIDTH + x], 0);
  }
}

TEST(PaletteDefaultsTest, SixBitLevelsSpreadOverEightBits) {
  // Shifting left by two would end at 252; full level must give 255, and 0x20 gives 130 rather
  // than 128.
  const std::pair<std::uint32_t, int> cases[] = {{0, 0}, {0x15, 85}, {0x2A, 170}, {0x3F, 255}, {1, 4}, {0x20, 130}};
  for (const auto& [six, eight] : cases) EXPECT_EQ(vga::dac6_to_8(six), eight);
  EXPECT_EQ(vga::red_of(0x00123F00), 0);
  EXPECT_EQ(vga::green_of(0x00123F00), 255);
  EXPECT_EQ(vga::blue_of(0x00153F00), 85);
}

}  // namespace
