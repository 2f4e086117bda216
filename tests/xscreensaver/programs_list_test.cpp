// The programs list of XScreenSaver's files: found under its key spellings,
// read entry by entry, and extended by one entry whatever layout the list
// has, with the rest of the file untouched.
#include "tools/xscreensaver/programs_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using xss::Hack;
using xss::KeyStyle;

std::vector<std::string> lines_of(const std::string& text) { return xss::split_lines(text); }

// Keeps only the commands, in list order. Two lists that compare equal through this can still
// differ in enabled flag, visual or name, so a test that cares about those has to check them
// separately.
std::vector<std::string> commands(const std::vector<Hack>& hacks) {
  std::vector<std::string> out;
  for (const Hack& hack : hacks) out.push_back(hack.command);
  return out;
}

// A list as xscreensaver-settings writes it, between two other settings.
const char SETTINGS_FILE[] =
    "# XScreenSaver Preferences File\n"
    "mode:\t\tone\n"
    "selected:\t2\n"
    "\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "  \"Qix (solid)\"\t\tqix --root  --solid\t\t\t    \\n\\\n"
    "-\t\t\t\tpyro --root\t\t\t\t    \\n\\\n"
    "  GL: \"Lament\"\t\tlament --root --texture   \\\n"
    "\t\t\t\t  --wire\t\t\t\t    \\n\\\n"
    "\n"
    "pointerHysteresis: 10\n";

TEST(ProgramsList, ReadsEveryPartOfEachEntry) {
  const xss::ProgramsResource list = xss::find_programs(lines_of(SETTINGS_FILE), KeyStyle::user_file);
  ASSERT_TRUE(list.found);
  EXPECT_EQ(list.first, 4u);
  EXPECT_EQ(list.last, 11u);
  // A leading "-" clears enabled, a word before a colon is the visual, and a quoted text is the
  // name. Runs of blanks inside a command shrink to one, so "qix --root  --solid" has a single
  // space here, and the Lament entry, wrapped over two lines by a bare backslash, comes back as
  // one command.
  const std::vector<Hack> expected = {
      {true, "", "", "maze --root"},
      {false, "GL", "", "superquadrics --root"},
      {true, "", "Qix (solid)", "qix --root --solid"},
      {false, "", "", "pyro --root"},
      {true, "GL", "Lament", "lament --root --texture --wire"},
  };
  // Has to be an ASSERT: the loop below indexes list.hacks by the size of expected, and would read
  // past its end if fewer entries were found.
  ASSERT_EQ(list.hacks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.hacks[i].enabled, expected[i].enabled);
    EXPECT_EQ(list.hacks[i].visual, expected[i].visual);
    EXPECT_EQ(list.hacks[i].name, expected[i].name);
    EXPECT_EQ(list.hacks[i].command, expected[i].command);
  }
}

TEST(ProgramsList, KeySpellingsOfEachFile) {
  struct Case {
    const char* key;
    bool in_user_file;
    bool in_app_defaults;
  };
  // No spelling is good for both files: the bare key, in either case of its first letter, is the
  // user file's, while the key behind "*" or the class name is the app-defaults'. The last four
  // rows are found in neither, whether for a longer path, a longer word or a comment sign in
  // front.
  const Case cases[] = {
      {"programs", true, false},
      {"Programs", true, false},
      {"*programs", false, true},
      {"XScreenSaver.programs", false, true},
      {"XScreenSaver*programs", false, true},
      {"*hacks.programs", false, false},
      {"programsX", false, false},
      {"! programs", false, false},
      {"# programs", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The value is the same well-formed two-entry list for every key, so only the spelling of the
    // key can decide whether the list is found.
    const auto lines = lines_of(std::string(c.key) + ":\tmaze --root \\n\\\n\t\tqix --root\n");
    EXPECT_EQ(xss::find_programs(lines, KeyStyle::user_file).found, c.in_user_file);
    EXPECT_EQ(xss::find_programs(lines, KeyStyle::app_defaults).found, c.in_app_defaults);
  }
}

TEST(ProgramsList, LaterListOverridesEarlierAndCommentsSwallowContinuations) {
  const auto lines = lines_of(
      "programs: maze --root\n"
      "# a comment that goes on \\\n"
      "programs: hidden --root\n"
      "programs: qix --root \\n\\\n"
      "  pyro --root\n");
  const xss::ProgramsResource list = xss::find_programs(lines, KeyStyle::user_file);
  ASSERT_TRUE(list.found);
  EXPECT_EQ(list.first, 3u);
  // The later list replaces the earlier one and is not merged with it: maze is gone.
  EXPECT_EQ(commands(list.hacks), (std::vector<std::string>{"qix --root", "pyro --root"}));
}

TEST(ProgramsList, RunsProgramByNameOrPath) {
  struct Case {
    const char* command;
    bool runs_lumivex;
  };
  // What counts is the last path component of the command's first word, matched whole. Quotes are
  // honoured, so the path with a blank in it is still one word, and the name as a later argument
  // does not make a match.
  const Case cases[] = {
      {"lumivex --root", true},
      {"lumivex", true},
      {"/opt/lumivex/libexec/xscreensaver/lumivex --root --seed 3", true},
      {"'/home/a b/libexec/xscreensaver/lumivex' --root", true},
      {"lumivexx --root", false},
      {"xlumivex --root", false},
      {"maze --root lumivex", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(xss::runs_program(Hack{true, "", "", c.command}, "lumivex"), c.runs_lumivex);
  }
  const std::vector<Hack> hacks = {{true, "", "", "maze --root"}, {false, "", "", "/x/lumivex --root"}};
  // The result is an index into the list, and a disabled entry is found like an enabled one; -1
  // stands for no match, since 0 is a valid index.
  EXPECT_EQ(xss::find_hack(hacks, "lumivex"), 1);
  EXPECT_EQ(xss::find_hack(hacks, "qix"), -1);
}

// Every layout a list's end can have: the new entry comes last, every entry
// before it stays, and no line outside the change moves.
TEST(ProgramsList, AppendsAfterTheLastEntryOfEveryLayout) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> before;
  };
  // The layouts differ in what must happen before a new line can follow: a line may already end in
  // separator and continuation, have only one of them, or have neither. With an empty list there
  // is no earlier entry to separate from, only the key.
  const Case cases[] = {
      {"as the settings dialog writes it",
       SETTINGS_FILE,
       {"maze --root", "superquadrics --root", "qix --root --solid", "pyro --root", "lament --root --texture --wire"}},
      {"as app-defaults end it",
       "programs:\t\\\n\t\tmaze --root\t\\n\\\n\t\tqix --root\t\\n\nnext: 1\n",
       {"maze --root", "qix --root"}},
      {"last entry without separator", "a: 1\nprograms: maze --root\nb: 2\n", {"maze --root"}},
      {"last entry continued without separator", "programs: \\\n  maze --root \\\n\nb: 2\n", {"maze --root"}},
      {"last entry wrapped", "programs: \\\n  qix --root \\\n    --solid \\n\\\n\n", {"qix --root --solid"}},
      {"empty list", "programs:\nb: 2\n", {}},
      {"empty continued list", "programs: \\\n\nb: 2\n", {}},
      {"list on the file's last line", "programs: maze --root \\n\\\n  qix --root", {"maze --root", "qix --root"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = lines_of(c.text);
    const xss::ProgramsResource list = xss::find_programs(lines, KeyStyle::user_file);
    ASSERT_TRUE(list.found);
    // Checked before the change is made, so that a misread layout shows up here and not as a wrong
    // append.
    ASSERT_EQ(commands(list.hacks), c.before);

    const xss::Change change = xss::append_hack(lines, list, "lumivex --root");
    ASSERT_LE(change.removed.size(), 1u);
    const auto after = xss::apply(lines, change);
    const xss::ProgramsResource extended = xss::find_programs(after, KeyStyle::user_file);
    ASSERT_TRUE(extended.found);
    std::vector<std::string> expected = c.before;
    expected.push_back("lumivex --root");
    EXPECT_EQ(commands(extended.hacks), expected);
    EXPECT_EQ(extended.first, list.first);
    // The list grows by exactly one line in every layout, even where a line is also rewritten:
    // that line is then counted in both removed and added.
    EXPECT_EQ(extended.last, list.last + 1);

    // Outside the change, the same lines in the same order.
    ASSERT_EQ(after.size(), lines.size() + change.added.size() - change.removed.size());
    for (std::size_t i = 0; i < change.first; ++i) EXPECT_EQ(after[i], lines[i]);
    // The number of lines behind the change. For the settings file that is 13 - 11 - 0 = 2, the
    // empty line that ends the list and the setting after it.
    const std::size_t tail = lines.size() - change.first - change.removed.size();
    // Compared from the end backwards, because the lines behind the change have shifted by the
    // difference between added and removed, while their distance from the end is the same.
    for (std::size_t i = 0; i < tail; ++i) EXPECT_EQ(after[after.size() - 1 - i], lines[lines.size() - 1 - i]);
    // A removed line comes back with only its end changed.
    if (!change.removed.empty()) {
      // Cuts trailing blanks and backslashes: "  maze --root \" gives "  maze --root". A line
      // ending in the separator stays whole, as its last character is the letter n. Were nothing
      // left, npos + 1 would wrap to 0 and give an empty text, which any line begins with.
      const std::string kept = change.removed[0].substr(0, change.removed[0].find_last_not_of(" \t\\") + 1);
      EXPECT_EQ(change.added[0].compare(0, kept.size(), kept), 0);
    }
  }
}

// Every file one byte away from a small one (each byte dropped, or replaced
// or preceded by a byte that matters to the reading: escapes, line ends,
// blanks, colons, comments, quotes): where the daemon reads a list of the
// user's own without Lumivex, the change is read by the daemon as that list
// plus Lumivex with every other setting the same, and a second run finds
// Lumivex there.
TEST(ProgramsList, EveryFileTheDaemonReadsGetsTheEntryOnce) {
  // These are 90 bytes. Each position gives 11 insertions, 1 drop and 11 replacements, and the end
  // 11 more insertions: 90 * 23 + 11 = 2081 files, some of them equal.
  const std::string base =
      "mode:\tone\n"
      "programs:\t\\\n"
      "\t\tmaze --root \\n\\\n"
      "- GL:\t\"Q\" qix --root\\n\\\n"
      "\t\tpyro --root\n"
      "lock: False\n";
  const char BYTES[] = {'\\', 'n', '\n', '\r', ' ', '\t', ':', '#', '-', '"', 'x'};
  std::vector<std::string> files;
  for (std::size_t i = 0; i <= base.size(); ++i) {
    for (char c : BYTES) files.push_back(base.substr(0, i) + c + base.substr(i));
    // Past the last byte there is only insertion: nothing is left to drop or replace, and substr(i
    // + 1) would throw there.
    if (i == base.size()) continue;
    files.push_back(base.substr(0, i) + base.substr(i + 1));
    for (char c : BYTES) files.push_back(base.substr(0, i) + c + base.substr(i + 1));
  }
  // Made by the parser rather than by hand, so its fields are what a reading of the appended entry
  // is expected to give.
  const Hack lumivex = xss::parse_hacks("lumivex --root").at(0);
  for (const std::string& text : files) {
    const auto lines = lines_of(text);
    const xss::ProgramsResource own = xss::find_programs(lines, KeyStyle::user_file);
    // Skips the files the promise does not cover: those with a reason why the list goes unread,
    // those without a list, and those where the change of a byte left the program already listed.
    if (!xss::unread_list_reason(lines, "f").empty() || !own.found || xss::find_hack(own.hacks, "lumivex") >= 0) {
      continue;
    }
    // Splitting loses whether the text ended in a newline, so it is noted here and handed back to
    // join_lines. Otherwise the written file could differ from the old one at its very end.
    const bool final_newline = text.empty() || text.back() == '\n';
    const std::string after =
        xss::join_lines(xss::apply(lines, xss::append_hack(lines, own, "lumivex --root")), final_newline);
    std::vector<Hack> planned = own.hacks;
    planned.push_back(lumivex);
    ASSERT_TRUE(xss::reads_as_planned(text, after, planned)) << "before:\n" << text << "\nafter:\n" << after;
    // Read again from the joined text, not from the lines in memory, as a second run would read
    // it. An index of 0 or more is what makes that run leave the list alone.
    ASSERT_GE(xss::find_hack(xss::find_programs(lines_of(after), KeyStyle::user_file).hacks, "lumivex"), 0) << after;
  }
}

TEST(ProgramsList, NewEntryIsLaidOutAsTheSettingsDialogWritesIt) {
  const auto lines = lines_of(SETTINGS_FILE);
  const xss::Change change = xss::append_hack(lines, xss::find_programs(lines, KeyStyle::user_file), "lumivex --root");
  EXPECT_TRUE(change.removed.empty());
  EXPECT_EQ(change.first, 11u);
  // The command at column 32, the separator's backslash at column 76.
  ASSERT_EQ(change.added, (std::vector<std::string>{"\t\t\t\tlumivex --root\t\t\t\t    \\n\\"}));
}

TEST(ProgramsList, DefaultListBecomesAUserList) {
  const auto defaults = lines_of(
      "! comment\n"
      "*timeout: 0:10:00\n"
      "*programs:\t\t\\\n"
      "\t\tmaze --root\t\\n\\\n"
      "- GL:\t\tsproingies --root\t\\n\n"
      "*other: 1\n");
  const xss::ProgramsResource list = xss::find_programs(defaults, KeyStyle::app_defaults);
  ASSERT_TRUE(list.found);
  const auto block = xss::as_user_resource(defaults, list);
  // Only the key loses its "*"; blanks, separators and continuations are copied as they are. The
  // comment and the two other settings stay behind.
  EXPECT_EQ(block,
            (std::vector<std::string>{"programs:\t\t\\", "\t\tmaze --root\t\\n\\", "- GL:\t\tsproingies --root\t\\n"}));
  const xss::ProgramsResource copied = xss::find_programs(block, KeyStyle::user_file);
  ASSERT_TRUE(copied.found);
  EXPECT_EQ(commands(copied.hacks), commands(list.hacks));
  // The comparison above sees commands only, so the "-" of the second entry needs its own check.
  EXPECT_FALSE(copied.hacks[1].enabled);
}

TEST(ProgramsList, LinesRoundTrip) {
  // The texts cover no line at all, a last line with and without its newline, and empty lines in
  // the middle and at the end. The empty text is joined with the final newline asked for and must
  // still come back empty.
  for (const char* text : {"", "a\n", "a\nb", "a\n\nb\n\n"}) {
    SCOPED_TRACE(text);
    const std::string t = text;
    EXPECT_EQ(xss::join_lines(xss::split_lines(t), t.empty() || t.back() == '\n'), t);
  }
}

// Each entry taken out of lists of every layout: the list then reads as it
// did without that entry, and every other setting as it did.
TEST(ProgramsList, RemovesAnyEntryOfAnyLayout) {
  // A one-entry list on its key's line, extended by append_hack, so that removal is also tried on
  // the layout appending leaves behind. The same text is split three times because the change
  // holds line indices, which fit only the lines they were found in.
  const std::string appended = xss::join_lines(
      xss::apply(lines_of("timeout: 0:10:00\nprograms: hack-one\nlock: False\n"),
                 xss::append_hack(lines_of("timeout: 0:10:00\nprograms: hack-one\nlock: False\n"),
                                  xss::find_programs(lines_of("timeout: 0:10:00\nprograms: hack-one\nlock: False\n"),
                                                     KeyStyle::user_file),
                                  "lumivex --root")),
      true);
  // Between them these have an entry on the key's own line, where the key must outlive it, two
  // entries sharing one line, and last entries with and without a separator.
  const std::string files[] = {
      SETTINGS_FILE,
      appended,
      "programs: one \\n\\\n two \\n\\\n three\nlock: False\n",
      "programs: one \\n two \\n\\\n three \\n\nlock: False\n",
      "a: 1\nprograms:\tone\\n\\\n\t\ttwo\\n\\\n\t\tthree\n",
  };
  for (const std::string& text : files) {
    const std::vector<std::string> lines = lines_of(text);
    const xss::ProgramsResource list = xss::find_programs(lines, KeyStyle::user_file);
    ASSERT_TRUE(list.found);
    for (std::size_t i = 0; i < list.hacks.size(); ++i) {
      SCOPED_TRACE(text + " without entry " + std::to_string(i));
      std::vector<Hack> expected = list.hacks;
      expected.erase(expected.begin() + static_cast<long>(i));
      // Each removal starts again from the unchanged lines, so an index never refers to an already
      // shortened list. The final newline can be fixed to true because all of these texts end in
      // one.
      const std::string after = xss::join_lines(xss::apply(lines, xss::remove_hack(lines, list, i)), true);
      EXPECT_EQ(commands(xss::find_programs(lines_of(after), KeyStyle::user_file).hacks), commands(expected));
      EXPECT_TRUE(xss::reads_as_planned(text, after, expected)) << after;
    }
  }
}

// An entry on a line of its own goes with its line, and nothing else moves;
// the list's last entry takes the continuation off the line before it.
TEST(ProgramsList, RemovesAnEntrysLineAlone) {
  const std::vector<std::string> lines = lines_of(SETTINGS_FILE);
  const xss::ProgramsResource list = xss::find_programs(lines, KeyStyle::user_file);
  const xss::Change change = xss::remove_hack(lines, list, 1);
  EXPECT_EQ(change.first, 6u);
  EXPECT_EQ(change.removed, std::vector<std::string>{lines[6]});
  EXPECT_TRUE(change.added.empty());

  const std::string before = "timeout: 0:10:00\nprograms: hack-one \\n\\\n\t\ttwo \\n\nlock: False\n";
  const std::vector<std::string> ended = lines_of(before);
  const xss::Change last = xss::remove_hack(ended, xss::find_programs(ended, KeyStyle::user_file), 1);
  // The line before keeps its separator and loses only the backslash behind it. With that
  // backslash left in place, "lock: False" would be read as a continuation of the list.
  EXPECT_EQ(xss::join_lines(xss::apply(ended, last), true), "timeout: 0:10:00\nprograms: hack-one \\n\nlock: False\n");
}

TEST(ProgramsList, GivesASettingANewValueInItsOwnLayout) {
  const std::vector<std::string> lines = lines_of(SETTINGS_FILE);
  // The key is matched without regard to case, and the file's own spelling and the tabs after the
  // colon are kept.
  const std::string mode = xss::join_lines(xss::apply(lines, xss::set_setting(lines, "MODE", "random")), true);
  EXPECT_NE(mode.find("\nmode:\t\trandom\nselected:\t2\n"), std::string::npos) << mode;
  const std::vector<std::string> trailing = lines_of("selected: 2   \nprograms: a\n");
  // Only the value is exchanged, so the three blanks behind it stay although the new value is one
  // character longer.
  EXPECT_EQ(xss::join_lines(xss::apply(trailing, xss::set_setting(trailing, "selected", "-1")), true),
            "selected: -1   \nprograms: a\n");
  // A setting the file does not have is not added: the change comes back empty.
  const xss::Change none = xss::set_setting(trailing, "mode", "random");
  EXPECT_TRUE(none.removed.empty() && none.added.empty());
  // The last argument names the settings that are meant to differ, with their new values. Without
  // it, the same pair of texts is refused below, since a setting other than the list has changed.
  EXPECT_TRUE(xss::reads_as_planned("selected: 2\nprograms: a\n", "selected: -1\nprograms: a\n",
                                    {Hack{true, "", "", "a"}}, {{"selected", "-1"}}));
  EXPECT_FALSE(
      xss::reads_as_planned("selected: 2\nprograms: a\n", "selected: -1\nprograms: a\n", {Hack{true, "", "", "a"}}));
}

}  // namespace
