/*
 * Moves four independent coordinates in 16-bit integers and turns them round by chance or beyond a
 * limit. motion_step advances all four before kick_axis tests them, so a reversal shapes the next
 * frame and leaves the current position alone. The random draws share one source, so their order
 * and number decide the path that a seed gives.
 */
#include "anim/motion.hpp"

#include "platform/platform.hpp"

namespace anim {

namespace {

// The sum is formed in int and then narrowed, so 32767 + 1 wraps to -32768 instead of overflowing.
std::int16_t sum16(std::int16_t a, std::int16_t b) { return static_cast<std::int16_t>(a + b); }

// A draw's low bits as a magnitude of 0..63 with a random sign; the sign is
// drawn first.
std::int16_t signed_draw(std::int16_t mask, std::int16_t bias) {
  // Separate statements fix the order of the two draws; inside one product the compiler could
  // choose it.
  const std::int16_t sign = random_sign();
  // With mask 3 and bias 1 the magnitude is 1..4, which keeps an acceleration from being 0.
  const std::int16_t magnitude = static_cast<std::int16_t>((platform::rand() & mask) + bias);
  return static_cast<std::int16_t>(sign * magnitude);
}

std::int16_t direction_of(std::int16_t value) { return value < 0 ? -1 : 1; }

// The position moves by the old velocity: position 100, velocity 10, acceleration -3 become 110
// and 7.
void advance(Axis& axis) {
  axis.position = sum16(axis.position, axis.velocity);
  axis.velocity = sum16(axis.velocity, axis.acceleration);
}

}  // namespace

std::int16_t random_sign() { return (platform::rand() & 1) ? 1 : -1; }

void init_motion(Motion& motion) {
  // The range 0..16383 reaches pixel 1023, so a start may lie beyond the limit until kick_axis
  // turns it back.
  motion.x1.position = static_cast<std::int16_t>(platform::rand() & 0x3FFF);
  motion.y1.position = static_cast<std::int16_t>(platform::rand() & 0x3FFF);
  motion.x2.position = static_cast<std::int16_t>(platform::rand() & 0x3FFF);
  motion.y2.position = static_cast<std::int16_t>(platform::rand() & 0x3FFF);
  // The velocities alone are drawn with both x coordinates first.
  motion.x1.velocity = signed_draw(63, 0);
  motion.x2.velocity = signed_draw(63, 0);
  motion.y1.velocity = signed_draw(63, 0);
  motion.y2.velocity = signed_draw(63, 0);
  motion.x1.acceleration = signed_draw(3, 1);
  motion.y1.acceleration = signed_draw(3, 1);
  motion.x2.acceleration = signed_draw(3, 1);
  motion.y2.acceleration = signed_draw(3, 1);
}

void motion_step(Motion& motion) {
  advance(motion.x1);
  advance(motion.y1);
  advance(motion.x2);
  advance(motion.y2);
  kick_axis(motion.x1, LIMIT_X, 0);
  kick_axis(motion.x2, LIMIT_X, 1);
  kick_axis(motion.y1, LIMIT_Y, 0);
  kick_axis(motion.y2, LIMIT_Y, 1);
}

void kick_axis(Axis& axis, std::int16_t limit, std::int16_t restart_velocity) {
  const std::int16_t r = platform::rand();  // taken whatever the position
  if (!(r < KICK_CHANCE || axis.position < 0 || axis.position > limit)) return;
  const std::int16_t da = direction_of(axis.acceleration);
  // Inside the band the position counts as positive, so a chance kick reverses only a positive
  // acceleration.
  const std::int16_t dp = direction_of(axis.position);
  if (da != dp) return;  // already heading back into the band
  const std::int16_t magnitude = static_cast<std::int16_t>((platform::rand() & 3) + 1);
  axis.acceleration = static_cast<std::int16_t>(-da * magnitude);
  axis.velocity = restart_velocity;
}

}  // namespace anim
