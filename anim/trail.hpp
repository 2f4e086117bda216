// The trail: a ring of the most recent lines, each drawn in four copies
// mirrored about the screen's centre lines, the oldest erased by drawing it
// again in the background colour.
#pragma once
#include <cstdint>

#include "anim/motion.hpp"

namespace anim {

// One line of the trail, in sixteenths of a pixel.
struct LineRec {
  std::int16_t x1;
  std::int16_t y1;
  std::int16_t x2;
  std::int16_t y2;
};

constexpr std::int16_t TRAIL_SLOTS = 50;
constexpr std::int16_t MAX_X = 639;
constexpr std::int16_t MAX_Y = 479;
constexpr std::int16_t BACKGROUND = 0;

struct Trail {
  LineRec trail[TRAIL_SLOTS];
  std::int16_t trail_head;  // slot written next
  std::int16_t trail_tail;  // slot of the oldest line on the screen
};

// An empty trail.
void init_trail(Trail& trail);

// Sixteenths to pixels: the floor of value / 16 (-1 gives -1, not 0).
std::int16_t to_pixel(std::int16_t sixteenths);

// Draws the line and its three mirror images in the current colour.
void draw_mirrored(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

// Stores and draws this frame's line, then erases the oldest once the ring is full.
void trail_step(Trail& trail, const Motion& motion, std::int16_t cycle_index);

}  // namespace anim
