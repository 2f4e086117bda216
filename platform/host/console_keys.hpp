// The one console key table of the windowed ports: which key presses are
// keystrokes, and the codes a PC console gives for them. A key that types a
// character gives that character (Ctrl with a letter gives 1..26); an
// extended key (cursor and editing keys, F1..F12, Alt with a letter or
// digit, Shift+Tab) gives 0 and then its scan code, with the Shift, Ctrl and
// Alt variants a PC keyboard BIOS gives. Modifier and lock keys alone give
// nothing. Each port names its keys in these terms; the web page gets the
// names from the module itself (key_name), so the table exists once.
// Freestanding: no library.
#pragma once
#include <cstdint>

namespace keys {

enum class Key : std::uint8_t {
  NONE,       // modifiers, lock keys, media keys: not a keystroke
  CHARACTER,  // a key that types KeyPress::character
  ENTER,
  ESCAPE,
  BACKSPACE,
  TAB,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  HOME,
  UP,
  PAGE_UP,
  LEFT,
  RIGHT,
  END,
  DOWN,
  PAGE_DOWN,
  INS,  // Insert
  DEL,  // Delete (DELETE is a macro in the Windows headers)
  // Keypad keys whose meaning depends on Num Lock, for ports that are told
  // the key rather than what it typed: 0..9 and the decimal point give the
  // digit with Num Lock on, the editing key with it off.
  KEYPAD_0,
  KEYPAD_1,
  KEYPAD_2,
  KEYPAD_3,
  KEYPAD_4,
  KEYPAD_5,
  KEYPAD_6,
  KEYPAD_7,
  KEYPAD_8,
  KEYPAD_9,
  KEYPAD_PERIOD,
  COUNT
};

constexpr std::uint8_t SHIFT = 1;
constexpr std::uint8_t CTRL = 2;
constexpr std::uint8_t ALT = 4;  // the left Alt; AltGr types characters
constexpr std::uint8_t NUM_LOCK = 8;
constexpr std::uint8_t CAPS_LOCK = 16;
// The character already shows Shift and Caps Lock (a port that is told what
// was typed); without it, character is the key's unshifted character on a US
// layout, and the table applies Shift and Caps Lock.
constexpr std::uint8_t SHIFTED = 32;

struct KeyPress {
  Key key;
  std::uint32_t character;  // for Key::CHARACTER: the character (Unicode)
  std::uint8_t modifiers;   // SHIFT | CTRL | ALT | NUM_LOCK | CAPS_LOCK | SHIFTED
};

struct ConsoleKey {
  std::uint8_t count;     // 0: not a keystroke; 1: codes[0]; 2: 0 then codes[1]
  std::uint8_t codes[2];  // in the order read_key returns them
};

ConsoleKey console_key(const KeyPress& press);

// Esc, as the table gives it: what a port types when its window is closed.
inline ConsoleKey escape_key() { return console_key(KeyPress{Key::ESCAPE, 0, 0}); }

// The key's name as a browser's KeyboardEvent.key gives it ("F1",
// "ArrowUp", "Enter"); null for NONE, CHARACTER, the keypad keys and COUNT.
const char* key_name(Key key);

}  // namespace keys
