/*
 * Turns a program's command line into an Options value, and writes the usage text from the same
 * table that parsing reads, so the two stay in step. read_command_line is the outer step: it calls
 * parse, then either prints the help or version or tells the caller to go on. For each argument
 * parse looks first among the port's own options, then in OPTION_ROWS, and hands a match to
 * take_value or take_flag. The takes flags decide which rows exist for a program, both in parsing
 * and in the usage.
 */
#include "platform/host/port_options.hpp"

#include <cstdio>
#include <cstring>

namespace port_options {

namespace {

// Several names may share an id, so what a row does with the next argument follows from its value
// field: -install and -visual are both IGNORED, yet only -visual consumes one.
enum class Id {
  HELP,
  VERSION,
  WINDOW,
  FULLSCREEN,
  SEED,
  DELAY,
  FPS,
  NO_FPS,
  ROOT,
  WINDOW_ID,
  DISPLAY,
  IGNORED,  // XScreenSaver's colour map and visual choices: nothing to choose here
  MONO,
};

struct OptionRow {
  const char* name;  // without its dashes
  Id id;
  Takes group;        // the flag a program takes it with; COMMON: every program
  // Also tells parse whether to consume the next argument.
  const char* value;  // the value's name in the usage, or nullptr for none
  const char* help;   // lines of the usage; empty for an option it does not list
};

// Row order is the order of the usage. A new id also needs a case in take_value or take_flag,
// whose defaults accept an option and do nothing. The delay's range is spelled out in its help
// text, so it has to change together with MAX_DELAY_US.
const OptionRow OPTION_ROWS[] = {
    {"window", Id::WINDOW, WINDOW, nullptr, "run in a window instead of full screen"},
    {"fullscreen", Id::FULLSCREEN, WINDOW, nullptr, "fill the screen (the default)"},
    {"seed", Id::SEED, COMMON, "S",
     "run the frames that lumivex-record --seed S records\n"
     "(0 to 65535); default: seeded by the clock"},
    {"delay", Id::DELAY, DELAY, "USECS",
     "microseconds from one frame to the next, 0 to 10000000:\n"
     "16666 (the default) gives 60 frames a second, 100000\n"
     "gives 10, 0 draws as fast as the display takes them"},
    {"fps", Id::FPS, FPS, nullptr, "show the frame rate over the picture"},
    {"no-fps", Id::NO_FPS, FPS, nullptr, "do not (the default)"},
    {"root", Id::ROOT, HACK, nullptr,
     "run as a screen saver hack: draw into the window named by\n"
     "XSCREENSAVER_WINDOW, or into the root window when it is unset"},
    {"window-id", Id::WINDOW_ID, HACK, "ID",
     "run as a screen saver hack in the window ID (decimal,\n"
     "or hexadecimal after 0x)"},
    {"display", Id::DISPLAY, HACK, "NAME", "the X display to draw on, instead of $DISPLAY"},
    {"install", Id::IGNORED, HACK, nullptr, ""},
    {"noinstall", Id::IGNORED, HACK, nullptr, ""},
    {"visual", Id::IGNORED, HACK, "ID",
     "taken and ignored, as are -install and -noinstall: the\n"
     "picture is drawn in the visual and colour map of the\n"
     "window it goes into"},
    {"mono", Id::MONO, HACK, nullptr, ""},
    {"help", Id::HELP, COMMON, nullptr, "show this and exit"},
    {"version", Id::VERSION, COMMON, nullptr, "show the version and exit"},
};

// COMMON is compared for equality rather than masked, so its rows are taken whatever flags takes
// holds.
bool taken(Takes takes, const OptionRow& row) { return row.group == COMMON || (takes & row.group) != 0; }

constexpr std::size_t HELP_COLUMN = 18;

// A character that is no digit gives 99, above both bases, so parse_whole needs a single
// comparison to refuse 'g' in hexadecimal and 'a' in decimal.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The option arg names, in either spelling: --root or -root.
const OptionRow* find_row(const std::string& arg, Takes takes) {
  // Two dashes are tried first; otherwise "--root" would count as one dash followed by "-root" and
  // match no row.
  const std::size_t dashes = arg.compare(0, 2, "--") == 0 ? 2 : arg.compare(0, 1, "-") == 0 ? 1 : 0;
  if (dashes == 0) return nullptr;
  for (const OptionRow& row : OPTION_ROWS) {
    // The whole name has to match, so "--win" is not short for --window. A row outside takes is
    // passed over, and its option is then reported as unknown.
    if (taken(takes, row) && arg.compare(dashes, std::string::npos, row.name) == 0) return &row;
  }
  return nullptr;
}

// An option as the usage shows it: its name, then its value's name if any.
std::string spelled(const std::string& name, const char* value) { return value != nullptr ? name + " " + value : name; }

// A port's own option, named with two dashes: arg names it with two or one.
const PortOption* find_own(const std::vector<PortOption>& own, const std::string& arg) {
  for (const PortOption& option : own) {
    // Adding a dash turns "-name" into "--name"; an argument that already has two would get three
    // and fail this second test.
    if (arg == option.name || "-" + arg == option.name) return &option;
  }
  return nullptr;
}

// Takes an option's value; false with the reason in error.
bool take_value(const OptionRow& row, const std::string& arg, const char* value, Options& options, std::string& error) {
  std::uint32_t number = 0;
  switch (row.id) {
    case Id::SEED:
      if (!parse_whole(value, 65535, false, number)) {
        error = std::string("seed must be a whole number from 0 to 65535, not '") + value + "'";
        return false;
      }
      options.has_seed = true;
      options.seed = static_cast<std::uint16_t>(number);
      return true;
    case Id::DELAY:
      // Parsed straight into options: parse_whole writes only on success, so a refused value
      // leaves the earlier delay in place.
      if (!parse_whole(value, MAX_DELAY_US, false, options.delay_us)) {
        error = std::string("the delay is a whole number of microseconds from 0 to ") + std::to_string(MAX_DELAY_US) +
                ", not '" + value + "'";
        return false;
      }
      options.has_delay = true;
      return true;
    case Id::WINDOW_ID:
      if (!parse_window_id(value, options.window_id)) {
        error = std::string("a window id is a nonzero decimal or 0x hexadecimal number, not '") + value + "'";
        return false;
      }
      options.has_window_id = true;
      return true;
    case Id::DISPLAY:
      if (*value == '\0') {
        error = "option " + arg + " needs a display name, such as :0";
        return false;
      }
      options.has_display = true;
      options.display = value;
      return true;
    default: return true;  // -visual: ignored
  }
}

void take_flag(Id id, Options& options) {
  switch (id) {
    case Id::HELP: options.help = true; break;
    case Id::VERSION: options.version = true; break;
    case Id::WINDOW:
    case Id::FULLSCREEN:
    case Id::ROOT:
      // The three exclude one another and each sets both fields, so the last given counts: "--root
      // --window" ends with window true and root false.
      options.window = id == Id::WINDOW;
      options.root = id == Id::ROOT;
      break;
    case Id::FPS:
    case Id::NO_FPS:
      options.has_fps = true;
      options.fps = id == Id::FPS;
      break;
    default: break;
  }
}

// One option's lines of the usage: its help from HELP_COLUMN, after the
// option or, when that is too long, on a line of its own.
void add_usage_lines(std::string& text, const std::string& option, const char* help) {
  const std::string name = "  " + option;
  // At least one space must separate option and help. With the two-space indent, "--window-id ID"
  // takes 16 columns and is padded to 18; an option of 16 characters or more gets its own line.
  if (name.size() + 1 > HELP_COLUMN) {
    text += name + "\n";
    text.append(HELP_COLUMN, ' ');
  } else {
    text += name + std::string(HELP_COLUMN - name.size(), ' ');
  }
  // The line break after the help comes from this loop, so an empty help would leave the line
  // unfinished; usage skips table rows that have none.
  for (const char* line = help; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
    if (line != help) text.append(HELP_COLUMN, ' ');
    text.append(line, length).append("\n");
    line += length + (end != nullptr ? 1 : 0);
  }
}

}  // namespace

bool parse_whole(const char* text, std::uint32_t max, bool hex_allowed, std::uint32_t& value) {
  unsigned base = 10;
  // text[1] is read only after a '0', so an empty string is not read past its end. A bare "0x" is
  // refused by the emptiness test below.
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
    // Checked at each digit, so parsed is at most 2^32 - 1 before the next multiplication and
    // cannot overflow 64 bits however long the text. With max 65535, "65536" reaches 6553 and then
    // fails at its last digit.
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

std::string usage(const char* program, Takes takes, const std::vector<PortOption>& own) {
  const bool hack = (takes & HACK) != 0;
  std::string text = std::string("usage: ") + program + ((takes & WINDOW) != 0 ? " [--window | --fullscreen]" : "") +
                     " [--seed S]" + ((takes & DELAY) != 0 ? " [--delay USECS]" : "") +
                     ((takes & FPS) != 0 ? " [--fps]" : "") +
                     (hack ? "\n       [--root | --window-id ID] [--display NAME]" : "");
  for (const PortOption& option : own) text += " [" + spelled(option.name, option.value) + "]";
  text += "\n";
  for (const OptionRow& row : OPTION_ROWS) {
    // Help and version are held back so that they come last, after the port's own options.
    if (!taken(takes, row) || *row.help == '\0' || row.id == Id::HELP || row.id == Id::VERSION) continue;
    add_usage_lines(text, spelled(std::string("--") + row.name, row.value), row.help);
  }
  for (const PortOption& option : own) add_usage_lines(text, spelled(option.name, option.value), option.help);
  for (const OptionRow& row : OPTION_ROWS) {
    if (row.id == Id::HELP || row.id == Id::VERSION) add_usage_lines(text, std::string("--") + row.name, row.help);
  }
  // The examples name only options this program takes: "-window, -delay 100000" with both flags,
  // "-seed 5" with neither.
  std::string examples = (takes & WINDOW) != 0 ? "-window" : "";
  if ((takes & DELAY) != 0) examples += (examples.empty() ? "" : ", ") + std::string("-delay 100000");
  text += "Each option may also be written with one dash (" + (examples.empty() ? "-seed 5" : examples) + ").\n";
  // A program that takes none of the display's options has no keyboard (the template).
  if (hack) {
    text += "Any key ends the animation; a hack runs until it is stopped or its window goes.\n";
  } else if (takes != COMMON) {
    text += "Any key ends the animation.\n";
  }
  return text;
}

std::string help_or_version(const char* program, const Options& options, Takes takes,
                            const std::vector<PortOption>& own) {
  // Help wins when both are given.
  return options.help ? usage(program, takes, own) : std::string(program) + " " LUMIVEX_VERSION "\n";
}

// Returns -1 when the program should go on, otherwise its exit status: 0 once the help or version
// is written, 2 for a bad command line or failed output.
int read_command_line(const char* program, int argc, const char* const* argv, Options& options, Takes takes,
                      const std::vector<PortOption>& own) {
  std::string error;
  if (!parse(argc, argv, options, error, takes, own)) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program, error.c_str());
    return 2;
  }
  if (!options.help && !options.version) return -1;
  const std::string text = help_or_version(program, options, takes, own);
  // Output may sit in the buffer after fputs, so a failed write may show only at the flush.
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (!written) std::fprintf(stderr, "%s: cannot write standard output\n", program);
  return written ? 0 : 2;
}

// Stops at the first bad argument, leaving in options what came before it; a later mistake
// therefore beats an earlier --help.
bool parse(int argc, const char* const* argv, Options& options, std::string& error, Takes takes,
           const std::vector<PortOption>& own) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The port's own options come first, so one that shares a name with a table row hides it.
    if (const PortOption* option = find_own(own, arg)) {
      if (option->value != nullptr && i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
      if (!option->take(option->value != nullptr ? argv[++i] : nullptr, error)) return false;
      continue;
    }
    const OptionRow* row = find_row(arg == "-h" ? "--help" : arg, takes);
    if (row == nullptr) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    if (row->id == Id::MONO) {
      error = "option " + arg + " is not supported: Lumivex draws in colour only";
      return false;
    }
    if (row->value == nullptr) {
      take_flag(row->id, options);
      continue;
    }
    if (i + 1 >= argc) {
      error = "option " + arg + " needs a value";
      return false;
    }
    // The next argument is the value even if it starts with a dash: "--display --root" names a
    // display "--root".
    if (!take_value(*row, arg, argv[++i], options, error)) return false;
  }
  // Done after the loop so that the order of the options does not matter.
  if (options.has_window_id) options.window = false;  // the window given wins over one of its own
  return true;
}

}  // namespace port_options
