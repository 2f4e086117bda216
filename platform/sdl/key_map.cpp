/*
 * Translates one key press and its modifier bits into console codes by trying groups of keys in
 * turn. Control keys come first, then the editing table, function keys, the keypad and printable
 * characters; a helper that does not know the key returns a count of 0, which passes it on to the
 * next group. The order matters where groups share keys, as the keypad digits do. The code keeps
 * no state, so the result depends on the arguments alone.
 */
#include "platform/sdl/key_map.hpp"

namespace sdl_backend {

namespace {

// Also the helpers' answer for a key outside their group, so callers test count rather than the
// codes.
constexpr ConsoleKey NONE = {0, {0, 0}};

constexpr ConsoleKey character(std::uint8_t code) { return {1, {code, 0}}; }
constexpr ConsoleKey extended(std::uint8_t scan) { return {2, {0, scan}}; }

// Scan codes of the letter keys a..z, which Alt with a letter gives.
constexpr std::uint8_t LETTER_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The cursor and editing keys: scan code alone and with Ctrl.
struct EditKey {
  SDL_Keycode key;
  SDL_Keycode keypad;  // the keypad key that gives it with Num Lock off
  std::uint8_t scan;
  std::uint8_t ctrl_scan;
};

// Shift and Alt make no difference to these keys; Ctrl alone selects the second code.
constexpr EditKey EDIT_KEYS[] = {
    {SDLK_HOME, SDLK_KP_7, 71, 119},        {SDLK_UP, SDLK_KP_8, 72, 141},       {SDLK_PAGEUP, SDLK_KP_9, 73, 132},
    {SDLK_LEFT, SDLK_KP_4, 75, 115},        {SDLK_RIGHT, SDLK_KP_6, 77, 116},    {SDLK_END, SDLK_KP_1, 79, 117},
    {SDLK_DOWN, SDLK_KP_2, 80, 145},        {SDLK_PAGEDOWN, SDLK_KP_3, 81, 118}, {SDLK_INSERT, SDLK_KP_0, 82, 146},
    {SDLK_DELETE, SDLK_KP_PERIOD, 83, 147},
};

// US layout: what Shift makes of the keys that are not letters.
constexpr char SHIFTED[][2] = {
    {'1', '!'},  {'2', '@'}, {'3', '#'},  {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'},
    {'8', '*'},  {'9', '('}, {'0', ')'},  {'-', '_'}, {'=', '+'}, {'[', '{'}, {']', '}'},
    {'\\', '|'}, {';', ':'}, {'\'', '"'}, {',', '<'}, {'.', '>'}, {'/', '?'}, {'`', '~'},
};

// With several modifiers held, Alt wins over Ctrl and Ctrl over Shift. Shift with F3 gives 84 + 2
// = 86.
ConsoleKey function_key(SDL_Keycode key, bool shift, bool ctrl, bool alt) {
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    const auto n = static_cast<std::uint8_t>(key - SDLK_F1);
    if (alt) return extended(static_cast<std::uint8_t>(104 + n));
    if (ctrl) return extended(static_cast<std::uint8_t>(94 + n));
    if (shift) return extended(static_cast<std::uint8_t>(84 + n));
    return extended(static_cast<std::uint8_t>(59 + n));
  }
  // F11 and F12 have code ranges of their own, two codes to a modifier: Alt with F12 gives 139 + 1
  // = 140.
  if (key == SDLK_F11 || key == SDLK_F12) {
    const auto n = static_cast<std::uint8_t>(key == SDLK_F12 ? 1 : 0);
    if (alt) return extended(static_cast<std::uint8_t>(139 + n));
    if (ctrl) return extended(static_cast<std::uint8_t>(137 + n));
    if (shift) return extended(static_cast<std::uint8_t>(135 + n));
    return extended(static_cast<std::uint8_t>(133 + n));
  }
  return NONE;
}

ConsoleKey keypad_key(SDL_Keycode key, bool num_lock) {
  if (num_lock) {
    // SDL numbers the keypad digits 1 to 9 in sequence with 0 after 9, so 0 needs its own test.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return character(static_cast<std::uint8_t>('1' + (key - SDLK_KP_1)));
    if (key == SDLK_KP_0) return character('0');
    if (key == SDLK_KP_PERIOD) return character('.');
  }
  // These keys give the same character whatever Num Lock says. With it off, a digit that has no
  // editing meaning, such as 5, ends at NONE.
  switch (key) {
    case SDLK_KP_DIVIDE: return character('/');
    case SDLK_KP_MULTIPLY: return character('*');
    case SDLK_KP_MINUS: return character('-');
    case SDLK_KP_PLUS: return character('+');
    case SDLK_KP_ENTER: return character('\r');
    default: return NONE;
  }
}

ConsoleKey printable_key(SDL_Keycode key, bool shift, bool ctrl, bool alt, bool caps_lock) {
  if (key >= 'a' && key <= 'z') {
    const int letter = key - 'a';
    if (alt) return extended(LETTER_SCAN[letter]);
    // Ctrl with a letter gives its control code: c is letter 2, so 3.
    if (ctrl) return character(static_cast<std::uint8_t>(1 + letter));
    // Shift and Caps Lock cancel each other out: both held gives lower case.
    const bool upper = shift != caps_lock;
    return character(static_cast<std::uint8_t>((upper ? 'A' : 'a') + letter));
  }
  // Digits 1 to 9 give 120 to 128, and 0 follows with 129, as on the keyboard's top row.
  if (alt && key >= '1' && key <= '9') return extended(static_cast<std::uint8_t>(120 + (key - '1')));
  if (alt && key == '0') return extended(129);
  if (shift) {
    for (const auto& pair : SHIFTED) {
      if (key == pair[0]) return character(static_cast<std::uint8_t>(pair[1]));
    }
  }
  // Reached with Shift too when the table has no pair, as for the space bar. Ctrl changes nothing
  // here.
  return character(static_cast<std::uint8_t>(key));
}

}  // namespace

ConsoleKey console_key(SDL_Keycode key, std::uint16_t modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // Right Alt is AltGr on many layouts, which types characters.
  const bool alt = (modifiers & KMOD_LALT) != 0;
  const bool num_lock = (modifiers & KMOD_NUM) != 0;
  const bool caps_lock = (modifiers & KMOD_CAPS) != 0;

  // These key codes lie below the space character, so the printable range further down would not
  // catch them.
  switch (key) {
    case SDLK_RETURN: return character(ctrl ? '\n' : '\r');
    case SDLK_ESCAPE: return character(27);
    case SDLK_BACKSPACE: return character(ctrl ? 127 : 8);
    case SDLK_TAB: return shift ? extended(15) : character('\t');
    default: break;
  }
  for (const EditKey& edit : EDIT_KEYS) {
    // Must run before keypad_key: with Num Lock off, keypad 7 is Home here, while with it on the
    // key passes through and becomes the character 7.
    if (key == edit.key || (key == edit.keypad && !num_lock)) return extended(ctrl ? edit.ctrl_scan : edit.scan);
  }
  const ConsoleKey function = function_key(key, shift, ctrl, alt);
  if (function.count != 0) return function;
  const ConsoleKey keypad = keypad_key(key, num_lock);
  if (keypad.count != 0) return keypad;
  // Stops short of 127, the key code of Delete, which the editing table has already taken.
  if (key >= ' ' && key < 127) return printable_key(key, shift, ctrl, alt, caps_lock);
  // Another layout's character key (its key code is the character itself).
  if (key >= 128 && (key & SDLK_SCANCODE_MASK) == 0) return character('?');
  return NONE;  // modifiers, lock keys, media keys and the like
}

}  // namespace sdl_backend
