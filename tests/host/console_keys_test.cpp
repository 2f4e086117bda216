// The console key table as ports that are told what was typed use it (the
// web page, Windows' WM_CHAR), and the names the web page knows keys by.
#include "platform/host/console_keys.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using keys::Key;

// One keystroke and the codes it must give. In the rows with two codes the first is 0 and the
// second identifies the key.
struct Case {
  const char* what;
  Key key;
  std::uint32_t character;
  std::uint8_t modifiers;
  int count;  // 0: not a keystroke
  int first;
  int second;
};

// Marks the character as already carrying the effect of shift. With it, 'A' typed with shift stays
// 'A'; without it, shift still has to be applied, turning 'q' into 'Q' and '2' into '@'.
constexpr std::uint8_t TYPED = keys::SHIFTED;

// The rows also fix which modifier wins: alt beats control on F1, and shift beats control on tab.
// Control keeps the low five bits of a letter, so 'c' (0x63) and 'C' (0x43) both give 3.
// Characters past ASCII become '?' rather than being dropped, while keypad 5 without num lock
// gives nothing.
const Case CASES[] = {
    {"letter", Key::CHARACTER, 'a', TYPED, 1, 'a', 0},
    {"capital typed with shift is not shifted again", Key::CHARACTER, 'A', TYPED | keys::SHIFT, 1, 'A', 0},
    {"shifted digit as typed", Key::CHARACTER, '!', TYPED | keys::SHIFT, 1, '!', 0},
    {"control letter", Key::CHARACTER, 'c', TYPED | keys::CTRL, 1, 3, 0},
    {"control capital letter", Key::CHARACTER, 'C', TYPED | keys::CTRL | keys::SHIFT, 1, 3, 0},
    {"alt letter", Key::CHARACTER, 'x', TYPED | keys::ALT, 2, 0, 45},
    {"alt digit", Key::CHARACTER, '0', TYPED | keys::ALT, 2, 0, 129},
    {"beyond ASCII", Key::CHARACTER, 0xE9, TYPED, 1, '?', 0},
    {"beyond Latin-1", Key::CHARACTER, 0x20AC, TYPED, 1, '?', 0},
    {"unshifted letter, shift applied", Key::CHARACTER, 'q', keys::SHIFT, 1, 'Q', 0},
    {"unshifted digit, shift applied", Key::CHARACTER, '2', keys::SHIFT, 1, '@', 0},
    {"caps lock applied", Key::CHARACTER, 'q', keys::CAPS_LOCK, 1, 'Q', 0},
    {"enter", Key::ENTER, 0, TYPED, 1, 13, 0},
    {"control enter", Key::ENTER, 0, TYPED | keys::CTRL, 1, 10, 0},
    {"control backspace", Key::BACKSPACE, 0, TYPED | keys::CTRL, 1, 127, 0},
    {"shift tab", Key::TAB, 0, TYPED | keys::SHIFT, 2, 0, 15},
    {"control shift tab", Key::TAB, 0, TYPED | keys::SHIFT | keys::CTRL, 2, 0, 15},
    {"F1", Key::F1, 0, TYPED, 2, 0, 59},
    {"shift F1", Key::F1, 0, TYPED | keys::SHIFT, 2, 0, 84},
    {"control F1", Key::F1, 0, TYPED | keys::CTRL, 2, 0, 94},
    {"alt F1 over control", Key::F1, 0, TYPED | keys::ALT | keys::CTRL, 2, 0, 104},
    {"alt F12", Key::F12, 0, TYPED | keys::ALT, 2, 0, 140},
    {"shift cursor up", Key::UP, 0, TYPED | keys::SHIFT, 2, 0, 72},
    {"control delete", Key::DEL, 0, TYPED | keys::CTRL, 2, 0, 147},
    {"keypad 1, num lock on", Key::KEYPAD_1, 0, keys::NUM_LOCK, 1, '1', 0},
    {"keypad 1, num lock off", Key::KEYPAD_1, 0, 0, 2, 0, 79},
    {"control keypad 1, num lock off", Key::KEYPAD_1, 0, keys::CTRL, 2, 0, 117},
    {"keypad 5, num lock off", Key::KEYPAD_5, 0, 0, 0, 0, 0},
    {"no key", Key::NONE, 0, TYPED | keys::SHIFT, 0, 0, 0},
};

TEST(ConsoleKeys, GiveTheCodesOfEachKind) {
  for (const Case& c : CASES) {
    const keys::ConsoleKey key = keys::console_key({c.key, c.character, c.modifiers});
    EXPECT_EQ(key.count, c.count) << c.what;
    // Codes are compared only up to the count, so the zeros that fill unused columns of the table
    // are not checked.
    if (key.count >= 1) {
      EXPECT_EQ(key.codes[0], c.first) << c.what;
    }
    if (key.count == 2) {
      EXPECT_EQ(key.codes[1], c.second) << c.what;
    }
  }
}

// The page looks keys up by their browser names: each named key has its
// own, and the keys that are not named keys have none.
TEST(ConsoleKeys, NameEachNamedKeyAsBrowsersDo) {
  // A set, so the order here does not matter. A key that gains a name must be added here too, or
  // the final comparison fails.
  const std::set<std::string> browser_names = {
      "Enter",  "Escape",    "Backspace",  "Tab", "F1",        "F2",       "F3",     "F4",    "F5",
      "F6",     "F7",        "F8",         "F9",  "F10",       "F11",      "F12",    "Home",  "ArrowUp",
      "PageUp", "ArrowLeft", "ArrowRight", "End", "ArrowDown", "PageDown", "Insert", "Delete"};
  std::set<std::string> named;
  // Walks the key values from 0 up to COUNT, so a key added before COUNT is covered without a
  // change to the loop.
  for (int k = 0; k < static_cast<int>(Key::COUNT); ++k) {
    const char* name = keys::key_name(static_cast<Key>(k));
    if (name == nullptr) continue;
    // The insertion reports a repeated name; the set comparison below would miss it, because a set
    // keeps one copy.
    EXPECT_TRUE(named.insert(name).second) << name << " twice";
    // A named key must also produce a keystroke with no modifiers held, so the page cannot look up
    // a key that does nothing.
    EXPECT_NE(keys::console_key({static_cast<Key>(k), 0, 0}).count, 0) << name;
  }
  EXPECT_EQ(named, browser_names);
  // A character key is known by what it types and a keypad key depends on num lock, so neither has
  // a fixed name.
  EXPECT_EQ(keys::key_name(Key::CHARACTER), nullptr);
  EXPECT_EQ(keys::key_name(Key::KEYPAD_7), nullptr);
}

}  // namespace
