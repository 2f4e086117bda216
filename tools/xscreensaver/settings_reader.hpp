// ~/.xscreensaver read the way XScreenSaver 6's daemon and settings window
// read it (their parse_init_file): lines read in chunks of a growing buffer,
// a line whose last character before its newline is a backslash joined with
// the next (the pair dropped; CR LF lines never join), then backslash
// escapes decoded (\n, \r, \t, any other character standing for itself),
// blanks, CR and LF stripped at both ends, lines starting with '#', '!' or
// ';' skipped, and the text before the first colon taken as the key as it
// stands (so "programs :" is the key "programs ", which no setting has).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace xss {

struct Setting {
  std::string key;
  std::string value;
  std::size_t begin = 0;  // byte offset of its first line in the text
  std::size_t end = 0;    // byte offset just after its last line
  // Byte offset just after the value's last character (the escaped character
  // for an escape), or after the colon when the value is empty.
  std::size_t value_end = 0;
};

// Every key: value setting of the text, in the file's order.
std::vector<Setting> read_settings(const std::string& text);

// Zero-based line number of a byte offset.
std::size_t line_of(const std::string& text, std::size_t offset);

}  // namespace xss
