/*
 * Turns a desktop program's command line into an Options record and builds the usage text that
 * describes it. parse walks the arguments once, left to right, trying the port's own options
 * before the shared ones, and number values go through parse_whole by way of parse_seed or
 * parse_window_id. The Accepts level decides both what parse takes and what usage prints, so a
 * change to one needs the same change in the other. Failure is a false return, and options set by
 * earlier arguments stay set.
 */
#include "platform/host/desktop_options.hpp"

namespace desktop_options {

namespace {

// 99 lies above either base, so the caller's one test against the base refuses stray characters
// and also letters in a decimal number: 'a' gives 10, too large for base 10 but valid in base 16.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The limit of 65535 makes the narrowing cast lossless; seed keeps its old value on failure.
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

// One option's lines of the usage: its help from the 14th column, on a line
// of its own when the option is longer than the space before it.
std::string usage_lines(const std::string& option, const char* help) {
  constexpr std::size_t HELP_COLUMN = 13;
  std::string text = "  " + option;
  // The + 1 keeps at least one space before the help: "  --seed S" is 10 characters and gets 3
  // spaces, while 13 or more move the help to the next line.
  text += text.size() + 1 <= HELP_COLUMN ? std::string(HELP_COLUMN - text.size(), ' ')
                                         : "\n" + std::string(HELP_COLUMN, ' ');
  return text + help + "\n";
}

std::string spelled(const PortOption& option) {
  return std::string(option.name) + (option.value != nullptr ? std::string(" ") + option.value : "");
}

// The result points into own, so it holds only while that vector is unchanged; with duplicate
// names the first entry wins.
const PortOption* find_own(const std::vector<PortOption>& own, const std::string& arg) {
  for (const PortOption& option : own) {
    if (arg == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

bool parse_whole(const char* text, std::uint32_t max, bool hex_allowed, std::uint32_t& value) {
  unsigned base = 10;
  if (hex_allowed && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  // Tested after the prefix is skipped, so a bare "0x" is refused like an empty string.
  if (*text == '\0') return false;
  std::uint64_t parsed = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const int digit = digit_value(*p);
    if (digit >= static_cast<int>(base)) return false;
    parsed = parsed * base + static_cast<unsigned>(digit);
    // Checking after each digit keeps parsed within 32 bits before the next multiplication, so
    // input of any length cannot overflow: with max 65535, "65536" reaches 6553, then 65536, and
    // fails.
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

std::string usage(const char* program, Accepts accepts, const std::vector<PortOption>& own) {
  const bool hack = accepts == Accepts::DESKTOP_AND_HACK;
  const bool window = accepts != Accepts::COMMON;
  std::string text = std::string("usage: ") + program + (window ? " [--window]" : "") + " [--seed S]" +
                     (hack ? " [--root | --window-id ID] [--fps]" : "");
  for (const PortOption& option : own) text += " [" + spelled(option) + "]";
  text += "\n";
  if (window) text += "  --window   run in a window instead of full screen\n";
  text +=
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
  for (const PortOption& option : own) text += usage_lines(spelled(option), option.help);
  text +=
      "  --help     show this and exit\n"
      "  --version  show the version and exit\n";
  if (hack) {
    text += "Any key ends the animation; a hack runs until it is stopped or its window goes.\n";
  } else if (window) {
    text += "Any key ends the animation.\n";
  }
  return text;
}

bool parse(int argc, const char* const* argv, Options& options, std::string& error, Accepts accepts,
           const std::vector<PortOption>& own) {
  const bool hack = accepts == Accepts::DESKTOP_AND_HACK;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (const PortOption* option = find_own(own, arg)) {
      // Checked before ++i below, which would otherwise step past the last argument.
      if (option->value != nullptr && i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
      if (!option->take(option->value != nullptr ? argv[++i] : nullptr, error)) return false;
    } else if (arg == "--help" || arg == "-h") {
      // Only sets a flag and parsing goes on, so a bad argument after --help still makes parse
      // fail.
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--window" && accepts != Accepts::COMMON) {
      options.window = true;
    } else if (arg == "--seed" || (hack && is_hack_option(arg, "window-id"))) {  // the two that take a value
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
      // The next argument is the value whatever it looks like: "--seed --window" fails as a bad
      // seed.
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
  // Tested after the loop so that the order of the options does not matter.
  if (options.window && (options.root || options.has_window_id)) {
    error = "--window cannot go with --root or --window-id";
    return false;
  }
  return true;
}

}  // namespace desktop_options
