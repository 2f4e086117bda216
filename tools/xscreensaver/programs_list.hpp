// XScreenSaver's list of hacks (the `programs` resource) as it stands in a
// user's ~/.xscreensaver or in the system's app-defaults file: found, read
// and extended by one entry, with every other line of the file kept as it is.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace xss {

// One entry of the list: "[-] [visual:] ["name"] command".
struct Hack {
  bool enabled = true;
  std::string visual;   // e.g. "GL"; empty for the default visual
  std::string name;     // the quoted label, if any
  std::string command;  // the shell command, runs of blanks squeezed to one
};

// Which spelling of the resource's key a file uses.
enum class KeyStyle {
  user_file,     // ~/.xscreensaver: "programs:"
  app_defaults,  // app-defaults: "*programs:", "XScreenSaver.programs:", ...
};

// Where the resource sits: lines [first, last] of the file, the key on the
// first, each line but the last ending in a backslash.
struct ProgramsResource {
  bool found = false;
  std::size_t first = 0;
  std::size_t last = 0;
  std::vector<Hack> hacks;
};

// The file's lines without their line ends; a last line without one is kept.
std::vector<std::string> split_lines(const std::string& text);
std::string join_lines(const std::vector<std::string>& lines, bool final_newline);

// The last programs resource of the file (a later one overrides an earlier
// one, as XScreenSaver reads it).
ProgramsResource find_programs(const std::vector<std::string>& lines, KeyStyle style);

// The entries of a resource value whose escapes are already decoded: one per
// line, blank lines skipped.
std::vector<Hack> parse_hacks(const std::string& value);

// True when the entry's command runs `program` (by name or by a path ending
// in it).
bool runs_program(const Hack& hack, const std::string& program);

// Index of the first entry that runs `program`, or -1.
long find_hack(const std::vector<Hack>& hacks, const std::string& program);

// A replacement of lines [first, first + removed.size()) of a file by `added`.
struct Change {
  std::size_t first = 0;
  std::vector<std::string> removed;
  std::vector<std::string> added;
};

// Appends an entry running `command` at the end of the resource: returns the
// change (the resource's last entry line gains a list separator or a line
// continuation where it lacks one, and the new line follows it).
Change append_hack(const std::vector<std::string>& lines, const ProgramsResource& resource, const std::string& command);

// The file's lines with the change made.
std::vector<std::string> apply(const std::vector<std::string>& lines, const Change& change);

// The app-defaults resource's lines, keyed as a ~/.xscreensaver file keys it.
std::vector<std::string> as_user_resource(const std::vector<std::string>& defaults_lines,
                                          const ProgramsResource& resource);

}  // namespace xss
