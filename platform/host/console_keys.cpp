/*
 * Turns a key press into the one or two codes a console program reads, by table lookup.
 * console_key sends typed characters to character_key; for other keys it first resolves a keypad
 * key to its digit or editing key, then finds the row in NAMED_KEYS and lets named_key choose the
 * code for the modifiers held. A key without a row gives a count of 0. key_name reads the same
 * rows, and nothing is kept between calls.
 */
#include "platform/host/console_keys.hpp"

namespace keys {

namespace {

constexpr ConsoleKey NOT_A_KEYSTROKE = {0, {0, 0}};

constexpr ConsoleKey character(std::uint8_t code) { return {1, {code, 0}}; }
constexpr ConsoleKey extended(std::uint8_t scan) { return {2, {0, scan}}; }

// Scan codes of the letter keys a..z, which Alt with a letter gives.
constexpr std::uint8_t LETTER_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The named keys: their browser name and the codes they give alone and with
// Shift, Ctrl and Alt (Alt first, then Ctrl, then Shift). 0 in a scan
// column: that modifier changes nothing.
struct NamedKey {
  Key key;
  const char* name;
  ConsoleKey plain;
  std::uint8_t shift_scan;
  std::uint8_t ctrl_scan;
  std::uint8_t alt_scan;
};

constexpr NamedKey NAMED_KEYS[] = {
    {Key::ENTER, "Enter", character('\r'), 0, 0, 0},      {Key::ESCAPE, "Escape", character(27), 0, 0, 0},
    {Key::BACKSPACE, "Backspace", character(8), 0, 0, 0}, {Key::TAB, "Tab", character('\t'), 15, 0, 0},
    {Key::F1, "F1", extended(59), 84, 94, 104},           {Key::F2, "F2", extended(60), 85, 95, 105},
    {Key::F3, "F3", extended(61), 86, 96, 106},           {Key::F4, "F4", extended(62), 87, 97, 107},
    {Key::F5, "F5", extended(63), 88, 98, 108},           {Key::F6, "F6", extended(64), 89, 99, 109},
    {Key::F7, "F7", extended(65), 90, 100, 110},          {Key::F8, "F8", extended(66), 91, 101, 111},
    {Key::F9, "F9", extended(67), 92, 102, 112},          {Key::F10, "F10", extended(68), 93, 103, 113},
    {Key::F11, "F11", extended(133), 135, 137, 139},      {Key::F12, "F12", extended(134), 136, 138, 140},
    {Key::HOME, "Home", extended(71), 0, 119, 0},         {Key::UP, "ArrowUp", extended(72), 0, 141, 0},
    {Key::PAGE_UP, "PageUp", extended(73), 0, 132, 0},    {Key::LEFT, "ArrowLeft", extended(75), 0, 115, 0},
    {Key::RIGHT, "ArrowRight", extended(77), 0, 116, 0},  {Key::END, "End", extended(79), 0, 117, 0},
    {Key::DOWN, "ArrowDown", extended(80), 0, 145, 0},    {Key::PAGE_DOWN, "PageDown", extended(81), 0, 118, 0},
    {Key::INS, "Insert", extended(82), 0, 146, 0},        {Key::DEL, "Delete", extended(83), 0, 147, 0},
};

// The editing key each keypad key gives with Num Lock off, and its digit.
struct KeypadKey {
  Key key;
  Key editing;
  char digit;
};

constexpr KeypadKey KEYPAD_KEYS[] = {
    {Key::KEYPAD_0, Key::INS, '0'},       {Key::KEYPAD_1, Key::END, '1'},      {Key::KEYPAD_2, Key::DOWN, '2'},
    {Key::KEYPAD_3, Key::PAGE_DOWN, '3'}, {Key::KEYPAD_4, Key::LEFT, '4'},     {Key::KEYPAD_5, Key::NONE, '5'},
    {Key::KEYPAD_6, Key::RIGHT, '6'},     {Key::KEYPAD_7, Key::HOME, '7'},     {Key::KEYPAD_8, Key::UP, '8'},
    {Key::KEYPAD_9, Key::PAGE_UP, '9'},   {Key::KEYPAD_PERIOD, Key::DEL, '.'},
};

// US layout: what Shift makes of the keys that are not letters.
constexpr char SHIFTED_PAIRS[][2] = {
    {'1', '!'},  {'2', '@'}, {'3', '#'},  {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'},
    {'8', '*'},  {'9', '('}, {'0', ')'},  {'-', '_'}, {'=', '+'}, {'[', '{'}, {']', '}'},
    {'\\', '|'}, {';', ':'}, {'\'', '"'}, {',', '<'}, {'.', '>'}, {'/', '?'}, {'`', '~'},
};

// Ctrl with Enter or Backspace gives a character, 10 or 127, which the scan columns cannot
// express, so these two are tested first. After that the first held modifier with a scan code
// decides: Ctrl+Shift+F1 gives 0, 94, while Ctrl+Shift+Tab falls through to Shift's 0, 15 because
// Tab has no Ctrl code.
ConsoleKey named_key(const NamedKey& named, std::uint8_t modifiers) {
  if (named.key == Key::ENTER && (modifiers & CTRL) != 0) return character('\n');
  if (named.key == Key::BACKSPACE && (modifiers & CTRL) != 0) return character(127);
  if ((modifiers & ALT) != 0 && named.alt_scan != 0) return extended(named.alt_scan);
  if ((modifiers & CTRL) != 0 && named.ctrl_scan != 0) return extended(named.ctrl_scan);
  if ((modifiers & SHIFT) != 0 && named.shift_scan != 0) return extended(named.shift_scan);
  return named.plain;
}

ConsoleKey character_key(std::uint32_t c, std::uint8_t modifiers) {
  const bool shift = (modifiers & SHIFT) != 0;
  const bool ctrl = (modifiers & CTRL) != 0;
  const bool alt = (modifiers & ALT) != 0;
  const bool shifted = (modifiers & SHIFTED) != 0;
  // Folding to lower case lets a port pass either case: Ctrl with c or C gives 3.
  const std::uint32_t lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  if (lower >= 'a' && lower <= 'z') {
    const auto letter = static_cast<std::uint8_t>(lower - 'a');
    // Alt is tested before Ctrl, so with both held the letter still gives its scan code: q, at
    // index 16, gives 0, 16.
    if (alt) return extended(LETTER_SCAN[letter]);
    if (ctrl) return character(static_cast<std::uint8_t>(1 + letter));
    // The case is already settled here; applying Caps Lock again could turn it round.
    if (shifted) return character(static_cast<std::uint8_t>(c));
    // Shift and Caps Lock cancel each other: a with both on stays a.
    const bool upper = shift != ((modifiers & CAPS_LOCK) != 0);
    return character(static_cast<std::uint8_t>((upper ? 'A' : 'a') + letter));
  }
  // The codes run from 120 for 1 to 128 for 9. The 0 key comes after 9, not before 1, so its 129
  // needs a line of its own.
  if (alt && c >= '1' && c <= '9') return extended(static_cast<std::uint8_t>(120 + (c - '1')));
  if (alt && c == '0') return extended(129);
  // Caps Lock plays no part here, as it acts on letters only. A character without a pair, such as
  // a space, goes on unchanged.
  if (shift && !shifted) {
    for (const auto& pair : SHIFTED_PAIRS) {
      if (c == static_cast<std::uint32_t>(pair[0])) return character(static_cast<std::uint8_t>(pair[1]));
    }
  }
  // Characters beyond ASCII have no code the console's code page is sure to
  // share: they read as '?'.
  return character(static_cast<std::uint8_t>(c < 0x80 ? c : '?'));
}

}  // namespace

ConsoleKey console_key(const KeyPress& press) {
  if (press.key == Key::CHARACTER) return character_key(press.character, press.modifiers);
  Key key = press.key;
  for (const KeypadKey& pad : KEYPAD_KEYS) {
    if (key != pad.key) continue;
    if ((press.modifiers & NUM_LOCK) != 0) return character(static_cast<std::uint8_t>(pad.digit));
    // The editing key matches no later keypad row, so it goes on to the named keys with its
    // modifiers: Ctrl with keypad 7 gives Home's 0, 119. Keypad 5 becomes NONE, which has no row
    // there, and so is no keystroke.
    key = pad.editing;
  }
  for (const NamedKey& named : NAMED_KEYS) {
    if (named.key == key) return named_key(named, press.modifiers);
  }
  return NOT_A_KEYSTROKE;
}

// The result points to a string literal: it stays valid and is not to be freed.
const char* key_name(Key key) {
  for (const NamedKey& named : NAMED_KEYS) {
    if (named.key == key) return named.name;
  }
  return nullptr;
}

}  // namespace keys
