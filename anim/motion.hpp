// The motion of the line's four coordinates: each a position driven back and
// forth by a velocity and an acceleration, in sixteenths of a pixel.
#pragma once
#include <cstdint>

namespace anim {

struct Axis {
  std::int16_t position;      // sixteenths of a pixel
  std::int16_t velocity;      // sixteenths per frame
  std::int16_t acceleration;  // sixteenths per frame per frame; never 0
};

// The line's two endpoints, one Axis per coordinate.
struct Motion {
  Axis x1;
  Axis y1;
  Axis x2;
  Axis y2;
};

constexpr std::int16_t LIMIT_X = 9584;     // pixel column 599
constexpr std::int16_t LIMIT_Y = 7024;     // pixel row 439
constexpr std::int16_t KICK_CHANCE = 300;  // of 32768, per axis and frame

// +1 when bit 0 of one random draw is set, else -1.
std::int16_t random_sign();

// Random start values; 20 draws.
void init_motion(Motion& motion);

// One frame: positions move, velocities change, then the reversal rule runs
// on x1, x2, y1, y2; 4 to 8 draws.
void motion_step(Motion& motion);

// The reversal rule for one axis; 1 or 2 draws.
void kick_axis(Axis& axis, std::int16_t limit, std::int16_t restart_velocity);

}  // namespace anim
