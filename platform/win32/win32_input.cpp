// The Windows port's keyboard and mouse: key presses named for the console
// key table (named keys and Ctrl or Alt chords on their way down, the rest
// as the characters WM_CHAR gives), and the screensaver's end on any key,
// button or mouse movement.
#include "platform/win32/win32_port.hpp"

namespace win32 {

namespace {

// The screensaver ends when the mouse gets further than this from where it
// was first seen, in either direction.
constexpr LONG MOUSE_SLACK = 4;

void type(const keys::ConsoleKey& key) {
  if (key.count == 0) return;
  host_backend::key_typed(key);
  port.typed = true;
}

keys::Key named_key(WPARAM vk) {
  if (vk >= VK_F1 && vk <= VK_F12) {
    return static_cast<keys::Key>(static_cast<int>(keys::Key::F1) + static_cast<int>(vk - VK_F1));
  }
  switch (vk) {
    case VK_RETURN: return keys::Key::ENTER;
    case VK_ESCAPE: return keys::Key::ESCAPE;
    case VK_BACK: return keys::Key::BACKSPACE;
    case VK_TAB: return keys::Key::TAB;
    case VK_HOME: return keys::Key::HOME;
    case VK_UP: return keys::Key::UP;
    case VK_PRIOR: return keys::Key::PAGE_UP;
    case VK_LEFT: return keys::Key::LEFT;
    case VK_RIGHT: return keys::Key::RIGHT;
    case VK_END: return keys::Key::END;
    case VK_DOWN: return keys::Key::DOWN;
    case VK_NEXT: return keys::Key::PAGE_DOWN;
    case VK_INSERT: return keys::Key::INS;
    case VK_DELETE: return keys::Key::DEL;
    default: return keys::Key::NONE;
  }
}

// The modifiers held now. AltGr (right Alt, which Windows reports with a
// left Ctrl) types characters: neither Ctrl nor Alt.
std::uint8_t modifiers_held() {
  std::uint8_t modifiers = 0;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= keys::SHIFT;
  if (GetKeyState(VK_RMENU) >= 0) {
    if (GetKeyState(VK_CONTROL) < 0) modifiers |= keys::CTRL;
    if (GetKeyState(VK_LMENU) < 0) modifiers |= keys::ALT;
  }
  if ((GetKeyState(VK_CAPITAL) & 1) != 0) modifiers |= keys::CAPS_LOCK;
  if ((GetKeyState(VK_NUMLOCK) & 1) != 0) modifiers |= keys::NUM_LOCK;
  return modifiers;
}

// A key going down. Named keys, and keys held with Ctrl or Alt, are typed
// here (true); the others type what WM_CHAR says, after TranslateMessage.
// Windows resolves Num Lock itself: the keypad sends digits or editing keys.
bool take_key_down(WPARAM vk) {
  const std::uint8_t modifiers = modifiers_held();
  const keys::Key key = named_key(vk);
  if (key != keys::Key::NONE) {
    type(keys::console_key(keys::KeyPress{key, 0, modifiers}));
    return true;
  }
  if ((modifiers & (keys::CTRL | keys::ALT)) == 0) return false;
  // The key's unshifted character; the table applies Shift to it.
  const UINT character = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_CHAR) & 0x7FFF;
  if (character == 0) return false;
  type(keys::console_key(keys::KeyPress{keys::Key::CHARACTER, character, modifiers}));
  return true;
}

// A character typed, one UTF-16 unit: the controls among them come from keys
// that take_key_down has typed already, and the second half of a pair adds
// nothing to what the first gave.
void take_character(WPARAM unit) {
  if (unit < 0x20 || unit == 0x7F || (unit >= 0xDC00 && unit <= 0xDFFF)) return;
  type(keys::console_key(keys::KeyPress{keys::Key::CHARACTER, static_cast<std::uint32_t>(unit), keys::SHIFTED}));
}

bool is_input(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

bool ends_screensaver(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: return true;
    case WM_MOUSEMOVE: {
      if (!port.mouse_seen) {
        port.mouse_seen = true;
        port.mouse_start = msg.pt;
        return false;
      }
      const LONG dx = msg.pt.x - port.mouse_start.x;
      const LONG dy = msg.pt.y - port.mouse_start.y;
      return dx > MOUSE_SLACK || dx < -MOUSE_SLACK || dy > MOUSE_SLACK || dy < -MOUSE_SLACK;
    }
    default: return false;
  }
}

}  // namespace

void type_escape() { type(keys::escape_key()); }

// Takes a message of keyboard or mouse input; false leaves it to
// TranslateMessage and DispatchMessage.
bool take_input(const MSG& msg) {
  if (!port.open || msg.hwnd != port.window || !is_input(msg.message)) return false;
  switch (port.settings.surface) {
    case Surface::PREVIEW: return false;
    case Surface::SCREENSAVER:
      if (ends_screensaver(msg)) type_escape();
      return true;
    case Surface::FULL_SCREEN:
    case Surface::WINDOW: break;
  }
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return take_key_down(msg.wParam);
    case WM_CHAR: take_character(msg.wParam); return true;
    case WM_SYSCHAR: return true;  // Alt with a key: typed on its way down
    default: return false;
  }
}

}  // namespace win32
