// Which SDL key presses are keystrokes, and the console codes they give
// through the console key table.
#include <gtest/gtest.h>

#include "platform/sdl/sdl_keys.hpp"

namespace {

// One key press and the codes a console program would read for it: a single code for a character,
// or 0 followed by a second code for keys without one.
struct Case {
  const char* what;
  SDL_Keycode key;
  // SDL's KMOD bits held during the press, the lock keys included.
  std::uint16_t modifiers;
  int count;  // 0: not a keystroke
  int first;
  // Not compared when count is 1, so those rows just hold 0.
  int second;
};

// The rows that differ only in modifiers carry the rules. Caps lock and shift cancel each other,
// so q stays 'q'. Control turns a letter into its place in the alphabet, c into 3. The left alt
// gives a two-code key, while altgr leaves the character as it is. Num lock decides whether keypad
// 7 is a digit or home (71), and keypad 5 gives nothing without it. A character the table lacks,
// such as 0xE4, becomes '?'. Modifier and lock keys alone are not keystrokes.
const Case CASES[] = {
    {"letter", SDLK_a, KMOD_NONE, 1, 'a', 0},
    {"shifted letter", SDLK_q, KMOD_LSHIFT, 1, 'Q', 0},
    {"caps lock letter", SDLK_q, KMOD_CAPS, 1, 'Q', 0},
    {"caps lock and shift", SDLK_q, KMOD_CAPS | KMOD_RSHIFT, 1, 'q', 0},
    {"control letter", SDLK_c, KMOD_LCTRL, 1, 3, 0},
    {"digit", SDLK_7, KMOD_NONE, 1, '7', 0},
    {"shifted digit", SDLK_2, KMOD_LSHIFT, 1, '@', 0},
    {"shifted punctuation", SDLK_SLASH, KMOD_RSHIFT, 1, '?', 0},
    {"space", SDLK_SPACE, KMOD_NONE, 1, ' ', 0},
    {"enter", SDLK_RETURN, KMOD_NONE, 1, 13, 0},
    {"escape", SDLK_ESCAPE, KMOD_NONE, 1, 27, 0},
    {"backspace", SDLK_BACKSPACE, KMOD_NONE, 1, 8, 0},
    {"tab", SDLK_TAB, KMOD_NONE, 1, 9, 0},
    {"shift tab", SDLK_TAB, KMOD_LSHIFT, 2, 0, 15},
    {"alt letter", SDLK_x, KMOD_LALT, 2, 0, 45},
    {"alt digit", SDLK_1, KMOD_LALT, 2, 0, 120},
    {"altgr character", SDLK_q, KMOD_RALT, 1, 'q', 0},
    {"cursor up", SDLK_UP, KMOD_NONE, 2, 0, 72},
    {"cursor down", SDLK_DOWN, KMOD_NONE, 2, 0, 80},
    {"cursor left", SDLK_LEFT, KMOD_NONE, 2, 0, 75},
    {"cursor right", SDLK_RIGHT, KMOD_NONE, 2, 0, 77},
    {"control cursor left", SDLK_LEFT, KMOD_LCTRL, 2, 0, 115},
    {"home", SDLK_HOME, KMOD_NONE, 2, 0, 71},
    {"end", SDLK_END, KMOD_NONE, 2, 0, 79},
    {"page up", SDLK_PAGEUP, KMOD_NONE, 2, 0, 73},
    {"page down", SDLK_PAGEDOWN, KMOD_NONE, 2, 0, 81},
    {"insert", SDLK_INSERT, KMOD_NONE, 2, 0, 82},
    {"delete", SDLK_DELETE, KMOD_NONE, 2, 0, 83},
    {"F1", SDLK_F1, KMOD_NONE, 2, 0, 59},
    {"F10", SDLK_F10, KMOD_NONE, 2, 0, 68},
    {"shift F1", SDLK_F1, KMOD_LSHIFT, 2, 0, 84},
    {"control F2", SDLK_F2, KMOD_LCTRL, 2, 0, 95},
    {"alt F10", SDLK_F10, KMOD_LALT, 2, 0, 113},
    {"F11", SDLK_F11, KMOD_NONE, 2, 0, 133},
    {"F12", SDLK_F12, KMOD_NONE, 2, 0, 134},
    {"shift F12", SDLK_F12, KMOD_LSHIFT, 2, 0, 136},
    {"keypad digit, num lock on", SDLK_KP_7, KMOD_NUM, 1, '7', 0},
    {"keypad digit, num lock off", SDLK_KP_7, KMOD_NONE, 2, 0, 71},
    {"keypad period, num lock off", SDLK_KP_PERIOD, KMOD_NONE, 2, 0, 83},
    {"keypad enter", SDLK_KP_ENTER, KMOD_NONE, 1, 13, 0},
    {"keypad plus", SDLK_KP_PLUS, KMOD_NUM, 1, '+', 0},
    {"keypad 5, num lock off", SDLK_KP_5, KMOD_NONE, 0, 0, 0},
    {"another layout's character", 0xE4, KMOD_NONE, 1, '?', 0},
    {"left shift", SDLK_LSHIFT, KMOD_LSHIFT, 0, 0, 0},
    {"right shift", SDLK_RSHIFT, KMOD_RSHIFT, 0, 0, 0},
    {"control", SDLK_LCTRL, KMOD_LCTRL, 0, 0, 0},
    {"alt", SDLK_LALT, KMOD_LALT, 0, 0, 0},
    {"altgr", SDLK_RALT, KMOD_RALT, 0, 0, 0},
    {"system key", SDLK_LGUI, KMOD_LGUI, 0, 0, 0},
    {"caps lock", SDLK_CAPSLOCK, KMOD_NONE, 0, 0, 0},
    {"num lock", SDLK_NUMLOCKCLEAR, KMOD_NONE, 0, 0, 0},
    {"menu key", SDLK_APPLICATION, KMOD_NONE, 0, 0, 0},
    {"volume key", SDLK_VOLUMEUP, KMOD_NONE, 0, 0, 0},
};

TEST(SdlKeys, GiveTheConsoleCodesOfEachKind) {
  for (const Case& c : CASES) {
    // Two steps are tested together: key_press_of turns SDL's key and modifiers into a key press,
    // and console_key turns that into codes.
    const keys::ConsoleKey key = keys::console_key(sdl::key_press_of(c.key, c.modifiers));
    EXPECT_EQ(key.count, c.count) << c.what;
    // Codes are read only as far as the returned count, so a wrong count is reported by the check
    // above and not by comparing entries that were never given.
    if (key.count >= 1) {
      EXPECT_EQ(key.codes[0], c.first) << c.what;
    }
    if (key.count == 2) {
      EXPECT_EQ(key.codes[1], c.second) << c.what;
    }
  }
}

}  // namespace
