// Whole-factor scaling of the screen into 32-bit pixels: where the picture
// goes in a target of a given size, and that a rectangle of the screen
// becomes exactly its factor x factor blocks there, cut to the target, with
// nothing else written.
#include "platform/present/scale.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(Scale, ThePictureIsCentredAtTheLargestWholeFactor) {
  struct Case {
    std::int32_t width, height, factor, left, top;
  };
  const Case cases[] = {
      {640, 480, 1, 0, 0},     {1280, 1024, 2, 0, 32},    {1400, 1000, 2, 60, 20}, {1920, 1080, 2, 320, 60},
      {2000, 1500, 3, 40, 30}, {1279, 1024, 1, 319, 272}, {500, 300, 1, -70, -90}, {641, 481, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const vga::Placement p = vga::place_screen(c.width, c.height);
    EXPECT_EQ(p.factor, c.factor) << c.width << "x" << c.height;
    EXPECT_EQ(p.left, c.left) << c.width << "x" << c.height;
    EXPECT_EQ(p.top, c.top) << c.width << "x" << c.height;
  }
}

TEST(Scale, ARectangleBecomesItsBlocksCutToTheTarget) {
  auto screen = std::make_unique<vga::Framebuffer>();
  for (std::int32_t y = 0; y < vga::HEIGHT; ++y) {
    for (std::int32_t x = 0; x < vga::WIDTH; ++x) screen->pixels[y * vga::WIDTH + x] = (x * 7 + y * 3) % 16;
  }
  std::uint32_t colours[vga::COLORS];
  for (int i = 0; i < vga::COLORS; ++i) colours[i] = 0xFF000000u | (0x10101u * i);
  constexpr std::uint32_t UNTOUCHED = 0x12345678u;
  struct Case {
    std::int32_t width, height;
    vga::Rect rect;
  };
  const Case cases[] = {
      {1400, 1000, {0, 0, vga::WIDTH, vga::HEIGHT}},  // factor 2, a border all round
      {1400, 1000, {8, 16, 24, 40}},
      {2000, 1500, {632, 472, 640, 480}},  // factor 3, the last corner
      {500, 300, {0, 0, 96, 100}},         // cut at the left and top
      {500, 300, {560, 380, 640, 480}},    // cut away entirely
      {2600, 1950, {100, 50, 180, 70}},    // factor 4
      {3300, 2450, {600, 0, 640, 9}},      // factor 5
  };
  for (const Case& c : cases) {
    const std::int32_t pitch_pixels = c.width + 3;  // rows with a gap after them
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch_pixels) * c.height, UNTOUCHED);
    const vga::PixelTarget target{pixels.data(), pitch_pixels, c.width, c.height};
    const vga::Placement p = vga::place_screen(c.width, c.height);
    vga::scale_rect(*screen, colours, c.rect, p, target);
    const vga::Rect out = vga::scaled_rect(p, c.rect, target);
    int wrong = 0, misplaced = 0;
    for (std::int32_t y = 0; y < c.height; ++y) {
      for (std::int32_t x = 0; x < pitch_pixels; ++x) {
        const std::int32_t sx = x - p.left >= 0 ? (x - p.left) / p.factor : -1;
        const std::int32_t sy = y - p.top >= 0 ? (y - p.top) / p.factor : -1;
        const bool inside =
            x < c.width && sx >= c.rect.left && sx < c.rect.right && sy >= c.rect.top && sy < c.rect.bottom;
        misplaced += inside != (x >= out.left && x < out.right && y >= out.top && y < out.bottom) ? 1 : 0;
        const std::uint32_t want = inside ? colours[screen->pixels[sy * vga::WIDTH + sx]] : UNTOUCHED;
        wrong += pixels[static_cast<std::size_t>(y) * pitch_pixels + x] != want ? 1 : 0;
      }
    }
    EXPECT_EQ(misplaced, 0) << "scaled_rect is not where the blocks go";
    EXPECT_EQ(wrong, 0) << c.width << "x" << c.height << " rect " << c.rect.left << "," << c.rect.top;
  }
}

}  // namespace
