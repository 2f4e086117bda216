// The ports' command line: what each program takes, by the flags it picks,
// and the one-line reason for what it does not.
#include "platform/host/port_options.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using port_options::Takes;

// Puts a program name in front of the case's arguments, because the parser gets its arguments laid
// out as main does: {"--seed", "7"} arrives as a count of 3 with "lumivex" in slot 0. Unlike
// main's argv, the array has no null pointer after its last entry, so only the count marks its
// end.
bool parse(const std::vector<const char*>& args, port_options::Options& options, std::string& error, Takes takes) {
  std::vector<const char*> argv = {"lumivex"};
  argv.insert(argv.end(), args.begin(), args.end());
  return port_options::parse(static_cast<int>(argv.size()), argv.data(), options, error, takes);
}

// What a good command line comes to, as one string: the options that are on.
std::string summary(const port_options::Options& o) {
  // Each option that is on adds a space and its word, in the order of these lines and not of the
  // command line: "--fps --window --seed 7" gives " window seed=7 fps". An expected string
  // therefore starts with a space, and an empty one means that none of these options is on.
  // Fullscreen has no word of its own, so "-window -fullscreen" also comes to the empty string.
  std::string s;
  if (o.help) s += " help";
  if (o.version) s += " version";
  if (o.window) s += " window";
  if (o.has_seed) s += " seed=" + std::to_string(o.seed);
  if (o.root) s += " root";
  // Printed in decimal however it was typed, so 0x1a00007 is expected as 27262983.
  if (o.has_window_id) s += " window-id=" + std::to_string(o.window_id);
  if (o.has_display) s += " display=" + o.display;
  // Two fields give three outcomes: has_fps says that one of the two spellings was given, and fps
  // says which of them came last. Without has_fps, a command line that never mentions the rate
  // would read as " no-fps".
  if (o.has_fps) s += o.fps ? " fps" : " no-fps";
  // Tested through has_delay and not through the number, since a delay of 0 is a real choice and
  // must differ from no delay given.
  if (o.has_delay) s += " delay=" + std::to_string(o.delay_us);
  return s;
}

TEST(PortOptions, TakeTheirValues) {
  // The flags are bits joined with |, so BOTH takes the options of either set. Rows run with
  // DESKTOP alone show what a program gets without the hack's options.
  const Takes BOTH = port_options::DESKTOP | port_options::HACK;
  const Takes DESKTOP = port_options::DESKTOP;
  struct Case {
    std::vector<const char*> args;
    Takes takes;
    const char* summary;
  };
  // The largest numbers here are the last ones accepted: 65535 for a seed, 4294967295 for a window
  // id and 10000000 for a delay. The table of refusals below holds the next number up for each, so
  // a changed limit has to be changed in both tables.
  const Case cases[] = {
      {{}, DESKTOP, ""},
      {{}, BOTH, ""},
      {{"--window", "--seed", "65535"}, DESKTOP, " window seed=65535"},
      {{"--seed", "0", "--help", "--version"}, DESKTOP, " help version seed=0"},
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
      {{"-window", "-seed", "3", "-help", "-version"}, DESKTOP, " help version window seed=3"},
      {{"-display", ":1"}, BOTH, " display=:1"},
      {{"--display", "host:0.1", "-root"}, BOTH, " root display=host:0.1"},
      {{"-fps", "-no-fps"}, BOTH, " no-fps"},
      {{"--no-fps", "--fps"}, DESKTOP, " fps"},
      {{"-delay", "0"}, BOTH, " delay=0"},
      {{"--delay", "16666"}, DESKTOP, " delay=16666"},
      {{"-delay", "100000", "-delay", "10000000"}, BOTH, " delay=10000000"},  // the last one counts
      {{"-delay", "007"}, BOTH, " delay=7"},
      // Of -window, -fullscreen and -root the last counts; -window-id wins.
      {{"-root", "-window"}, BOTH, " window"},
      {{"--window", "-root"}, BOTH, " root"},
      {{"-window", "-fullscreen"}, DESKTOP, ""},
      {{"-window", "-window-id", "9"}, BOTH, " window-id=9"},
      // Colour map and visual choices, taken and ignored.
      {{"-install", "-noinstall", "-visual", "default", "--visual", "0x21", "-root"}, BOTH, " root"},
  };
  // Options and error are made anew for each row, so nothing set by one command line can show up
  // in the summary of the next.
  for (const Case& c : cases) {
    port_options::Options options;
    std::string error;
    // A refused row ends the whole test here and prints the parser's reason, as its options would
    // not be worth comparing. A wrong summary is only recorded, and the remaining rows still run.
    ASSERT_TRUE(parse(c.args, options, error, c.takes)) << error;
    EXPECT_EQ(summary(options), c.summary);
  }
}

TEST(PortOptions, RefuseWhatIsNotAnOption) {
  const Takes BOTH = port_options::DESKTOP | port_options::HACK;
  const Takes DESKTOP = port_options::DESKTOP;
  struct Case {
    std::vector<const char*> args;
    Takes takes;
    const char* error_part;  // words the reason must hold
  };
  // The numeric rows cover each way a value can go wrong: empty, signed, followed by other
  // characters, one past the limit, and too long for 64 bits, as 99999999999999999999 is, which
  // must be refused and not wrap round to a small number. A hexadecimal value is good for a window
  // id but not for a delay, and "0x" without digits is no number.
  const Case cases[] = {
      {{"--seed"}, BOTH, "needs a value"},
      {{"--seed", "65536"}, DESKTOP, "0 to 65535"},
      {{"--seed", "-1"}, DESKTOP, "0 to 65535"},
      {{"--seed", "12x"}, DESKTOP, "'12x'"},
      {{"--seed", ""}, DESKTOP, "0 to 65535"},
      {{"--frames", "3"}, BOTH, "unknown option '--frames'"},
      {{"window"}, DESKTOP, "unknown option 'window'"},
      {{"-windows"}, BOTH, "unknown option '-windows'"},
      {{"---window"}, BOTH, "unknown option '---window'"},
      {{"-"}, BOTH, "unknown option '-'"},
      {{"-no-root"}, BOTH, "unknown option '-no-root'"},
      {{"-geometry", "100x100"}, BOTH, "unknown option '-geometry'"},
      {{"-mono"}, BOTH, "-mono is not supported"},
      {{"-visual"}, BOTH, "option -visual needs a value"},
      {{"-display"}, BOTH, "option -display needs a value"},
      {{"--display", ""}, BOTH, "needs a display name"},
      {{"-display", ":1"}, DESKTOP, "unknown option '-display'"},
      {{"-install"}, DESKTOP, "unknown option '-install'"},
      {{"-delay"}, BOTH, "option -delay needs a value"},
      {{"-delay", "10000001"}, BOTH, "from 0 to 10000000, not '10000001'"},
      {{"-delay", "-1"}, BOTH, "not '-1'"},
      {{"-delay", "0x10"}, BOTH, "not '0x10'"},
      {{"-delay", "1.5"}, DESKTOP, "not '1.5'"},
      {{"-delay", "99999999999999999999"}, BOTH, "not '99999999999999999999'"},
      // A program that is no hack does not take the hack options.
      {{"--root"}, DESKTOP, "unknown option '--root'"},
      {{"-window-id", "5"}, DESKTOP, "unknown option '-window-id'"},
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
    port_options::Options options;
    std::string error;
    EXPECT_FALSE(parse(c.args, options, error, c.takes)) << c.error_part;
    // Only a part of the reason is compared, so the wording around it may change freely. The next
    // check keeps the reason to a single line with no newline at its end.
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(PortOptions, UsageNamesWhatTheProgramTakes) {
  const std::string desktop = port_options::usage("lumivex", port_options::DESKTOP);
  const std::string hack = port_options::usage("lumivex", port_options::DESKTOP | port_options::HACK);
  // Both programs take these options, so each text must hold them all. The last entry is no option
  // but words from the note on spelling with a single dash.
  for (const char* option : {"--window", "--fullscreen", "--seed S", "--delay USECS", "--fps", "--no-fps", "--help",
                             "--version", "one dash"}) {
    EXPECT_NE(desktop.find(option), std::string::npos) << option;
    EXPECT_NE(hack.find(option), std::string::npos) << option;
  }
  // These must be missing from the desktop text as well as present in the hack's. The value names
  // are part of the search, so the desktop's own --window line is not mistaken for "--window-id
  // ID".
  for (const char* option :
       {"--root", "--window-id ID", "--display NAME", "--visual ID", "-install", "-noinstall", "XSCREENSAVER_WINDOW"}) {
    EXPECT_EQ(desktop.find(option), std::string::npos) << option;
    EXPECT_NE(hack.find(option), std::string::npos) << option;
  }
}

// Each flag brings its own options and no other: a port that wants a pace
// and the frame rate but no window takes --delay and --fps alone, and its
// usage lists just those.
TEST(PortOptions, EachFlagBringsItsOptions) {
  using namespace port_options;
  // The good arguments of a row form one command line, while the refused ones are tried one at a
  // time.
  const struct {
    Takes takes;
    std::vector<const char*> good;     // taken, one after the other
    std::vector<const char*> refused;  // each an unknown option
    const char* usage_line;
  } cases[] = {
      {COMMON, {"--seed", "1"}, {"--window", "--delay", "--fps", "--root"}, "usage: p [--seed S]"},
      {DELAY,
       {"-delay", "100000"},
       {"--window", "--fullscreen", "--fps", "--root"},
       "usage: p [--seed S] [--delay USECS]"},
      {FPS, {"--fps", "--no-fps"}, {"--window", "--delay", "--window-id"}, "usage: p [--seed S] [--fps]"},
      {DELAY | FPS,
       {"--delay", "0", "-fps"},
       {"--window", "-fullscreen", "--display"},
       "usage: p [--seed S] [--delay USECS] [--fps]"},
      {WINDOW,
       {"--window", "-fullscreen"},
       {"--delay", "--fps", "--root"},
       "usage: p [--window | --fullscreen] [--seed S]"},
      {HACK, {"--root", "-display", ":1", "-install"}, {"--window", "--delay", "--fps"}, "usage: p [--seed S]"},
  };
  for (const auto& c : cases) {
    Options options;
    std::string error;
    std::vector<const char*> argv = {"p"};
    argv.insert(argv.end(), c.good.begin(), c.good.end());
    // The helper above hides the library's parse from ordinary lookup in this namespace. The call
    // still reaches the library's through the type of options, which belongs to port_options, and
    // the leading count rules out the helper.
    EXPECT_TRUE(parse(static_cast<int>(argv.size()), argv.data(), options, error, c.takes))
        << c.usage_line << ": " << error;
    for (const char* option : c.refused) {
      // The "1" gives an option such as --delay the value it would want, so a refusal can only
      // come from the option being unknown and not from a missing value.
      const char* args[] = {"p", option, "1"};
      EXPECT_FALSE(parse(3, args, options, error, c.takes)) << c.usage_line << ": " << option;
      EXPECT_EQ(error, std::string("unknown option '") + option + "'");
    }
    const std::string text = usage("p", c.takes);
    // Only the first line is compared. It need not name everything taken: for FPS it shows [--fps]
    // without --no-fps, and for HACK just the seed.
    EXPECT_EQ(text.substr(0, text.find('\n')), c.usage_line);
    for (const char* option : c.refused) {
      // Strips one dash or two and puts two back, so "-fullscreen" is looked for as "--fullscreen"
      // at the start of an option's line. The space or newline added in the searches below ends
      // the name; without it a listed --window-id would count as --window.
      const std::string listed = std::string("\n  --") + (option[1] == '-' ? option + 2 : option + 1);
      EXPECT_EQ(text.find(listed + " "), std::string::npos) << option << " listed in " << text;
      EXPECT_EQ(text.find(listed + "\n"), std::string::npos) << option << " listed in " << text;
    }
  }
  EXPECT_NE(usage("p", DELAY).find("(-delay 100000)"), std::string::npos) << usage("p", DELAY);
}

// A port's own options go through the same parser: their values reach the
// port's take, their faults come back as the shared ones do, and the usage
// lists them.
TEST(PortOptions, TakeAPortsOwnOptions) {
  // Both callbacks below write here by reference, so it has to be declared before them and outlive
  // every parse.
  std::vector<std::string> taken;
  const std::vector<port_options::PortOption> own = {
      {"--frames", "N", "stop after N frames",
       [&](const char* value, std::string& error) {
         std::uint32_t frames = 0;
         // A callback that refuses its value writes the reason itself and returns false. The row
         // with 1001 further down checks that this text comes back unaltered.
         if (!port_options::parse_whole(value, 1000, false, frames)) {
           error = std::string("--frames must be a whole number from 0 to 1000, not '") + value + "'";
           return false;
         }
         taken.push_back("frames=" + std::to_string(frames));
         return true;
       }},
      {"--quiet", nullptr, "say nothing", [&](const char* value, std::string&) {
         // An option declared without a value name must be handed a null value. The other string
         // would make the comparison fail if it were ever given one.
         taken.push_back(value == nullptr ? "quiet" : "quiet with a value");
         return true;
       }}};
  auto run = [&](std::vector<const char*> args, Takes takes, std::string& error) {
    args.insert(args.begin(), "lumivex-port");
    port_options::Options options;
    // Cleared for each run, so the list holds one command line's results. The seed is added after
    // the parse and so comes last, even where --seed stood before --quiet.
    taken.clear();
    const bool good = port_options::parse(static_cast<int>(args.size()), args.data(), options, error, takes, own);
    if (good && options.has_seed) taken.push_back("seed=" + std::to_string(options.seed));
    return good;
  };
  std::string error;
  ASSERT_TRUE(run({"--frames", "12", "--seed", "3", "--quiet"}, port_options::COMMON, error)) << error;
  EXPECT_EQ(taken, (std::vector<std::string>{"frames=12", "quiet", "seed=3"}));
  ASSERT_TRUE(run({"-frames", "5", "-quiet", "-seed", "4"}, port_options::COMMON, error)) << error;  // one dash too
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
  // The reasons are compared whole here, the port's own and the shared ones alike. The "--frame"
  // row shows that a shortened name does not match --frames.
  for (const auto& c : refused) {
    EXPECT_FALSE(run(c.args, port_options::COMMON, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }

  const std::string usage = port_options::usage("lumivex-port", port_options::COMMON, own);
  // The port's options follow the shared ones in the order they were declared, and --quiet, having
  // no value name, stands alone.
  EXPECT_EQ(usage.substr(0, usage.find('\n')), "usage: lumivex-port [--seed S] [--frames N] [--quiet]");
  // Each on a line of its own, its help in the column of the shared ones'.
  const std::size_t column = usage.find("show this and exit") - usage.rfind('\n', usage.find("show this and exit")) - 1;
  // The column is the number of characters before the help text on the shared --help line, counted
  // from the newline before it. "  --frames N" takes 12 of them and "  --quiet" takes 9, so with a
  // column of 20 the gaps would be 8 and 11 spaces. Renaming an option here means changing its
  // number too.
  EXPECT_NE(usage.find("\n  --frames N" + std::string(column - 12, ' ') + "stop after N frames\n"), std::string::npos)
      << usage;
  EXPECT_NE(usage.find("\n  --quiet" + std::string(column - 9, ' ') + "say nothing\n"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("--window"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("Any key"), std::string::npos) << "a program without a keyboard: " << usage;
}

}  // namespace
