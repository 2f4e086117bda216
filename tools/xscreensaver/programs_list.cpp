#include "tools/xscreensaver/programs_list.hpp"

#include <algorithm>
#include <cctype>

#include "tools/xscreensaver/settings_reader.hpp"

namespace xss {

namespace {

// Carriage return and newline are left out on purpose of the test: entry_end has to see a "\r" as
// something other than padding.
bool blank(char c) { return c == ' ' || c == '\t'; }

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A line ending in a backslash continues on the next one.
bool continues(const std::string& line) { return !line.empty() && line.back() == '\\'; }

std::string trim(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && (blank(text[start]) || text[start] == '\r' || text[start] == '\n')) ++start;
  std::size_t end = text.size();
  while (end > start && (blank(text[end - 1]) || text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  return text.substr(start, end - start);
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values, which a plain char holding a non-ASCII byte
    // can have, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Backslash escapes as XScreenSaver reads them: \n, \r, \t, and any other
// character standing for itself.
std::string decode_escapes(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
  }
  return out;
}

bool is_programs_key(const std::string& key) {
  // Resource manager syntax: "*programs", "XScreenSaver.programs", ...
  const std::string name = "programs";
  // A bare "programs" is refused here, since app-defaults keys need a binding character before the
  // name; the size check also keeps the index below from wrapping around.
  if (!ends_with(key, name) || key.size() == name.size()) return false;
  const char binding = key[key.size() - name.size() - 1];
  if (binding != '*' && binding != '.') return false;
  // For "*XScreenSaver.programs" the binding is "." and the owner "*XScreenSaver", which loses its
  // leading "*" and matches. For "*programs" the owner is empty, which matches too.
  std::string owner = key.substr(0, key.size() - name.size() - 1);
  while (!owner.empty() && (owner.front() == '*' || owner.front() == '.')) owner.erase(0, 1);
  return owner.empty() || owner == "XScreenSaver";
}

// Squeezes runs of blanks to one, up to the first shell metacharacter, after
// which the command is kept as written; trailing blanks are dropped.
std::string squeeze_command(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // From a quote or backslash on, blanks may be part of an argument, so squeezing them could
    // change what the shell runs.
    if (c == '\'' || c == '"' || c == '`' || c == '\\') {
      out += text.substr(i);
      break;
    }
    if (blank(c)) {
      while (i < text.size() && blank(text[i])) ++i;
      out += ' ';
      continue;
    }
    out += c;
    ++i;
  }
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

// Reads the optional parts from left to right, with pos at the first character not yet used. For
// `- GL: "Foo" foo -root` the dash clears enabled, "GL" becomes the visual, "Foo" the name and
// "foo -root" the command.
Hack parse_hack(const std::string& line) {
  Hack hack;
  std::size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
  };
  skip_blanks();
  if (pos < line.size() && line[pos] == '-') {
    hack.enabled = false;
    ++pos;
    skip_blanks();
  }
  const std::size_t word = pos;
  // A word counts as a visual only when a colon follows it directly. Stopping at blanks and quotes
  // keeps a colon further along, in an argument or in the name, from being taken for that one.
  while (pos < line.size() && line[pos] != ':' && line[pos] != '"' &&
         !std::isspace(static_cast<unsigned char>(line[pos]))) {
    ++pos;
  }
  if (pos < line.size() && line[pos] == ':') {
    hack.visual = line.substr(word, pos - word);
    ++pos;
    skip_blanks();
  } else {
    // The word was the start of the command, so go back and leave it for the steps below.
    pos = word;
  }
  if (pos < line.size() && line[pos] == '"') {
    const std::size_t close = line.find('"', pos + 1);
    // With no closing quote the name takes the rest of the line and the command comes out empty;
    // name_open records this so that append_hack adds no padding to the name.
    const std::size_t end = close == std::string::npos ? line.size() : close;
    hack.name_open = close == std::string::npos;
    hack.name = line.substr(pos + 1, end - pos - 1);
    pos = close == std::string::npos ? line.size() : close + 1;
    skip_blanks();
  }
  hack.command = squeeze_command(line.substr(pos));
  return hack;
}

// Width of text in columns from column `start`, tabs every 8.
std::size_t end_column(const std::string& text, std::size_t start) {
  std::size_t column = start;
  for (char c : text) column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
  return column;
}

// Blanks from column `from` to column `to`, tabs first, as XScreenSaver's
// settings dialog lays out the file.
std::string pad_to(std::size_t from, std::size_t to) {
  std::string out;
  while (from < to / 8 * 8) {
    out += '\t';
    from = (from / 8 + 1) * 8;
  }
  while (from < to) {
    out += ' ';
    ++from;
  }
  return out.empty() ? " " : out;
}

// An entry line as XScreenSaver writes one: the command at column 32, the
// list separator near column 76.
constexpr std::size_t COMMAND_COLUMN = 32;
// Padding stops at this column and callers add one more blank, so the separator starts at column
// 76. From column 46, pad_to gives four tabs (48, 56, 64, 72) and three spaces; text already past
// 75 gets a single space.
constexpr std::size_t SEPARATOR_COLUMN = 75;

// What follows an entry on its line: the separator "\n" between blanks,
// then, as xscreensaver-settings writes it, the backslash that joins the
// next line (JOINED); nothing else but blanks (SEPARATED); or anything else.
enum class EntryEnd { JOINED, SEPARATED, OTHER };

EntryEnd entry_end(const std::string& tail) {
  std::size_t i = 0;
  while (i < tail.size() && blank(tail[i])) ++i;
  // These are the two characters backslash and n as written in the file, not a newline. An empty
  // tail compares unequal and gives OTHER.
  if (tail.compare(i, 2, "\\n") != 0) return EntryEnd::OTHER;
  i += 2;
  while (i < tail.size() && blank(tail[i])) ++i;
  if (i == tail.size()) return EntryEnd::SEPARATED;
  return i + 1 == tail.size() && tail[i] == '\\' ? EntryEnd::JOINED : EntryEnd::OTHER;
}

// The four tabs put the command at column 32. The final backslash is written only when another
// line has to be joined on, because it would otherwise pull in whatever follows the list.
std::string entry_line(const std::string& command, bool more_lines_follow) {
  const std::string text = "\t\t\t\t" + command;
  return text + pad_to(end_column(text, 0), SEPARATOR_COLUMN) + (more_lines_follow ? " \\n\\" : " \\n");
}

}  // namespace

// "a\nb\n" and "a\nb" both give two lines, so a caller that needs to restore the ending must
// remember it and pass it to join_lines as final_newline. Empty lines in the middle are kept.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines, bool final_newline) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || final_newline) text += '\n';
  }
  return text;
}

ProgramsResource find_programs(const std::vector<std::string>& lines, KeyStyle style) {
  ProgramsResource found;
  if (style == KeyStyle::user_file) {
    // value_end is an offset into exactly this text, every line ended by a newline, and
    // append_hack walks the lines with the same arithmetic.
    const std::string text = join_lines(lines, true);
    for (const Setting& setting : read_settings(text)) {
      if (!equal_ignoring_case(setting.key, "programs")) continue;
      found.found = true;
      found.first = line_of(text, setting.begin);
      // setting.end is one past the setting's last byte, normally its newline. Counting up to end
      // itself would include that newline and give the line after.
      found.last = line_of(text, setting.end - 1);
      found.hacks = parse_hacks(setting.value);
      found.value_end = setting.value_end;
    }
    return found;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t first = i;
    std::string joined;
    // The bound on i matters when the file's last line ends in a backslash: there is nothing to
    // join, and the statement after the loop just drops that backslash.
    while (continues(lines[i]) && i + 1 < lines.size()) {
      joined += lines[i].substr(0, lines[i].size() - 1);
      ++i;
    }
    joined += continues(lines[i]) ? lines[i].substr(0, lines[i].size() - 1) : lines[i];
    // Decoding comes after joining, so that a line's final backslash is not taken as an escape,
    // and before parse_hacks, which splits entries at the newlines that "\n" turns into.
    const std::string entry = trim(decode_escapes(joined));
    if (entry.empty() || entry[0] == '#' || entry[0] == '!' || entry[0] == ';') continue;
    const std::size_t colon = entry.find(':');
    if (colon == std::string::npos || !is_programs_key(trim(entry.substr(0, colon)))) continue;
    // The search goes on after a match, so a later resource overwrites all of these fields.
    // value_end stays 0 in this style.
    found.found = true;
    found.first = first;
    found.last = i;
    found.hacks = parse_hacks(entry.substr(colon + 1));
  }
  return found;
}

std::string unread_list_reason(const std::vector<std::string>& lines, const std::string& file) {
  // Compares two readings of the same lines: the strict one, and one with CR LF folded and the key
  // matched loosely. A reason is given only when the loose reading finds a list and the strict one
  // finds none or a different one.
  const ProgramsResource read = find_programs(lines, KeyStyle::user_file);
  // The file as its author may have meant it: CR LF as a line end.
  std::string text = join_lines(lines, true);
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  const std::vector<Setting> settings = read_settings(text);
  const Setting* meant = nullptr;
  for (const Setting& setting : settings) {
    std::string key = trim(setting.key);
    while (!key.empty() && (key[0] == '*' || key[0] == '.')) key.erase(0, 1);
    // The added "*" supplies the binding that is_programs_key demands, so "programs" and
    // "XScreenSaver.programs" both pass. The last match wins, as in find_programs.
    if (is_programs_key("*" + key) || equal_ignoring_case(key, "programs")) meant = &setting;
  }
  if (meant == nullptr) return "";
  const std::vector<Hack> hacks = parse_hacks(meant->value);
  if (read.found && same_hacks(read.hacks, hacks)) return "";
  const std::string line = std::to_string(line_of(text, meant->begin) + 1);
  const std::string sees = read.found ? "reads a list of " + std::to_string(read.hacks.size()) + " entries from line " +
                                            std::to_string(read.first + 1) + " instead of these " +
                                            std::to_string(hacks.size())
                                      : "runs its default list instead";
  if (!equal_ignoring_case(meant->key, "programs")) {
    return file + ", line " + line + ": XScreenSaver does not read the key '" + meant->key +
           "' (it takes only 'programs:', with nothing between the name and the colon), so it " + sees +
           "; correct the key and run this again";
  }
  // The key is right: the lines' CR LF ends are what parts them.
  return file + ", line " + line +
         ": the list's lines end in CR LF, which XScreenSaver does not join into one list, so it " + sees +
         "; convert the file to plain LF line ends (sed -i 's/\\r$//' " + file + ") and run this again";
}

// Order counts, and so do the visual and the name. name_open is not compared.
bool same_hacks(const std::vector<Hack>& a, const std::vector<Hack>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].enabled != b[i].enabled || a[i].visual != b[i].visual || a[i].name != b[i].name ||
        a[i].command != b[i].command) {
      return false;
    }
  }
  return true;
}

std::vector<Hack> parse_hacks(const std::string& value) {
  std::vector<Hack> hacks;
  for (const std::string& line : split_lines(value)) {
    if (!trim(line).empty()) hacks.push_back(parse_hack(line));
  }
  return hacks;
}

bool runs_program(const Hack& hack, const std::string& program) {
  // The first word, which may be a path in single or double quotes.
  const std::string& command = hack.command;
  std::string word;
  if (!command.empty() && (command[0] == '\'' || command[0] == '"')) {
    // The count is the closing quote's index less one, for the opening quote. If no quote closes,
    // npos - 1 is still larger than any string and substr takes the rest.
    word = command.substr(1, command.find(command[0], 1) - 1);
  } else {
    word = command.substr(0, command.find_first_of(" \t"));
  }
  const std::size_t slash = word.rfind('/');
  return (slash == std::string::npos ? word : word.substr(slash + 1)) == program;
}

// Switched-off entries are found as well, so a caller that cares has to look at enabled.
long find_hack(const std::vector<Hack>& hacks, const std::string& program) {
  for (std::size_t i = 0; i < hacks.size(); ++i) {
    if (runs_program(hacks[i], program)) return static_cast<long>(i);
  }
  return -1;
}

namespace {

// The settings XScreenSaver reads from a text but its programs list, which
// goes to `list` (empty when there is none).
std::vector<Setting> settings_but_list(const std::string& text, std::string& list, bool& found) {
  std::vector<Setting> all = read_settings(text);
  std::size_t at = all.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Only the last list is taken out; earlier ones stay among the other settings, so
    // reads_as_planned checks that they are unchanged too.
    if (equal_ignoring_case(all[i].key, "programs")) at = i;
  }
  found = at < all.size();
  if (found) {
    list = all[at].value;
    all.erase(all.begin() + static_cast<long>(at));
  }
  return all;
}

}  // namespace

bool reads_as_planned(const std::string& before, const std::string& after, const std::vector<Hack>& list) {
  return reads_as_planned(before, after, list, {});
}

bool reads_as_planned(const std::string& before, const std::string& after, const std::vector<Hack>& list,
                      const std::vector<std::pair<std::string, std::string>>& changed) {
  std::string old_list, new_list;
  bool old_found = false, new_found = false;
  std::vector<Setting> old_others = settings_but_list(before, old_list, old_found);
  for (Setting& setting : old_others) {
    for (const auto& change : changed) {
      if (setting.key == change.first) setting.value = change.second;
    }
  }
  const std::vector<Setting> new_others = settings_but_list(after, new_list, new_found);
  if (!new_found || !same_hacks(parse_hacks(new_list), list) || old_others.size() != new_others.size()) return false;
  for (std::size_t i = 0; i < old_others.size(); ++i) {
    if (old_others[i].key != new_others[i].key || old_others[i].value != new_others[i].value) return false;
  }
  return true;
}

// The resource must come from find_programs in the user_file style on these same, non-empty lines.
// Nothing is modified here; the result only describes the edit.
Change append_hack(const std::vector<std::string>& lines, const ProgramsResource& resource,
                   const std::string& command) {
  // The line and column of the list's end.
  std::size_t index = 0;
  std::size_t line_start = 0;
  // Each line takes its size plus one byte for the newline. An end that falls exactly at a line's
  // last character belongs to that line, hence the strict comparison.
  while (index + 1 < lines.size() && line_start + lines[index].size() < resource.value_end) {
    line_start += lines[index].size() + 1;
    ++index;
  }
  const std::string& line = lines[index];
  const std::size_t column = std::min(resource.value_end - line_start, line.size());
  const std::string head = line.substr(0, column);
  const std::string tail = line.substr(column);
  const bool has_entries = !resource.hacks.empty();

  const bool crlf = !line.empty() && line.back() == '\r';
  const EntryEnd end = has_entries && !crlf ? entry_end(tail) : EntryEnd::OTHER;

  Change change;
  change.first = index;
  if (end == EntryEnd::JOINED) {
    // The list's last entry is ended and the list goes on: a line of its own.
    change.first = index + 1;
    change.added.push_back(entry_line(command, true));
    return change;
  }
  change.removed.push_back(line);
  if (end == EntryEnd::SEPARATED) {
    // The separator is already there; only the backslash is needed to carry the list on to the new
    // last line.
    change.added.push_back(line + "\\");
    change.added.push_back(entry_line(command, false));
    return change;
  }
  if (crlf) {
    // The tail still holds the "\r", so putting it last keeps the line's ending as it was.
    change.added.push_back(head + (has_entries ? " \\n " : " ") + command + tail);
    return change;
  }
  // Blanks after a name whose quote is never closed would become part of it.
  const bool open = has_entries && resource.hacks.back().name_open;
  const std::string padding = open ? "" : pad_to(end_column(head, 0), SEPARATOR_COLUMN) + " ";
  // An empty list needs no separator before its first entry, only the backslash that continues the
  // line.
  const std::string ended = head + padding + (has_entries ? "\\n\\" : "\\");
  change.added.push_back(ended);
  // The tail moves behind the new command, so if it ended in a backslash, the lines after it stay
  // joined to the setting.
  change.added.push_back("\t\t\t\t" + command + tail);
  return change;
}

namespace {

// An entry as xscreensaver-settings writes it, escapes put back.
std::string entry_text(const Hack& hack) {
  std::string text = hack.enabled ? "" : "-";
  if (!hack.visual.empty()) text += hack.visual + ": ";
  if (!hack.name.empty()) text += "\"" + hack.name + (hack.name_open ? " " : "\" ");
  for (char c : hack.command) text += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
  return text;
}

// The decoded text of one physical line of a resource: its continuing
// backslash dropped and, on the key's line, the key and colon.
std::string line_value(const std::string& line, bool key_line) {
  std::string text = continues(line) ? line.substr(0, line.size() - 1) : line;
  if (key_line) {
    const std::size_t colon = text.find(':');
    text = colon == std::string::npos ? "" : text.substr(colon + 1);
  }
  return decode_escapes(text);
}

// What is left of a decoded line once its one entry and the separator after
// it are taken away: blanks only when the line holds nothing else.
bool only_blanks(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return blank(c) || c == '\r'; });
}

// Whether a decoded line is one whole entry, then the separator (or the
// list's end when `last`), with blanks only around them.
bool one_entry_line(const std::string& value, bool last, const Hack& entry) {
  const std::size_t newline = value.find('\n');
  const std::string body = value.substr(0, newline);
  const std::string after = newline == std::string::npos ? "" : value.substr(newline + 1);
  if (newline == std::string::npos && !last) return false;  // the entry goes on past this line
  if (!only_blanks(after)) return false;
  const std::vector<Hack> found = parse_hacks(body);
  return found.size() == 1 && same_hacks(found, {entry});
}

// A line that ends an entry with the separator and goes on: what follows
// starts an entry of its own.
bool ends_entry(const std::string& line, bool key_line) {
  if (!continues(line)) return false;
  const std::string value = line_value(line, key_line);
  const std::size_t newline = value.rfind('\n');
  return key_line ? only_blanks(newline == std::string::npos ? value : value.substr(newline + 1))
                  : newline != std::string::npos && only_blanks(value.substr(newline + 1));
}

}  // namespace

Change remove_hack(const std::vector<std::string>& lines, const ProgramsResource& resource, std::size_t index) {
  const Hack& entry = resource.hacks.at(index);
  std::string before = line_value(lines[resource.first], true);  // the list up to line i, decoded
  for (std::size_t i = resource.first + 1; i <= resource.last && i < lines.size(); ++i) {
    const std::string value = line_value(lines[i], false);
    // Where the line before ends an entry, the entries before are whole.
    if (ends_entry(lines[i - 1], i - 1 == resource.first) && parse_hacks(before).size() == index &&
        one_entry_line(value, i == resource.last, entry)) {
      Change change;
      change.first = i;
      change.removed.push_back(lines[i]);
      if (i == resource.last && !continues(lines[i])) {
        // The line before ends the list now.
        change.first = i - 1;
        change.removed.insert(change.removed.begin(), lines[i - 1]);
        change.added.push_back(lines[i - 1].substr(0, lines[i - 1].size() - 1));
      }
      return change;
    }
    before += value;
  }
  // Any other layout: the resource anew, its key as the file spells it.
  Change change;
  change.first = resource.first;
  change.removed.assign(lines.begin() + static_cast<long>(resource.first),
                        lines.begin() + static_cast<long>(resource.last + 1));
  const std::string& key_line = lines[resource.first];
  const std::string key = key_line.substr(0, key_line.find(':'));
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < resource.hacks.size(); ++i) {
    if (i != index) entries.push_back(entry_text(resource.hacks[i]));
  }
  const std::string head = key + ":";
  change.added.push_back(entries.empty() ? head : head + pad_to(end_column(head, 0), SEPARATOR_COLUMN + 2) + "\\");
  for (std::size_t i = 0; i < entries.size(); ++i)
    change.added.push_back(entry_line(entries[i], i + 1 < entries.size()));
  return change;
}

Change set_setting(const std::vector<std::string>& lines, const std::string& key, const std::string& value) {
  const std::string text = join_lines(lines, true);
  const Setting* found = nullptr;
  const std::vector<Setting> settings = read_settings(text);
  for (const Setting& setting : settings) {
    if (equal_ignoring_case(setting.key, key)) found = &setting;
  }
  Change change;
  if (found == nullptr) return change;
  const std::size_t first = line_of(text, found->begin);
  const std::size_t last = line_of(text, found->end - 1);
  change.first = first;
  change.removed.assign(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(last + 1));
  const std::string& line = lines[first];
  const std::size_t colon = line.find(':');
  std::size_t start = colon + 1;
  while (start < line.size() && blank(line[start])) ++start;
  // On a line of its own, what follows the value stays; a value that goes on
  // over lines becomes one line.
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < first; ++i) line_start += lines[i].size() + 1;
  const std::size_t value_end = found->value_end - line_start;
  const bool one_line = first == last && value_end >= start && value_end <= line.size();
  change.added.push_back(line.substr(0, start) + value + (one_line ? line.substr(value_end) : ""));
  return change;
}

std::vector<std::string> apply(const std::vector<std::string>& lines, const Change& change) {
  std::vector<std::string> out(lines.begin(), lines.begin() + static_cast<long>(change.first));
  out.insert(out.end(), change.added.begin(), change.added.end());
  // Only the number of removed lines is used, their text is not checked, so the change must be
  // applied to the lines it was made for.
  out.insert(out.end(), lines.begin() + static_cast<long>(change.first + change.removed.size()), lines.end());
  return out;
}

std::vector<std::string> as_user_resource(const std::vector<std::string>& defaults_lines,
                                          const ProgramsResource& resource) {
  // Needs a resource that was found in these lines; last is inclusive, hence the + 1.
  std::vector<std::string> out(defaults_lines.begin() + static_cast<long>(resource.first),
                               defaults_lines.begin() + static_cast<long>(resource.last + 1));
  const std::size_t colon = out[0].find(':');
  // Replaces everything before the first colon, so "*programs: x" becomes "programs: x";
  // continuation lines are copied untouched.
  out[0] = "programs" + out[0].substr(colon);
  return out;
}

}  // namespace xss
