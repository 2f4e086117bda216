// XScreenSaver's list of hacks (the `programs` resource) as it stands in a
// user's ~/.xscreensaver or in the system's app-defaults file: found, read
// and extended by one entry, with every other line of the file kept as it is.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace xss {

// One entry of the list: "[-] [visual:] ["name"] command".
struct Hack {
  bool enabled = true;
  std::string visual;      // e.g. "GL"; empty for the default visual
  std::string name;        // the quoted label, if any
  std::string command;     // the shell command, runs of blanks squeezed to one
  bool name_open = false;  // a quote opened the name and none closed it: the name runs to the line's end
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
  // ~/.xscreensaver only: the byte offset, in the file's lines each ended by
  // a newline, just after the list's last character (after the colon for an
  // empty list): where a new entry goes.
  std::size_t value_end = 0;
};

// The file's lines without their line ends; a last line without one is kept.
std::vector<std::string> split_lines(const std::string& text);
std::string join_lines(const std::vector<std::string>& lines, bool final_newline);

// The last programs resource of the file (a later one overrides an earlier
// one, as XScreenSaver reads it). A ~/.xscreensaver is read exactly as the
// daemon reads it (settings_reader.hpp).
ProgramsResource find_programs(const std::vector<std::string>& lines, KeyStyle style);

// Why XScreenSaver does not see the programs list the file's author meant,
// when the list read leniently (CR LF taken as a line end, blanks around the
// key and a leading "*" or "XScreenSaver." allowed) is not the list the
// daemon reads; empty when they agree. `file` names the file in the reason.
std::string unread_list_reason(const std::vector<std::string>& lines, const std::string& file);

// True when both lists run the same commands, switched on and off alike.
bool same_hacks(const std::vector<Hack>& a, const std::vector<Hack>& b);

// True when XScreenSaver reads the text `after` as it reads `before` but for
// its programs list, which is `list`: every other setting, and every list
// that a later one overrides, the same in the same order.
bool reads_as_planned(const std::string& before, const std::string& after, const std::vector<Hack>& list);

// reads_as_planned, but the settings named in `changed` (key as the file
// spells it, then its new value) must read as given there.
bool reads_as_planned(const std::string& before, const std::string& after, const std::vector<Hack>& list,
                      const std::vector<std::pair<std::string, std::string>>& changed);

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

// Appends an entry running `command` at the end of a ~/.xscreensaver
// resource: returns the change. After a line that ends an entry with "\n"
// and a backslash (as xscreensaver-settings writes the list), the new entry
// is a line of its own; otherwise the line holding the list's end gains a
// separator and a backslash, and the new entry's line takes what followed
// the end. On a CR LF line, which cannot go on to the next, the entry is
// added on that line.
Change append_hack(const std::vector<std::string>& lines, const ProgramsResource& resource, const std::string& command);

// Takes entry `index` out of a ~/.xscreensaver resource: returns the change.
// An entry on a line of its own (as xscreensaver-settings and append_hack
// write it) loses that line, and where it was the list's last line the
// line before it stops going on; any other layout gets the resource written
// anew, one entry a line as xscreensaver-settings lays it out, every other
// entry read as it was.
Change remove_hack(const std::vector<std::string>& lines, const ProgramsResource& resource, std::size_t index);

// The last `key: value` setting of a ~/.xscreensaver (key compared without
// regard to case) given a new value, its key and the blanks after its colon
// kept; the change is empty (removed and added both) when there is none.
Change set_setting(const std::vector<std::string>& lines, const std::string& key, const std::string& value);

// The file's lines with the change made.
std::vector<std::string> apply(const std::vector<std::string>& lines, const Change& change);

// The app-defaults resource's lines, keyed as a ~/.xscreensaver file keys it.
std::vector<std::string> as_user_resource(const std::vector<std::string>& defaults_lines,
                                          const ProgramsResource& resource);

}  // namespace xss
