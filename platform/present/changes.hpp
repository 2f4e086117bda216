// The pixels that really changed since a port last showed the screen, as
// few rectangles to send. The damage says which 8 x 8 cells were drawn on; a
// line crosses a cell in a few of its pixels, and a rectangle around the
// damage holds many cells not drawn on at all. A port that keeps a copy of
// what it showed (a ShownScreen) compares the marked cells with it and sends
// the pixels that differ, merged into rectangles where sending a few
// unchanged pixels costs less than another rectangle would. Plain C++,
// freestanding: every windowed port builds it.
#pragma once
#include <cstdint>

#include "platform/present/damage.hpp"
#include "platform/vga/framebuffer.hpp"

namespace vga {

// The screen as a port last showed it: its colour indices and registers.
struct ShownScreen {
  std::uint8_t pixels[WIDTH * HEIGHT];
  std::uint32_t palette[COLORS];
};

// The most rectangles a Changes holds; more changes than that are merged.
constexpr int CHANGE_RECTS = 512;

struct Changes {
  int count;  // 0 when nothing changed
  Rect rects[CHANGE_RECTS];
};

// The screen is shown whole: shown becomes it.
void shown_take_whole(ShownScreen& shown, const Framebuffer& screen);

// Rectangles of the screen covering every pixel of damage's marked cells
// that differs from shown, in its index or in its register's colour; a
// rectangle takes in up to `waste` pixels that did not change rather than be
// two. Then shown holds the screen. Every pixel that changed since shown was
// taken lies in a marked cell (what damage_collect gives).
void collect_changes(const Framebuffer& screen, const Damage& damage, std::int32_t waste, ShownScreen& shown,
                     Changes& changes);

// The same rectangles merged further, for a port that draws them as they
// are but sends them to the display in fewer: merged covers every pixel of
// changes, taking in up to `waste` other pixels to save a rectangle.
void merge_changes(const Changes& changes, std::int32_t waste, Changes& merged);

// The waste for a port that shows the screen's WIDTH columns as shown_width
// columns of the display (twice WIDTH at a factor of 2, less in a shrunk
// picture), where a rectangle sent costs about as much as `rect_pixels`
// display pixels more.
std::int32_t change_waste(std::int32_t rect_pixels, std::int32_t shown_width);

}  // namespace vga
