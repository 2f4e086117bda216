// The one random source of every target: a 32-bit linear congruential
// generator whose results are bits 16..30 of the state.
#include "platform/platform.hpp"

namespace platform {

namespace {
std::uint32_t random_state = 1;
}

std::int16_t rand() {
  random_state = random_state * 214013u + 2531011u;
  return static_cast<std::int16_t>((random_state >> 16) & 0x7FFFu);
}

void srand(std::uint16_t seed) { random_state = seed; }

}  // namespace platform
