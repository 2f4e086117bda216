// What changed on the screen since it was last shown, as a few rectangles.
#pragma once
#include <cstdint>

#include "platform/vga/geometry.hpp"

namespace vga {

// Pixels left <= x < right, top <= y < bottom.
struct Rect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

constexpr int DAMAGE_RECTS = 64;

struct Damage {
  int count;  // rectangles in use; 0 when nothing changed
  Rect rects[DAMAGE_RECTS];
};

inline void damage_whole_screen(Damage& damage) {
  damage.count = 1;
  damage.rects[0] = Rect{0, 0, WIDTH, HEIGHT};
}

}  // namespace vga
