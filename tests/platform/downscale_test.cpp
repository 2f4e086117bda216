// The screen shrunk for small windows: where each screen pixel lands, what
// colour a shown pixel gets, and that nothing lit is lost.
#include "platform/present/downscale.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::uint8_t DARK_GREY = 8;  // the dimmest colour: 0x15 a channel, 85 in 8 bits
constexpr std::uint8_t WHITE = 15;

struct Shrunk {
  std::int32_t width, height;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(std::int32_t x, std::int32_t y) const { return pixels[y * width + x] & 0xFFFFFF; }
};

Shrunk shrink(const std::vector<std::uint8_t>& screen, std::int32_t width, std::int32_t height) {
  Shrunk shrunk{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  vga::downscale(screen.data(), vga::DEFAULT_COLORS, vga::PixelFormat::XRGB8888,
                 vga::PixelTarget{shrunk.pixels.data(), width, width, height});
  return shrunk;
}

std::vector<std::uint8_t> blank() { return std::vector<std::uint8_t>(vga::WIDTH * vga::HEIGHT, 0); }

std::uint32_t grey(std::uint32_t level) { return level << 16 | level << 8 | level; }

TEST(Downscale, FitsTheScreenKeepingItsProportions) {
  struct Case {
    std::int32_t area_width, area_height, width, height;
  };
  const Case cases[] = {
      {640, 480, 640, 480}, {1400, 1000, 640, 480}, {320, 240, 320, 240}, {300, 200, 267, 200}, {565, 317, 423, 317},
      {639, 480, 639, 479}, {640, 479, 639, 479},   {100, 1000, 100, 75}, {1, 1, 1, 1},         {2000, 3, 4, 3},
  };
  for (const Case& c : cases) {
    const vga::Size size = vga::fit_screen(c.area_width, c.area_height);
    EXPECT_EQ(size.width, c.width) << c.area_width << "x" << c.area_height;
    EXPECT_EQ(size.height, c.height) << c.area_width << "x" << c.area_height;
  }
}

// Each lit pixel shows, dimmed, in the shown pixels over its place, and
// nowhere else: on every edge and in between, at preview sizes and below.
TEST(Downscale, ASingleLitPixelStaysVisibleWhereItIs) {
  const vga::Size sizes[] = {{320, 240}, {267, 200}, {423, 317}, {13, 10}};
  const std::int32_t xs[] = {0, 1, 319, 320, 517, 639};
  const std::int32_t ys[] = {0, 2, 239, 240, 479};
  for (const vga::Size& size : sizes) {
    for (std::int32_t lit_x : xs) {
      for (std::int32_t lit_y : ys) {
        std::vector<std::uint8_t> screen = blank();
        screen[lit_y * vga::WIDTH + lit_x] = DARK_GREY;
        const Shrunk shrunk = shrink(screen, size.width, size.height);
        // The shown pixels whose areas overlap the lit one.
        const std::int32_t x0 = lit_x * size.width / vga::WIDTH;
        const std::int32_t x1 = ((lit_x + 1) * size.width - 1) / vga::WIDTH;
        const std::int32_t y0 = lit_y * size.height / vga::HEIGHT;
        const std::int32_t y1 = ((lit_y + 1) * size.height - 1) / vga::HEIGHT;
        int lit = 0;
        for (std::int32_t y = 0; y < size.height; ++y) {
          for (std::int32_t x = 0; x < size.width; ++x) {
            const bool over = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            if (over) {
              lit += shrunk.at(x, y) != 0;
            } else {
              ASSERT_EQ(shrunk.at(x, y), 0u) << size.width << "x" << size.height << " at " << x << "," << y;
            }
          }
        }
        EXPECT_EQ(lit, (x1 - x0 + 1) * (y1 - y0 + 1))
            << size.width << "x" << size.height << ", screen pixel " << lit_x << "," << lit_y;
      }
    }
  }
}

TEST(Downscale, EachShownPixelIsTheAverageOfWhatItCovers) {
  // Half the pixels of every 2 x 2 block white: 255 / 2, rounded up.
  std::vector<std::uint8_t> checks = blank();
  for (int y = 0; y < vga::HEIGHT; ++y)
    for (int x = 0; x < vga::WIDTH; ++x) checks[y * vga::WIDTH + x] = (x + y) % 2 == 0 ? WHITE : 0;
  const Shrunk half = shrink(checks, 320, 240);
  for (std::uint32_t pixel : half.pixels) ASSERT_EQ(pixel, 0xFF000000u | grey(128));

  // At 3/4 of the size a shown pixel covers one screen column whole and a
  // third of the next: column 0 alone lit gives 255 * 3/4, rounded up, in
  // shown column 0, and nothing in column 1.
  std::vector<std::uint8_t> column = blank();
  for (int y = 0; y < vga::HEIGHT; ++y) column[y * vga::WIDTH] = WHITE;
  const Shrunk three_quarters = shrink(column, 480, 360);
  for (int y = 0; y < 360; ++y) {
    ASSERT_EQ(three_quarters.at(0, y), grey(192)) << y;
    ASSERT_EQ(three_quarters.at(1, y), 0u) << y;
  }

  // One colour all over stays that colour at any size.
  std::vector<std::uint8_t> brown(vga::WIDTH * vga::HEIGHT, 6);
  for (const std::uint32_t pixel : shrink(brown, 423, 317).pixels) {
    ASSERT_EQ(pixel, vga::pixel_of(vga::DEFAULT_COLORS[6], vga::PixelFormat::XRGB8888));
  }
}

// A mirror-symmetric screen shrinks to a mirror-symmetric picture, at sizes
// where the shown pixels straddle screen pixels, and the halves keep their
// colours: nothing is shifted or cut off.
TEST(Downscale, KeepsMirrorImagesAndHalves) {
  std::vector<std::uint8_t> screen = blank();
  std::uint32_t seed = 12345;
  for (int y = 0; y < vga::HEIGHT / 2; ++y) {
    for (int x = 0; x < vga::WIDTH / 2; ++x) {
      seed = seed * 1103515245u + 12345u;
      const auto colour = static_cast<std::uint8_t>((seed >> 16) & 0x0F);
      for (const int my : {y, vga::HEIGHT - 1 - y})
        for (const int mx : {x, vga::WIDTH - 1 - x}) screen[my * vga::WIDTH + mx] = colour;
    }
  }
  for (const vga::Size size : {vga::Size{267, 200}, vga::Size{423, 317}, vga::Size{101, 76}}) {
    const Shrunk shrunk = shrink(screen, size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        ASSERT_EQ(shrunk.at(x, y), shrunk.at(size.width - 1 - x, y)) << x << "," << y;
        ASSERT_EQ(shrunk.at(x, y), shrunk.at(x, size.height - 1 - y)) << x << "," << y;
      }
    }
  }

  std::vector<std::uint8_t> halves = blank();
  for (int y = 0; y < vga::HEIGHT; ++y)
    for (int x = vga::WIDTH / 2; x < vga::WIDTH; ++x) halves[y * vga::WIDTH + x] = WHITE;
  const Shrunk shrunk = shrink(halves, 267, 200);  // shown column 133 straddles the middle
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 133; ++x) ASSERT_EQ(shrunk.at(x, y), 0u);
    for (int x = 134; x < 267; ++x) ASSERT_EQ(shrunk.at(x, y), grey(255));
    ASSERT_EQ(shrunk.at(133, y), grey(128));
  }
}

TEST(Downscale, WritesOnlyItsRowsWidthOfEachPitch) {
  constexpr std::uint32_t UNTOUCHED = 0x12345678;
  std::vector<std::uint8_t> screen(vga::WIDTH * vga::HEIGHT, WHITE);
  std::vector<std::uint32_t> out(100 * 31, UNTOUCHED);
  vga::downscale(screen.data(), vga::DEFAULT_COLORS, vga::PixelFormat::XBGR8888,
                 vga::PixelTarget{out.data(), 100, 40, 30});
  for (int y = 0; y < 31; ++y) {
    for (int x = 0; x < 100; ++x) {
      ASSERT_EQ(out[y * 100 + x], x < 40 && y < 30 ? 0xFFFFFFFFu : UNTOUCHED) << x << "," << y;
    }
  }
}

}  // namespace

namespace {

// After the screen changed within a rectangle, shrinking again only the
// pixels showing it leaves the picture as shrinking the whole screen does:
// rectangles of every size and place, at preview sizes and odd ones.
TEST(Downscale, ShrinkingWhatChangedEqualsShrinkingTheWhole) {
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> colour(0, 15);
  const vga::Size sizes[] = {{320, 240}, {267, 200}, {423, 317}, {639, 479}, {13, 10}};
  const vga::Rect rects[] = {{0, 0, 1, 1},     {639, 479, 640, 480}, {100, 37, 101, 300}, {3, 200, 637, 208},
                             {0, 0, 640, 480}, {255, 255, 263, 263}, {600, 0, 640, 8}};
  for (const vga::Size& size : sizes) {
    std::vector<std::uint8_t> screen = blank();
    for (std::uint8_t& p : screen) p = static_cast<std::uint8_t>(colour(random));
    Shrunk picture = shrink(screen, size.width, size.height);
    for (const vga::Rect& rect : rects) {
      for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
        for (std::int32_t x = rect.left; x < rect.right; ++x)
          screen[y * vga::WIDTH + x] = static_cast<std::uint8_t>(colour(random));
      }
      const vga::Rect part = vga::shrunk_rect(rect, size);
      const vga::PixelTarget whole{picture.pixels.data(), size.width, size.width, size.height};
      vga::downscale_part(
          screen.data(), vga::DEFAULT_COLORS, vga::PixelFormat::XRGB8888, size, part,
          vga::pixel_target_part(whole, part.left, part.top, part.right - part.left, part.bottom - part.top));
      EXPECT_EQ(picture.pixels, shrink(screen, size.width, size.height).pixels)
          << size.width << "x" << size.height << ", changed " << rect.left << "," << rect.top << "-" << rect.right
          << "," << rect.bottom;
    }
  }
}

// One shown pixel at a time gives downscale's pixels, in either layout, at
// every size from the smallest to a pixel short of the screen's (whole
// factors of it among them, which take a way of their own), with registers
// of any colour.
TEST(Downscale, OnePixelAtATimeIsTheWholesPixel) {
  std::mt19937 random(4660);
  std::uniform_int_distribution<int> colour(0, 15);
  std::uniform_int_distribution<std::uint32_t> value(0, 0xFFFFFF);
  const vga::Size sizes[] = {{320, 240}, {160, 120}, {267, 200}, {423, 317}, {639, 479}, {13, 10}, {1, 1}, {640, 480}};
  auto shrink_to = std::make_unique<vga::Shrink>();
  for (const vga::Size& size : sizes) {
    std::vector<std::uint8_t> screen = blank();
    for (std::uint8_t& p : screen) p = static_cast<std::uint8_t>(colour(random));
    std::uint32_t registers[vga::COLORS];
    for (std::uint32_t& r : registers) r = value(random) & 0x3F3F3F;
    vga::shrink_size(*shrink_to, size);
    vga::shrink_colours(*shrink_to, registers);
    for (vga::PixelFormat format : {vga::PixelFormat::XRGB8888, vga::PixelFormat::XBGR8888}) {
      std::vector<std::uint32_t> whole(static_cast<std::size_t>(size.width) * size.height);
      vga::downscale(screen.data(), registers, format,
                     vga::PixelTarget{whole.data(), size.width, size.width, size.height});
      std::int64_t wrong = 0;
      for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x)
          wrong += vga::shrink_pixel(*shrink_to, screen.data(), format, x, y) != whole[y * size.width + x];
      }
      EXPECT_EQ(wrong, 0) << size.width << "x" << size.height;
    }
  }
}

}  // namespace
