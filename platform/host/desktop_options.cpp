#include "platform/host/desktop_options.hpp"

#include <cstdlib>

namespace desktop_options {

namespace {

// A whole decimal number from 0 to 65535, digits only.
bool parse_seed(const char* text, std::uint16_t& seed) {
  if (*text == '\0') return false;
  unsigned long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value > 65535) return false;
  }
  seed = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

std::string usage(const char* program) {
  return std::string("usage: ") + program +
         " [--window] [--seed S]\n"
         "  --window   run in a window instead of full screen\n"
         "  --seed S   run the frames that lumivex-record --seed S records (0 to 65535);\n"
         "             default: seeded by the clock\n"
         "  --help     show this and exit\n"
         "  --version  show the version and exit\n"
         "Any key ends the animation.\n";
}

bool parse(int argc, const char* const* argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--window") {
      options.window = true;
    } else if (arg == "--seed") {
      if (i + 1 >= argc) {
        error = "option --seed needs a value";
        return false;
      }
      const char* value = argv[++i];
      if (!parse_seed(value, options.seed)) {
        error = std::string("seed must be a whole number from 0 to 65535, not '") + value + "'";
        return false;
      }
      options.has_seed = true;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  return true;
}

}  // namespace desktop_options
