// SDL's key presses in the console key table's terms: SDL names a key by its
// keycode (the unshifted character it types on the layout, or a named key)
// and its modifiers; the table (platform/host/console_keys.hpp) applies Shift,
// Ctrl and Alt. Depends on SDL's keyboard header only.
#include "platform/sdl/sdl_keys.hpp"

namespace sdl {

keys::KeyPress key_press_of(SDL_Keycode key, std::uint16_t modifiers) {
  std::uint8_t mods = 0;
  if ((modifiers & KMOD_SHIFT) != 0) mods |= keys::SHIFT;
  if ((modifiers & KMOD_CTRL) != 0) mods |= keys::CTRL;
  if ((modifiers & KMOD_LALT) != 0) mods |= keys::ALT;  // right Alt is AltGr on many layouts
  if ((modifiers & KMOD_NUM) != 0) mods |= keys::NUM_LOCK;
  if ((modifiers & KMOD_CAPS) != 0) mods |= keys::CAPS_LOCK;
  struct Named {
    SDL_Keycode sdl;
    keys::Key key;
  };
  static const Named NAMED[] = {
      {SDLK_RETURN, keys::Key::ENTER},
      {SDLK_KP_ENTER, keys::Key::ENTER},
      {SDLK_ESCAPE, keys::Key::ESCAPE},
      {SDLK_BACKSPACE, keys::Key::BACKSPACE},
      {SDLK_TAB, keys::Key::TAB},
      {SDLK_F1, keys::Key::F1},
      {SDLK_F2, keys::Key::F2},
      {SDLK_F3, keys::Key::F3},
      {SDLK_F4, keys::Key::F4},
      {SDLK_F5, keys::Key::F5},
      {SDLK_F6, keys::Key::F6},
      {SDLK_F7, keys::Key::F7},
      {SDLK_F8, keys::Key::F8},
      {SDLK_F9, keys::Key::F9},
      {SDLK_F10, keys::Key::F10},
      {SDLK_F11, keys::Key::F11},
      {SDLK_F12, keys::Key::F12},
      {SDLK_HOME, keys::Key::HOME},
      {SDLK_UP, keys::Key::UP},
      {SDLK_PAGEUP, keys::Key::PAGE_UP},
      {SDLK_LEFT, keys::Key::LEFT},
      {SDLK_RIGHT, keys::Key::RIGHT},
      {SDLK_END, keys::Key::END},
      {SDLK_DOWN, keys::Key::DOWN},
      {SDLK_PAGEDOWN, keys::Key::PAGE_DOWN},
      {SDLK_INSERT, keys::Key::INS},
      {SDLK_DELETE, keys::Key::DEL},
      {SDLK_KP_0, keys::Key::KEYPAD_0},
      {SDLK_KP_1, keys::Key::KEYPAD_1},
      {SDLK_KP_2, keys::Key::KEYPAD_2},
      {SDLK_KP_3, keys::Key::KEYPAD_3},
      {SDLK_KP_4, keys::Key::KEYPAD_4},
      {SDLK_KP_5, keys::Key::KEYPAD_5},
      {SDLK_KP_6, keys::Key::KEYPAD_6},
      {SDLK_KP_7, keys::Key::KEYPAD_7},
      {SDLK_KP_8, keys::Key::KEYPAD_8},
      {SDLK_KP_9, keys::Key::KEYPAD_9},
      {SDLK_KP_PERIOD, keys::Key::KEYPAD_PERIOD},
  };
  for (const Named& named : NAMED) {
    if (named.sdl == key) return keys::KeyPress{named.key, 0, mods};
  }
  // The keypad's operators type their character whatever Num Lock says.
  struct Operator {
    SDL_Keycode sdl;
    char typed;
  };
  static const Operator OPERATORS[] = {
      {SDLK_KP_DIVIDE, '/'}, {SDLK_KP_MULTIPLY, '*'}, {SDLK_KP_MINUS, '-'}, {SDLK_KP_PLUS, '+'}};
  for (const Operator& op : OPERATORS) {
    if (op.sdl == key)
      return keys::KeyPress{keys::Key::CHARACTER, static_cast<std::uint32_t>(op.typed),
                            static_cast<std::uint8_t>(mods | keys::SHIFTED)};
  }
  // A character key's code is its unshifted character (any layout's).
  if (key >= ' ' && (key & SDLK_SCANCODE_MASK) == 0 && key != SDLK_DELETE) {
    return keys::KeyPress{keys::Key::CHARACTER, static_cast<std::uint32_t>(key), mods};
  }
  return keys::KeyPress{keys::Key::NONE, 0, mods};  // modifiers, lock keys, media keys
}

}  // namespace sdl
