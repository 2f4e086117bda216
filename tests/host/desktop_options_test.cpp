// The desktop programs' command line: what each program takes, and the
// one-line reason for what it does not.
#include "platform/host/desktop_options.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using desktop_options::Accepts;

// Feeds argument lists to the shared command-line parser and checks what comes back: the options
// that were set, or the one-line reason for a refusal. The tests are tables whose rows pair
// arguments with the set of options a program accepts, since the same word may be good for one
// program and unknown to another. This helper builds the argument vector, and summary flattens the
// parsed options into a string that a row can state whole. The last test calls the parser
// directly, because it also passes options of the port's own and records what their callbacks
// receive.
bool parse(const std::vector<const char*>& args, desktop_options::Options& options, std::string& error,
           Accepts accepts) {
  // The parser does not treat the first entry as an option, so a program name has to stand there.
  // A row of {"--seed", "7"} is passed with a count of 3, and an empty row with a count of 1.
  std::vector<const char*> argv = {"lumivex"};
  argv.insert(argv.end(), args.begin(), args.end());
  return desktop_options::parse(static_cast<int>(argv.size()), argv.data(), options, error, accepts);
}

// What a good command line comes to, as one string: the options that are on.
std::string summary(const desktop_options::Options& o) {
  // The order of the parts is fixed here, not by the command line: --fps --window --seed 7 comes
  // out as " window seed=7 fps". Every part starts with a space, so a row's expected text does
  // too, and no options at all give an empty string.
  std::string s;
  if (o.help) s += " help";
  if (o.version) s += " version";
  if (o.window) s += " window";
  // The flag is tested rather than the number, because 0 is a valid seed: --seed 0 must read "
  // seed=0", unlike a command line without a seed.
  if (o.has_seed) s += " seed=" + std::to_string(o.seed);
  if (o.root) s += " root";
  if (o.has_window_id) s += " window-id=" + std::to_string(o.window_id);
  if (o.has_display) s += " display=" + o.display;
  // Three outcomes are told apart: nothing asked, the rate asked for, and the rate refused. Only
  // the last two leave a word in the string.
  if (o.has_fps) s += o.fps ? " fps" : " no-fps";
  if (o.has_delay) s += " delay=" + std::to_string(o.delay_us);
  return s;
}

TEST(DesktopOptions, TakeTheirValues) {
  const Accepts BOTH = Accepts::DESKTOP_AND_HACK;
  struct Case {
    std::vector<const char*> args;
    Accepts accepts;
    const char* summary;
  };
  // Window ids are compared in decimal however they were typed: 0x1a00007 is 16777216 + 10485760 +
  // 7 = 27262983, and 0XFFFFFFFF is the largest 32-bit value, 4294967295.
  const Case cases[] = {
      {{}, Accepts::DESKTOP, ""},
      {{}, BOTH, ""},
      {{"--window", "--seed", "65535"}, Accepts::DESKTOP, " window seed=65535"},
      {{"--seed", "0", "--help", "--version"}, Accepts::DESKTOP, " help version seed=0"},
      {{"--root"}, BOTH, " root"},
      {{"-root"}, BOTH, " root"},
      // What a screen saver's settings dialog runs for its preview.
      {{"--root", "--window-id", "0x1a00007"}, BOTH, " root window-id=27262983"},
      {{"-window-id", "4194311", "-fps"}, BOTH, " window-id=4194311 fps"},
      {{"--window-id", "0XFFFFFFFF"}, BOTH, " window-id=4294967295"},
      {{"--window-id", "010"}, BOTH, " window-id=10"},  // decimal, not octal
      {{"--fps", "--window", "--seed", "7"}, BOTH, " window seed=7 fps"},
      // XScreenSaver's spellings, one dash, beside the double-dash ones.
      {{"-window"}, BOTH, " window"},
      {{"-window", "-seed", "3", "-help", "-version"}, Accepts::DESKTOP, " help version window seed=3"},
      {{"-display", ":1"}, BOTH, " display=:1"},
      {{"--display", "host:0.1", "-root"}, BOTH, " root display=host:0.1"},
      {{"-fps", "-no-fps"}, BOTH, " no-fps"},
      {{"--no-fps", "--fps"}, Accepts::DESKTOP, " fps"},
      {{"-delay", "0"}, BOTH, " delay=0"},
      {{"--delay", "16666"}, Accepts::DESKTOP, " delay=16666"},
      {{"-delay", "100000", "-delay", "10000000"}, BOTH, " delay=10000000"},  // the last one counts
      {{"-delay", "007"}, BOTH, " delay=7"},
      // Of -window, -fullscreen and -root the last counts; -window-id wins.
      {{"-root", "-window"}, BOTH, " window"},
      {{"--window", "-root"}, BOTH, " root"},
      {{"-window", "-fullscreen"}, Accepts::DESKTOP, ""},
      {{"-window", "-window-id", "9"}, BOTH, " window-id=9"},
      // Colour map and visual choices, taken and ignored.
      {{"-install", "-noinstall", "-visual", "default", "--visual", "0x21", "-root"}, BOTH, " root"},
  };
  for (const Case& c : cases) {
    // Each row gets new options, since one left set by an earlier row would show up in this row's
    // summary.
    desktop_options::Options options;
    std::string error;
    // A refused row ends the whole test here, as its options would not be worth comparing; a wrong
    // summary lets the later rows run.
    ASSERT_TRUE(parse(c.args, options, error, c.accepts)) << error;
    EXPECT_EQ(summary(options), c.summary);
  }
}

TEST(DesktopOptions, RefuseWhatIsNotAnOption) {
  const Accepts BOTH = Accepts::DESKTOP_AND_HACK;
  struct Case {
    std::vector<const char*> args;
    Accepts accepts;
    const char* error_part;  // words the reason must hold
  };
  // Several rows sit one past a limit: 65536 for the seed, 10000001 for the delay, and 4294967296
  // for the window id, which is also 0x100000000. The twenty-digit delay is too large even for 64
  // bits, so it must be refused and not wrap round to a small number.
  const Case cases[] = {
      {{"--seed"}, BOTH, "needs a value"},
      {{"--seed", "65536"}, Accepts::DESKTOP, "0 to 65535"},
      {{"--seed", "-1"}, Accepts::DESKTOP, "0 to 65535"},
      {{"--seed", "12x"}, Accepts::DESKTOP, "'12x'"},
      {{"--seed", ""}, Accepts::DESKTOP, "0 to 65535"},
      {{"--frames", "3"}, BOTH, "unknown option '--frames'"},
      {{"window"}, Accepts::DESKTOP, "unknown option 'window'"},
      {{"-windows"}, BOTH, "unknown option '-windows'"},
      {{"---window"}, BOTH, "unknown option '---window'"},
      {{"-"}, BOTH, "unknown option '-'"},
      {{"-no-root"}, BOTH, "unknown option '-no-root'"},
      {{"-geometry", "100x100"}, BOTH, "unknown option '-geometry'"},
      {{"-mono"}, BOTH, "-mono is not supported"},
      {{"-visual"}, BOTH, "option -visual needs a value"},
      {{"-display"}, BOTH, "option -display needs a value"},
      {{"--display", ""}, BOTH, "needs a display name"},
      {{"-display", ":1"}, Accepts::DESKTOP, "unknown option '-display'"},
      {{"-install"}, Accepts::DESKTOP, "unknown option '-install'"},
      {{"-delay"}, BOTH, "option -delay needs a value"},
      {{"-delay", "10000001"}, BOTH, "from 0 to 10000000, not '10000001'"},
      {{"-delay", "-1"}, BOTH, "not '-1'"},
      {{"-delay", "0x10"}, BOTH, "not '0x10'"},
      {{"-delay", "1.5"}, Accepts::DESKTOP, "not '1.5'"},
      {{"-delay", "99999999999999999999"}, BOTH, "not '99999999999999999999'"},
      // A program that is no hack does not take the hack options.
      {{"--root"}, Accepts::DESKTOP, "unknown option '--root'"},
      {{"-window-id", "5"}, Accepts::DESKTOP, "unknown option '-window-id'"},
      {{"--window-id"}, BOTH, "option --window-id needs a value"},
      {{"-window-id"}, BOTH, "option -window-id needs a value"},
      {{"--window-id", "0"}, BOTH, "not '0'"},
      {{"--window-id", "0x"}, BOTH, "not '0x'"},
      {{"--window-id", "0x1g"}, BOTH, "0x hexadecimal number, not '0x1g'"},
      {{"--window-id", "12a"}, BOTH, "not '12a'"},
      {{"--window-id", "-5"}, BOTH, "not '-5'"},
      {{"--window-id", "0x100000000"}, BOTH, "not '0x100000000'"},
      {{"--window-id", "4294967296"}, BOTH, "not '4294967296'"},
  };
  for (const Case& c : cases) {
    desktop_options::Options options;
    std::string error;
    EXPECT_FALSE(parse(c.args, options, error, c.accepts)) << c.error_part;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    // The reason has to stay on one line, so even a newline at its end fails the row.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(DesktopOptions, UsageNamesWhatTheProgramTakes) {
  const std::string desktop = desktop_options::usage("lumivex", Accepts::DESKTOP);
  const std::string hack = desktop_options::usage("lumivex", Accepts::DESKTOP_AND_HACK);
  for (const char* option : {"--window", "--fullscreen", "--seed S", "--delay USECS", "--fps", "--no-fps", "--help",
                             "--version", "one dash"}) {
    EXPECT_NE(desktop.find(option), std::string::npos) << option;
    EXPECT_NE(hack.find(option), std::string::npos) << option;
  }
  // These must be missing from the plain program's usage and present in the other's. Searching for
  // both -install and -noinstall is meaningful, since neither text contains the other.
  for (const char* option :
       {"--root", "--window-id ID", "--display NAME", "--visual ID", "-install", "-noinstall", "XSCREENSAVER_WINDOW"}) {
    EXPECT_EQ(desktop.find(option), std::string::npos) << option;
    EXPECT_NE(hack.find(option), std::string::npos) << option;
  }
}

// A port's own options go through the same parser: their values reach the
// port's take, their faults come back as the shared ones do, and the usage
// lists them.
TEST(DesktopOptions, TakeAPortsOwnOptions) {
  // The callbacks below and run all share this list by reference, so it shows which callbacks ran,
  // in what order and with which values.
  std::vector<std::string> taken;
  // Each entry gives a name, the word for its value, its help and the callback that takes it. A
  // null value word marks an option without a value.
  const std::vector<desktop_options::PortOption> own = {
      {"--frames", "N", "stop after N frames",
       [&](const char* value, std::string& error) {
         std::uint32_t frames = 0;
         if (!desktop_options::parse_whole(value, 1000, false, frames)) {
           // The text set here reaches the caller unchanged, as the row with 1001 below compares
           // it whole.
           error = std::string("--frames must be a whole number from 0 to 1000, not '") + value + "'";
           return false;
         }
         taken.push_back("frames=" + std::to_string(frames));
         return true;
       }},
      {"--quiet", nullptr, "say nothing", [&](const char* value, std::string&) {
         // An option without a value must hand its callback a null pointer; anything else leaves a
         // different word in the list and fails the comparison.
         taken.push_back(value == nullptr ? "quiet" : "quiet with a value");
         return true;
       }}};
  // The arguments come by value, so putting the program name in front leaves the caller's row as
  // it was.
  auto run = [&](std::vector<const char*> args, Accepts accepts, std::string& error) {
    args.insert(args.begin(), "lumivex-port");
    desktop_options::Options options;
    taken.clear();
    const bool good = desktop_options::parse(static_cast<int>(args.size()), args.data(), options, error, accepts, own);
    // The seed is added after parsing has finished, which is why it comes last in the expected
    // lists even where --seed stood before --quiet.
    if (good && options.has_seed) taken.push_back("seed=" + std::to_string(options.seed));
    return good;
  };
  std::string error;
  ASSERT_TRUE(run({"--frames", "12", "--seed", "3", "--quiet"}, Accepts::COMMON, error)) << error;
  EXPECT_EQ(taken, (std::vector<std::string>{"frames=12", "quiet", "seed=3"}));
  ASSERT_TRUE(run({"-frames", "5", "-quiet", "-seed", "4"}, Accepts::COMMON, error)) << error;  // one dash too
  EXPECT_EQ(taken, (std::vector<std::string>{"frames=5", "quiet", "seed=4"}));

  const struct {
    std::vector<const char*> args;
    const char* error;
  } refused[] = {
      {{"--frames"}, "option --frames needs a value"},
      {{"--frames", "1001"}, "--frames must be a whole number from 0 to 1000, not '1001'"},
      {{"--window"}, "unknown option '--window'"},   // COMMON: no --window
      {{"-delay", "0"}, "unknown option '-delay'"},  // nor a pace: no display to pace
      {{"--frame", "2"}, "unknown option '--frame'"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(run(c.args, Accepts::COMMON, error)) << c.error;
    // The whole text is compared, and error is not emptied between rows, so each refusal must
    // replace the previous reason rather than add to it. The --frame row shows that a shortened
    // name is not taken for --frames.
    EXPECT_EQ(error, c.error);
  }

  const std::string usage = desktop_options::usage("lumivex-port", Accepts::COMMON, own);
  // Only the first line is compared. The port's options follow the shared one in table order, with
  // the value word shown just for the option that has one.
  EXPECT_EQ(usage.substr(0, usage.find('\n')), "usage: lumivex-port [--seed S] [--frames N] [--quiet]");
  // Each on a line of its own, its help in the column of the shared ones'.
  const std::size_t column = usage.find("show this and exit") - usage.rfind('\n', usage.find("show this and exit")) - 1;
  // The column is the number of characters before the shared help text on its line. "  --frames N"
  // takes up 12 of them and "  --quiet" 9, so the padding is what remains.
  EXPECT_NE(usage.find("\n  --frames N" + std::string(column - 12, ' ') + "stop after N frames\n"), std::string::npos)
      << usage;
  EXPECT_NE(usage.find("\n  --quiet" + std::string(column - 9, ' ') + "say nothing\n"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("--window"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("Any key"), std::string::npos) << "a program without a keyboard: " << usage;
}

}  // namespace
