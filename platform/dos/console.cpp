// LUMIVEX.COM's clock and keyboard, as the contract takes them: the frame
// boundary only asks DOS whether a key waits (the program does not pace its
// frames), and the key is read from standard input. The test and benchmark
// builds link scripted ones instead (tests/dos/scripted_console.cpp).
// Depends on: console.hpp.
#include "platform/dos/console.hpp"

#include "platform/platform.hpp"

namespace platform {

std::int32_t time(std::int32_t* t) {
  const std::int32_t now = dos::clock_seconds();
  if (t != nullptr) *t = now;
  return now;
}

std::int16_t key_waiting() { return dos::key_ready() ? 1 : 0; }

std::int16_t read_key() { return dos::read_character(); }

}  // namespace platform
