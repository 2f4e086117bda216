// The command line of the desktop programs (lumivex on Linux and Windows):
// full screen by default, --window for a window, --seed to replay a run,
// --delay and --fps for the pace and the frame rate shown. Where the program
// can run as a screen saver hack (X11), it also takes the options every
// XScreenSaver hack takes: --root and --window-id to draw into someone else's
// window, --display, and the harmless -install, -noinstall and -visual.
// Every option may be written with one dash or two, as X programs write
// them. Host-side C++: the standard library is at hand.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/frame_pacer.hpp"

namespace desktop_options {

// Which options a program takes.
enum class Accepts {
  DESKTOP,           // --window, --fullscreen, --seed, --delay, --fps, --help, --version
  DESKTOP_AND_HACK,  // those and --root, --window-id, --display, -install, -visual
};

// --delay: microseconds from one frame to the next, as for every
// XScreenSaver hack (pacing::DEFAULT_DELAY_US unless told; 0 unpaced).
constexpr std::uint32_t MAX_DELAY_US = 10000000;  // one frame every 10 s

struct Options {
  bool help = false;
  bool version = false;
  bool window = false;  // an ordinary window instead of full screen
  bool has_seed = false;
  std::uint16_t seed = 0;  // with has_seed: the run lumivex-record --seed replays
  bool root = false;       // draw into $XSCREENSAVER_WINDOW, or the root window when it is unset
  bool has_window_id = false;
  std::uint32_t window_id = 0;  // with has_window_id: draw into this window (it wins over root and window)
  bool has_display = false;
  std::string display;  // with has_display: the X display to draw on, instead of $DISPLAY
  bool has_fps = false;
  bool fps = false;  // with has_fps: show the frame rate over the picture (or not, -no-fps)
  bool has_delay = false;
  std::uint32_t delay_us = pacing::DEFAULT_DELAY_US;  // with has_delay: microseconds from one frame to the next
};

// Usage text for program, ending in a newline.
std::string usage(const char* program, Accepts accepts = Accepts::DESKTOP);

// Fills options from argv; false with a one-line reason in error on a bad
// argument. Of --window, --fullscreen and --root the last one given counts,
// and --window-id wins over all three, as for XScreenSaver's hacks.
bool parse(int argc, const char* const* argv, Options& options, std::string& error, Accepts accepts = Accepts::DESKTOP);

// A window id as X names it: decimal, or hexadecimal after 0x; 1 to 2^32 - 1.
bool parse_window_id(const char* text, std::uint32_t& id);

// A whole number from 0 to max, written with digits only: decimal, or with
// hex_allowed also 0x and hexadecimal digits. False for anything else.
bool parse_whole(const char* text, std::uint32_t max, bool hex_allowed, std::uint32_t& value);

}  // namespace desktop_options
