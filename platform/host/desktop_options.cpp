#include "platform/host/desktop_options.hpp"

namespace desktop_options {

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

bool parse_seed(const char* text, std::uint16_t& seed) {
  std::uint32_t value = 0;
  if (!parse_whole(text, 65535, false, value)) return false;
  seed = static_cast<std::uint16_t>(value);
  return true;
}

// The hack options, in either spelling: --root or -root.
bool is_hack_option(const std::string& arg, const char* name) {
  return arg == std::string("--") + name || arg == std::string("-") + name;
}

}  // namespace

bool parse_whole(const char* text, std::uint32_t max, bool hex_allowed, std::uint32_t& value) {
  unsigned base = 10;
  if (hex_allowed && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  if (*text == '\0') return false;
  std::uint64_t parsed = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const int digit = digit_value(*p);
    if (digit >= static_cast<int>(base)) return false;
    parsed = parsed * base + static_cast<unsigned>(digit);
    if (parsed > max) return false;
  }
  value = static_cast<std::uint32_t>(parsed);
  return true;
}

bool parse_window_id(const char* text, std::uint32_t& id) {
  std::uint32_t value = 0;
  if (!parse_whole(text, 0xFFFFFFFFu, true, value) || value == 0) return false;  // 0 is None, never a window
  id = value;
  return true;
}

std::string usage(const char* program, Accepts accepts) {
  const bool hack = accepts == Accepts::DESKTOP_AND_HACK;
  std::string text = std::string("usage: ") + program + " [--window] [--seed S]" +
                     (hack ? " [--root | --window-id ID] [--fps]" : "") +
                     "\n"
                     "  --window   run in a window instead of full screen\n"
                     "  --seed S   run the frames that lumivex-record --seed S records (0 to 65535);\n"
                     "             default: seeded by the clock\n";
  if (hack) {
    text +=
        "  --root, -root\n"
        "             run as a screen saver hack: draw into the window named by\n"
        "             XSCREENSAVER_WINDOW, or into the root window when it is unset\n"
        "  --window-id ID, -window-id ID\n"
        "             run as a screen saver hack in the window ID (decimal or 0x hex)\n"
        "  --fps, -fps\n"
        "             show the frame rate over the picture\n";
  }
  text +=
      "  --help     show this and exit\n"
      "  --version  show the version and exit\n";
  text += hack ? "Any key ends the animation; a hack runs until it is stopped or its window goes.\n"
               : "Any key ends the animation.\n";
  return text;
}

bool parse(int argc, const char* const* argv, Options& options, std::string& error, Accepts accepts) {
  const bool hack = accepts == Accepts::DESKTOP_AND_HACK;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--window") {
      options.window = true;
    } else if (arg == "--seed" || (hack && is_hack_option(arg, "window-id"))) {  // the two that take a value
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
      const char* value = argv[++i];
      const bool seed = arg == "--seed";
      if (seed ? !parse_seed(value, options.seed) : !parse_window_id(value, options.window_id)) {
        error = std::string(seed ? "seed must be a whole number from 0 to 65535"
                                 : "a window id is a nonzero decimal or 0x hexadecimal number") +
                ", not '" + value + "'";
        return false;
      }
      (seed ? options.has_seed : options.has_window_id) = true;
    } else if (hack && is_hack_option(arg, "root")) {
      options.root = true;
    } else if (hack && is_hack_option(arg, "fps")) {
      options.fps = true;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  if (options.window && (options.root || options.has_window_id)) {
    error = "--window cannot go with --root or --window-id";
    return false;
  }
  return true;
}

}  // namespace desktop_options
