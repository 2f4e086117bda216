/*
 * Keeps recent lines in a ring and draws each in four mirrored copies. trail_step stores the
 * motion's positions at the head and draws them; when the head then meets the tail, it redraws the
 * tail's line in the background colour. Drawing and erasing share one conversion from sixteenths,
 * so both cover the same pixels.
 */
#include "anim/trail.hpp"

#include "platform/platform.hpp"

namespace anim {

// to_pixel depends on this for positions left of or above the screen.
static_assert((-1 >> 4) == -1, "signed right shift must keep the sign");

namespace {

std::int16_t next_slot(std::int16_t slot) {
  ++slot;
  return slot == TRAIL_SLOTS ? 0 : slot;
}

void draw_segment(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  platform::move_to(x1, y1);
  platform::line_to(x2, y2);
}

void draw_line(const LineRec& line) { draw_mirrored(line.x1, line.y1, line.x2, line.y2); }

}  // namespace

void init_trail(Trail& trail) {
  trail.trail_head = 0;
  trail.trail_tail = 0;
}

std::int16_t to_pixel(std::int16_t sixteenths) { return static_cast<std::int16_t>(sixteenths >> 4); }

void draw_mirrored(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  const std::int16_t px1 = to_pixel(x1);
  const std::int16_t py1 = to_pixel(y1);
  const std::int16_t px2 = to_pixel(x2);
  const std::int16_t py2 = to_pixel(y2);
  // Mirroring works on whole pixels, so column 0 maps to 639 and column 599 to 40.
  const auto mx = [](std::int16_t x) { return static_cast<std::int16_t>(MAX_X - x); };
  const auto my = [](std::int16_t y) { return static_cast<std::int16_t>(MAX_Y - y); };
  draw_segment(px1, py1, px2, py2);
  draw_segment(mx(px1), py1, mx(px2), py2);
  draw_segment(px1, my(py1), px2, my(py2));
  draw_segment(mx(px1), my(py1), mx(px2), my(py2));
}

void trail_step(Trail& trail, const Motion& motion, std::int16_t cycle_index) {
  LineRec& newest = trail.trail[trail.trail_head];
  newest.x1 = motion.x1.position;
  newest.y1 = motion.y1.position;
  newest.x2 = motion.x2.position;
  newest.y2 = motion.y2.position;
  platform::set_color(cycle_index);
  draw_line(newest);
  trail.trail_head = next_slot(trail.trail_head);
  // Equal indices right after a store can only mean a full ring.
  if (trail.trail_head != trail.trail_tail) return;
  // The 50th store brings the head back to slot 0, where the tail still is; erasing that line
  // leaves 49 on the screen. It must happen now, since the next frame overwrites this slot.
  platform::set_color(BACKGROUND);
  draw_line(trail.trail[trail.trail_tail]);
  trail.trail_tail = next_slot(trail.trail_tail);
}

}  // namespace anim
