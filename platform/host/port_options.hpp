// The command line of the ports' programs (lumivex on Linux and Windows, the
// template port): every port takes --seed to replay a run, --help and
// --version, and picks the groups of shared options it wants as flags (Takes):
// --window and --fullscreen, --delay for the pace, --fps for the frame rate
// shown, and where the program can run as a screen saver hack (X11) the
// options every XScreenSaver hack takes: --root and --window-id to draw into
// someone else's window, --display, and the harmless -install, -noinstall and
// -visual. A port adds options of its own (PortOption), parsed and listed in
// the usage with the shared ones. Every option may be written with one dash
// or two, as X programs write them. Host-side C++: the standard library is at
// hand.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/frame_pacer.hpp"

namespace port_options {

// Which shared options a program takes beside --seed, --help and --version:
// any of these flags, or'ed together.
using Takes = unsigned;
constexpr Takes COMMON = 0;                      // --seed, --help, --version only
constexpr Takes WINDOW = 1u << 0;                // --window, --fullscreen
constexpr Takes DELAY = 1u << 1;                 // --delay USECS
constexpr Takes FPS = 1u << 2;                   // --fps, --no-fps
constexpr Takes HACK = 1u << 3;                  // --root, --window-id, --display, -install, -noinstall, -visual
constexpr Takes DESKTOP = WINDOW | DELAY | FPS;  // the desktop programs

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

// An option of a port's own: name ("--frames"), followed by a value when
// value names one for the usage ("N"). take is handed the value (null for an
// option without one) and returns false, with a one-line reason in error,
// when it is not good.
struct PortOption {
  const char* name;
  const char* value;  // null: the option takes no value
  const char* help;   // what it does, in a line of the usage
  std::function<bool(const char* value, std::string& error)> take;
};

// Usage text for program, ending in a newline.
std::string usage(const char* program, Takes takes, const std::vector<PortOption>& own = {});

// What --help or --version prints: the usage, or "<program> <version>\n".
std::string help_or_version(const char* program, const Options& options, Takes takes,
                            const std::vector<PortOption>& own = {});

// Fills options from argv, and hands the port's own options to their take;
// false with a one-line reason in error on a bad argument. Of --window,
// --fullscreen and --root the last one given counts, and --window-id wins
// over all three, as for XScreenSaver's hacks.
bool parse(int argc, const char* const* argv, Options& options, std::string& error, Takes takes,
           const std::vector<PortOption>& own = {});

// The start of a program on the standard streams: reads argv into options;
// a bad argument is one line on standard error, and --help and --version are
// printed (a failed write said on standard error). -1 when the program goes
// on, else the status it ends with: 2 for a bad argument or a failed write,
// 0 after --help or --version.
int read_command_line(const char* program, int argc, const char* const* argv, Options& options, Takes takes,
                      const std::vector<PortOption>& own = {});

// A window id as X names it: decimal, or hexadecimal after 0x; 1 to 2^32 - 1.
bool parse_window_id(const char* text, std::uint32_t& id);

// A whole number from 0 to max, written with digits only: decimal, or with
// hex_allowed also 0x and hexadecimal digits. False for anything else.
bool parse_whole(const char* text, std::uint32_t max, bool hex_allowed, std::uint32_t& value);

}  // namespace port_options
