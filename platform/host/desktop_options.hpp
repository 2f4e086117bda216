// The command line of the desktop programs (lumivex on Linux and Windows):
// full screen by default, --window for a window, --seed to replay a run.
// Host-side C++: the standard library is at hand.
#pragma once
#include <cstdint>
#include <string>

namespace desktop_options {

struct Options {
  bool help = false;
  bool version = false;
  bool window = false;  // an ordinary window instead of full screen
  bool has_seed = false;
  std::uint16_t seed = 0;  // with has_seed: the run lumivex-record --seed replays
};

// Usage text for program, ending in a newline.
std::string usage(const char* program);

// Fills options from argv; false with a one-line reason in error on a bad
// argument.
bool parse(int argc, const char* const* argv, Options& options, std::string& error);

}  // namespace desktop_options
