// The command line of the desktop programs (lumivex on Linux and Windows):
// full screen by default, --window for a window, --seed to replay a run.
// Where the program can run as a screen saver hack (X11), it also takes the
// hack options: --root and --window-id to draw into someone else's window,
// --fps to show the frame rate. Host-side C++: the standard library is at hand.
#pragma once
#include <cstdint>
#include <string>

namespace desktop_options {

// Which options a program takes.
enum class Accepts {
  DESKTOP,           // --window, --seed, --help, --version
  DESKTOP_AND_HACK,  // those and --root, --window-id, --fps
};

struct Options {
  bool help = false;
  bool version = false;
  bool window = false;  // an ordinary window instead of full screen
  bool has_seed = false;
  std::uint16_t seed = 0;  // with has_seed: the run lumivex-record --seed replays
  bool root = false;       // draw into $XSCREENSAVER_WINDOW, or the root window when it is unset
  bool has_window_id = false;
  std::uint32_t window_id = 0;  // with has_window_id: draw into this window (it wins over root)
  bool fps = false;             // show the frame rate over the picture
};

// Usage text for program, ending in a newline.
std::string usage(const char* program, Accepts accepts = Accepts::DESKTOP);

// Fills options from argv; false with a one-line reason in error on a bad
// argument. The hack options also take one dash (-root, -window-id, -fps),
// as screen saver daemons write them.
bool parse(int argc, const char* const* argv, Options& options, std::string& error, Accepts accepts = Accepts::DESKTOP);

// A window id as X names it: decimal, or hexadecimal after 0x; 1 to 2^32 - 1.
bool parse_window_id(const char* text, std::uint32_t& id);

// A whole number from 0 to max, written with digits only: decimal, or with
// hex_allowed also 0x and hexadecimal digits. False for anything else.
bool parse_whole(const char* text, std::uint32_t max, bool hex_allowed, std::uint32_t& value);

}  // namespace desktop_options
