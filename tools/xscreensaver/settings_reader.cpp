#include "tools/xscreensaver/settings_reader.hpp"

#include <algorithm>

namespace xss {

namespace {

// One character of the read buffer and the byte it came from.
struct Cell {
  char c;
  std::size_t at;
};

// fgets(buffer + buffer.size(), size, in) over the text from `pos`: at most
// size - 1 bytes, up to and with a newline; false at the end of the text.
bool read_chunk(const std::string& text, std::size_t& pos, std::vector<Cell>& buffer, long size) {
  if (size <= 0) return false;
  if (size == 1) return true;
  if (pos >= text.size()) return false;
  for (long count = 0; count < size - 1 && pos < text.size(); ++count) {
    const char c = text[pos];
    buffer.push_back({c, pos++});
    if (c == '\n') break;
  }
  return true;
}

bool strippable(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void strip(std::vector<Cell>& cells, std::size_t& first, std::size_t& last) {
  while (first < last && strippable(cells[first].c)) ++first;
  while (last > first && strippable(cells[last - 1].c)) --last;
}

void decode_escapes(std::vector<Cell>& buffer) {
  std::vector<Cell> out;
  out.reserve(buffer.size());
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    if (buffer[i].c != '\\') {
      out.push_back(buffer[i]);
      continue;
    }
    // A backslash at the very end stands for the string's end.
    if (i + 1 == buffer.size()) break;
    const Cell next = buffer[++i];
    const char c = next.c == 'n' ? '\n' : next.c == 'r' ? '\r' : next.c == 't' ? '\t' : next.c;
    out.push_back({c, next.at});
  }
  buffer.swap(out);
}

}  // namespace

std::vector<Setting> read_settings(const std::string& text) {
  std::vector<Setting> settings;
  std::size_t pos = 0;
  long buffer_size = 1024;
  std::vector<Cell> buffer;
  for (;;) {
    buffer.clear();
    const std::size_t begin = pos;
    if (!read_chunk(text, pos, buffer, buffer_size - 1)) break;
    std::size_t length = buffer.size();
    // A chunk that does not end its line, or a line ending in a backslash,
    // goes on with the next chunk.
    while (length > 2 && (buffer[length - 1].c != '\n' || buffer[length - 2].c == '\\')) {
      if (buffer[length - 2].c == '\\') {
        buffer.resize(length - 2);
        length -= 2;
      }
      buffer_size += 1024;
      if (!read_chunk(text, pos, buffer, buffer_size - static_cast<long>(length) - 1)) break;
      length = buffer.size();
    }
    decode_escapes(buffer);
    std::size_t first = 0;
    std::size_t last = buffer.size();
    strip(buffer, first, last);
    if (first == last) continue;
    const char lead = buffer[first].c;
    if (lead == '#' || lead == '!' || lead == ';') continue;
    const auto colon = std::find_if(buffer.begin() + static_cast<long>(first), buffer.begin() + static_cast<long>(last),
                                    [](const Cell& cell) { return cell.c == ':'; });
    if (colon == buffer.begin() + static_cast<long>(last)) continue;  // the daemon calls it unparsable
    Setting setting;
    setting.begin = begin;
    setting.end = pos;
    for (auto cell = buffer.begin() + static_cast<long>(first); cell != colon; ++cell) setting.key += cell->c;
    std::size_t value_first = static_cast<std::size_t>(colon - buffer.begin()) + 1;
    std::size_t value_last = last;
    strip(buffer, value_first, value_last);
    for (std::size_t i = value_first; i < value_last; ++i) setting.value += buffer[i].c;
    setting.value_end = value_first < value_last ? buffer[value_last - 1].at + 1 : colon->at + 1;
    settings.push_back(setting);
  }
  return settings;
}

std::size_t line_of(const std::string& text, std::size_t offset) {
  const std::size_t end = std::min(offset, text.size());
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(end), '\n'));
}

}  // namespace xss
