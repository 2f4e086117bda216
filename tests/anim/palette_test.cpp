/*
 * Checks how palette colours are derived from one another by small random steps, and that the
 * changed entries reach the display. Scripted draws go in through the fake platform, and its
 * recorded calls show which palette loads came out. The tests build up from one colour step,
 * through filling the palette and recolouring a single entry, to the frame-by-frame cycle that
 * picks the entry. The palette is a global that the fixture's reset is not relied on to restore,
 * so tests that need known colours fill it first.
 */
#include "anim/palette.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_platform.hpp"

namespace {

using anim::PaletteValue;

// Red sits in the low byte, so adding 1 to a packed value raises red alone as long as it does not
// overflow.
constexpr PaletteValue rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (b << 16) | (g << 8) | r; }

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
};

struct PerturbCase {
  PaletteValue source;
  std::int16_t draw;
  PaletteValue expected;
};

// Each channel uses four bits of the draw, red lowest: three bits of size, then a sign bit that
// means plus when set. In 0x0321 the nibbles are 1, 2 and 3 with the sign bit clear, so 10, 20, 30
// becomes 9, 18, 27. Results are held to 7..63.
TEST_F(PaletteTest, PerturbColorStepsAndClampsEachChannel) {
  const PerturbCase cases[] = {
      {rgb(63, 63, 63), 0x0777, rgb(56, 56, 56)},  // every magnitude 7, every sign minus
      {rgb(7, 7, 7), 0x0777, rgb(7, 7, 7)},        // 0 is raised to the floor of 7
      {rgb(10, 20, 30), 0x0F0F, rgb(17, 20, 37)},  // +7, -0, +7
      {rgb(10, 20, 30), 0x0321, rgb(9, 18, 27)},   // -1, -2, -3
      {rgb(10, 20, 30), 0x7000, rgb(10, 20, 30)},  // bits 12..14 are not used
      {rgb(60, 60, 60), 0x0FFF, rgb(63, 63, 63)},  // 67 is lowered to 63
      {rgb(0, 0, 0), 0x0000, rgb(7, 7, 7)},        // a source below the floor is raised too
  };
  for (const PerturbCase& c : cases) {
    fake::queue_random({c.draw});
    const PaletteValue source = c.source;
    EXPECT_EQ(anim::perturb_color(source), c.expected) << std::hex << "source " << c.source << " draw " << c.draw;
    EXPECT_EQ(source, c.source);
  }
  EXPECT_EQ(fake::draws(), 7);
}

TEST_F(PaletteTest, InitPaletteChainsFromWhiteAndLoadsAllSixteen) {
  // Entries 0 and 1 are fixed, so 14 draws cover entries 2 to 15; the last one ends with red at
  // 49.
  for (int i = 0; i < 14; ++i) fake::queue_random({0x0001});  // red -1
  anim::init_palette();
  EXPECT_EQ(fake::draws(), 14);
  EXPECT_EQ(anim::palette[0], 0u);
  EXPECT_EQ(anim::palette[1], 0x003F3F3Fu);
  // Red falls by one a step from 63: the chain derives each entry from the last.
  for (int i = 2; i < 16; ++i) EXPECT_EQ(anim::palette[i], rgb(63 - (i - 1), 63, 63)) << i;
  ASSERT_EQ(fake::calls().size(), 16u);
  for (int i = 0; i < 16; ++i) {
    char expected[40];
    std::snprintf(expected, sizeof expected, "remap_palette %d 0x%08x", i, anim::palette[i]);
    EXPECT_EQ(fake::calls()[i], expected);
  }
}

TEST_F(PaletteTest, RecolorEntryDerivesFromThePreviousIndexAndLoadsOnlyIt) {
  for (int i = 0; i < 16; ++i) anim::palette[i] = rgb(10 + i, 20, 30);
  struct Case {
    std::int16_t k;
    int source;
  } cases[] = {{1, 15}, {2, 1}, {15, 14}, {8, 7}};
  // Entry 1 wraps round to derive from 15, passing over 0. The cases share one palette, so k = 2
  // starts from the value that k = 1 has just written: red 25 becomes 26, then 27.
  for (const Case& c : cases) {
    fake::reset();
    const PaletteValue source = anim::palette[c.source];
    fake::queue_random({0x0009});  // red +1
    anim::recolor_entry(c.k);
    EXPECT_EQ(anim::palette[c.k], source + 1) << "k " << c.k;
    char expected[40];
    std::snprintf(expected, sizeof expected, "remap_palette %d 0x%08x", c.k, source + 1);
    EXPECT_EQ(fake::calls(), std::vector<std::string>{expected});
  }
  EXPECT_EQ(anim::palette[0], rgb(10, 20, 30));
}

TEST_F(PaletteTest, CycleMovesEveryFourFramesThroughOneToFifteen) {
  for (int i = 0; i < 16; ++i) anim::palette[i] = rgb(30, 30, 30);
  anim::ColorCycle cycle;
  anim::init_cycle(cycle);
  EXPECT_EQ(cycle.cycle_index, 0);
  EXPECT_EQ(cycle.cycle_countdown, 1);
  for (int frame = 1; frame <= 130; ++frame) {
    fake::reset();
    const bool recolors = (frame - 1) % 4 == 0;
    if (recolors) fake::queue_random({0});
    anim::cycle_step(cycle);
    // Index 1 holds for frames 1 to 4, index 15 for frames 57 to 60, and frame 61 is back at 1.
    const int expected_index = ((frame - 1) / 4) % 15 + 1;
    ASSERT_EQ(cycle.cycle_index, expected_index) << "frame " << frame;
    ASSERT_EQ(fake::draws(), recolors ? 1 : 0) << "frame " << frame;
    ASSERT_EQ(fake::calls().size(), recolors ? 1u : 0u) << "frame " << frame;
    if (recolors) {
      // The space after the index keeps 1 from matching 10 to 15.
      EXPECT_EQ(fake::calls()[0].rfind("remap_palette " + std::to_string(expected_index) + " ", 0), 0u);
    }
    EXPECT_GE(cycle.cycle_countdown, 1);
    EXPECT_LE(cycle.cycle_countdown, 4);
  }
  EXPECT_EQ(anim::palette[0], rgb(30, 30, 30)) << "index 0 is never re-derived";
}

}  // namespace
