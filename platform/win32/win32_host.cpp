// Windows port: the host functions over Win32 and GDI. The screen goes out
// through an 8-bit DIB whose 16 colours are the palette registers (the same
// 6-to-8-bit mapping as everywhere), drawn by StretchDIBits at a whole factor,
// centred on black. A surface smaller than 640 x 480 (the screensaver's
// preview) shows the whole picture scaled down instead, each shown pixel the
// average of the screen pixels it covers. Frames are paced to 60 a second by
// a waitable timer, or by DwmFlush where the desktop is composed at 60 Hz
// (see frame_pacer.hpp); waiting sleeps. Key presses go through the one
// console key table; standard output is the one the program was given, or
// the console it was started from.
//
// Targets: Windows 7 and later, x86-64, built by mingw-w64 and tested under
// Wine 8. Limits: one window, one thread. The window is left for the end of
// the process to take down: under Wine, destroying or even hiding a window
// took 2.0 s, ending the process with it up 0.02 s. Depends on USER32, GDI32
// and KERNEL32; DWMAPI is used where it is there.
#include "platform/win32/win32_host.hpp"

#include "platform/host/frame_pacer.hpp"
#include "platform/host/host.hpp"
#include "platform/vga/colors.hpp"
#include "platform/vga/damage.hpp"
#include "platform/vga/downscale.hpp"
#include "platform/vga/geometry.hpp"
#include "platform/vga/scale.hpp"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace win32 {

namespace {

const wchar_t WINDOW_CLASS[] = L"Lumivex";
const wchar_t WINDOW_TITLE[] = L"Lumivex";

// The screensaver ends when the mouse gets further than this from where it
// was first seen, in either direction.
constexpr LONG MOUSE_SLACK = 4;

// How often a preview looks whether the window it draws into is still there.
constexpr DWORD PARENT_CHECK_MS = 200;

// FILETIME counts 100 ns from 1601; this many of them lie before 1970.
constexpr ULONGLONG FILETIME_1970 = 116444736000000000ULL;

using DwmFlushFunction = HRESULT(WINAPI*)();
using DwmIsCompositionEnabledFunction = HRESULT(WINAPI*)(BOOL*);

struct IndexedDib {
  BITMAPINFOHEADER header;
  RGBQUAD colors[vga::COLORS];
};

// Where the picture lands in the client area.
struct Layout {
  int client_width;
  int client_height;
  int scale;  // whole factor; 0 when the picture is scaled down to fit
  int left;
  int top;
  int width;
  int height;
};

struct Port {
  Settings settings;
  HWND window;
  bool open;  // between open_display and close_display
  Layout layout;
  std::uint32_t colors[vga::COLORS];  // the palette registers last presented, as XRGB pixels
  IndexedDib dib;                     // with them as its colour table
  const vga::Framebuffer* shown;      // the screen last presented, for WM_PAINT
  bool borders_due;                   // the black around the picture is still to be painted
  bool mouse_seen;
  POINT mouse_start;  // where the mouse was first seen
  HANDLE timer;
  DwmFlushFunction dwm_flush;
  pacing::FramePacer pacer;
  bool console_tried;
  HANDLE console;
};

Port port;

// The scaled-down picture, XRGB; never larger than the screen.
std::uint32_t scaled_down[vga::WIDTH * vga::HEIGHT];

bool hides_cursor() {
  return port.settings.surface == Surface::FULL_SCREEN || port.settings.surface == Surface::SCREENSAVER;
}

// ---- output ----

// Standard output or error as the program was given it; without one (a
// program of the GUI subsystem started from a console), the console it was
// started from; with none, nothing.
HANDLE output_handle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return handle;
  if (!port.console_tried) {
    port.console_tried = true;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
      port.console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    }
  }
  return port.console;
}

bool write_all(HANDLE handle, const char* bytes, std::int32_t length) {
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes, static_cast<DWORD>(length), &written, nullptr) || written == 0) return false;
    bytes += written;
    length -= static_cast<std::int32_t>(written);
  }
  return true;
}

// In text mode: each newline goes out as CR LF.
bool write_text(DWORD which, const char* bytes, std::int32_t length) {
  const HANDLE handle = output_handle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  std::int32_t start = 0;
  for (std::int32_t i = 0; i <= length; ++i) {
    if (i < length && bytes[i] != '\n') continue;
    if (!write_all(handle, bytes + start, i - start)) return false;
    if (i < length && !write_all(handle, "\r\n", 2)) return false;
    start = i + 1;
  }
  return true;
}

// ---- drawing ----

Layout layout_for(int width, int height) {
  Layout layout = {};
  layout.client_width = width;
  layout.client_height = height;
  if (width >= vga::WIDTH && height >= vga::HEIGHT) {
    const vga::Placement placement = vga::place_screen(width, height);
    layout.scale = placement.factor;
    layout.width = vga::WIDTH * placement.factor;
    layout.height = vga::HEIGHT * placement.factor;
    layout.left = placement.left;
    layout.top = placement.top;
    return layout;
  }
  const vga::Size size = vga::fit_screen(width, height);
  layout.width = size.width;
  layout.height = size.height;
  layout.left = (width - layout.width) / 2;
  layout.top = (height - layout.height) / 2;
  return layout;
}

// The palette registers as XRGB pixels, and as the DIB's colour table (the
// same bytes, the fourth zero).
void load_colors(const vga::Framebuffer& screen) {
  vga::expand_palette(screen.palette, vga::PixelFormat::XRGB8888, port.colors);
  for (int i = 0; i < vga::COLORS; ++i) {
    const std::uint32_t c = port.colors[i];
    port.dib.colors[i] = RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
  }
}

void paint_borders(HDC dc) {
  const Layout& l = port.layout;
  const RECT borders[] = {
      {0, 0, l.client_width, l.top},
      {0, l.top + l.height, l.client_width, l.client_height},
      {0, l.top, l.left, l.top + l.height},
      {l.left + l.width, l.top, l.client_width, l.top + l.height},
  };
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (const RECT& border : borders) {
    if (border.left < border.right && border.top < border.bottom) FillRect(dc, &border, black);
  }
}

// One rectangle of the screen at the whole factor. Its rows are handed over
// as a top-down DIB of their own, so that the source's vertical origin (which
// StretchDIBits counts from the bottom for some DIBs) never matters.
void draw_rect(HDC dc, const vga::Framebuffer& screen, const vga::Rect& rect) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;
  const Layout& l = port.layout;
  port.dib.header.biWidth = vga::WIDTH;
  port.dib.header.biHeight = -height;
  StretchDIBits(dc, l.left + rect.left * l.scale, l.top + rect.top * l.scale, width * l.scale, height * l.scale,
                rect.left, 0, width, height, screen.pixels + rect.top * vga::WIDTH,
                reinterpret_cast<const BITMAPINFO*>(&port.dib), DIB_RGB_COLORS, SRCCOPY);
}

// The whole picture at layout.width x layout.height, smaller than the
// screen: each shown pixel the average colour of the screen pixels it
// covers (vga::downscale).
void draw_scaled_down(HDC dc, const vga::Framebuffer& screen) {
  const Layout& l = port.layout;
  if (l.width <= 0 || l.height <= 0) return;
  vga::downscale(screen.pixels, screen.palette, vga::PixelFormat::XRGB8888, l.width, l.height, scaled_down, l.width);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = l.width;
  info.bmiHeader.biHeight = -l.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  StretchDIBits(dc, l.left, l.top, l.width, l.height, 0, 0, l.width, l.height, scaled_down, &info, DIB_RGB_COLORS,
                SRCCOPY);
}

void draw_screen(HDC dc, const vga::Framebuffer& screen, const vga::Damage& damage) {
  if (port.layout.scale == 0) {
    draw_scaled_down(dc, screen);
    return;
  }
  SetStretchBltMode(dc, COLORONCOLOR);
  for (int i = 0; i < damage.count; ++i) draw_rect(dc, screen, damage.rects[i]);
}

// Uncovered parts of the window: the frame last presented (the screen has
// not been drawn on since, as present is followed by the message pump).
void paint(HWND window) {
  PAINTSTRUCT paint_info;
  const HDC dc = BeginPaint(window, &paint_info);
  if (dc != nullptr) {
    paint_borders(dc);
    if (port.shown != nullptr) {
      vga::Damage whole;
      vga::damage_whole_screen(whole);
      draw_screen(dc, *port.shown, whole);
    } else {
      const Layout& l = port.layout;
      const RECT picture = {l.left, l.top, l.left + l.width, l.top + l.height};
      FillRect(dc, &picture, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(window, &paint_info);
  }
}

// ---- input ----

void type(const keys::ConsoleKey& key) {
  if (key.count == 0) return;
  host_backend::key_typed(key);
}

void type_escape() { type(keys::ConsoleKey{1, {27, 0}}); }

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

void pump_messages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (take_input(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // A preview ends when the window it draws into goes, even if no message
  // said so (its program ended).
  if (port.open && port.settings.surface == Surface::PREVIEW && port.window != nullptr &&
      !IsWindow(port.settings.parent)) {
    port.window = nullptr;
    type_escape();
  }
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE: type_escape(); return 0;  // reads as Esc; the window goes with the process
    case WM_DESTROY:
      // A preview's window went, and took this child with it.
      if (window == port.window) {
        port.window = nullptr;
        type_escape();
      }
      return 0;
    case WM_ERASEBKGND: return 1;  // WM_PAINT paints every pixel
    case WM_PAINT: paint(window); return 0;
    case WM_SIZE:
      port.layout = layout_for(LOWORD(lparam), HIWORD(lparam));
      port.borders_due = true;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_SETCURSOR:
      if (hides_cursor() && LOWORD(lparam) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_SYSCOMMAND:
      // A screensaver already runs: no other one, and the screen stays on.
      if (port.settings.surface == Surface::SCREENSAVER &&
          ((wparam & 0xFFF0) == SC_SCREENSAVE || (wparam & 0xFFF0) == SC_MONITORPOWER)) {
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// ---- the window ----

struct Placement {
  DWORD style;
  DWORD ex_style;
  RECT rect;
  HWND parent;
};

// The monitor of the window in front (the console or desktop the program was
// started from), else the one under the mouse.
HMONITOR start_monitor() {
  const HMONITOR monitor = MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTONULL);
  if (monitor != nullptr) return monitor;
  POINT cursor = {0, 0};
  GetCursorPos(&cursor);
  return MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY);
}

// An ordinary window whose client area is 640 x 480 at the largest whole
// factor whose window fits the work area, centred in it.
RECT window_rect(const RECT& work, DWORD style) {
  RECT best = {0, 0, vga::WIDTH, vga::HEIGHT};
  AdjustWindowRectEx(&best, style, FALSE, 0);
  for (int factor = 2;; ++factor) {
    RECT rect = {0, 0, vga::WIDTH * factor, vga::HEIGHT * factor};
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    if (rect.right - rect.left > work.right - work.left || rect.bottom - rect.top > work.bottom - work.top) break;
    best = rect;
  }
  const LONG width = best.right - best.left;
  const LONG height = best.bottom - best.top;
  const LONG left = work.left + (work.right - work.left - width) / 2;
  const LONG top = work.top + (work.bottom - work.top - height) / 2;
  return RECT{left, top > work.top ? top : work.top, left + width, (top > work.top ? top : work.top) + height};
}

bool place(Placement& placement) {
  placement = Placement{WS_POPUP, 0, {0, 0, 0, 0}, nullptr};
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  switch (port.settings.surface) {
    case Surface::FULL_SCREEN:
      if (!GetMonitorInfoW(start_monitor(), &monitor)) return false;
      placement.rect = monitor.rcMonitor;
      return true;
    case Surface::WINDOW:
      if (!GetMonitorInfoW(start_monitor(), &monitor)) return false;
      placement.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
      placement.rect = window_rect(monitor.rcWork, placement.style);
      return true;
    case Surface::SCREENSAVER: {
      const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
      const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
      placement.ex_style = WS_EX_TOPMOST;
      placement.rect =
          RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
      return true;
    }
    case Surface::PREVIEW:
      if (port.settings.parent == nullptr || !IsWindow(port.settings.parent)) return false;
      placement.style = WS_CHILD | WS_VISIBLE;
      placement.parent = port.settings.parent;
      return GetClientRect(port.settings.parent, &placement.rect) != FALSE;
  }
  return false;
}

std::int64_t ticks_now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

// Whether presents can wait for the composed desktop's refresh (DwmFlush):
// composition on, and the monitor at 60 Hz.
bool composed_at_60_hz() {
  const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  if (dwm == nullptr) return false;
  const auto enabled_function = reinterpret_cast<DwmIsCompositionEnabledFunction>(
      reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
  port.dwm_flush = reinterpret_cast<DwmFlushFunction>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmFlush")));
  BOOL enabled = FALSE;
  if (enabled_function == nullptr || port.dwm_flush == nullptr || FAILED(enabled_function(&enabled)) || !enabled) {
    return false;
  }
  MONITORINFOEXW monitor = {};
  monitor.cbSize = sizeof monitor;
  DEVMODEW mode = {};
  mode.dmSize = sizeof mode;
  if (!GetMonitorInfoW(MonitorFromWindow(port.window, MONITOR_DEFAULTTOPRIMARY), &monitor) ||
      !EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode)) {
    return false;
  }
  return mode.dmDisplayFrequency >= 59 && mode.dmDisplayFrequency <= 61;
}

void start_pacing() {
  if (port.timer == nullptr) {
    port.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  }
  if (port.timer == nullptr) port.timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  pacing::pacer_start(port.pacer, frequency.QuadPart, composed_at_60_hz(), ticks_now());
}

bool create_window() {
  // Whole-pixel scaling needs the real pixels, not ones the system scaled.
  SetProcessDPIAware();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));  // the program's own, if any
  window_class.hCursor = hides_cursor() ? nullptr : LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = WINDOW_CLASS;
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  Placement placement;
  if (!place(placement)) return false;
  const RECT& r = placement.rect;
  port.window = CreateWindowExW(placement.ex_style, WINDOW_CLASS, WINDOW_TITLE, placement.style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, placement.parent, nullptr, instance, nullptr);
  if (port.window == nullptr) return false;
  RECT client;
  GetClientRect(port.window, &client);
  port.layout = layout_for(client.right, client.bottom);
  port.dib.header.biSize = sizeof port.dib.header;
  port.dib.header.biPlanes = 1;
  port.dib.header.biBitCount = 8;
  port.dib.header.biCompression = BI_RGB;
  port.dib.header.biClrUsed = vga::COLORS;
  if (placement.parent == nullptr) {
    ShowWindow(port.window, SW_SHOW);
    SetForegroundWindow(port.window);
  }
  UpdateWindow(port.window);
  return true;
}

}  // namespace

void configure(const Settings& settings) { port.settings = settings; }

bool write_error(const char* bytes, std::int32_t length) { return write_text(STD_ERROR_HANDLE, bytes, length); }

}  // namespace win32

// ---- the host functions ----

namespace host {

using win32::port;

bool open_display() {
  // After close_display the window is still up (see above): open it again.
  if (port.window == nullptr && !win32::create_window()) return false;
  port.open = true;
  port.shown = nullptr;
  port.borders_due = true;
  port.mouse_seen = false;
  win32::start_pacing();
  return true;
}

void close_display() { port.open = false; }

void wait_frame() {
  const std::uint32_t ms = pacing::pacer_wait_ms(port.pacer, win32::ticks_now());
  if (ms == 0) return;
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;  // relative, in 100 ns
  if (port.timer != nullptr && SetWaitableTimer(port.timer, &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(port.timer, INFINITE);
  } else {
    Sleep(ms);
  }
}

void present(const vga::Framebuffer& screen, const vga::Damage& damage) {
  port.shown = &screen;
  win32::load_colors(screen);
  if (port.window != nullptr) {
    const HDC dc = GetDC(port.window);
    if (dc != nullptr) {
      if (port.borders_due) win32::paint_borders(dc);
      port.borders_due = false;
      win32::draw_screen(dc, screen, damage);
      ReleaseDC(port.window, dc);
    }
    GdiFlush();
  }
  if (port.pacer.vsync) port.dwm_flush();
  pacing::pacer_presented(port.pacer, win32::ticks_now());
}

void poll_keys() { win32::pump_messages(); }

bool wait_keys() {
  if (!port.open || port.window == nullptr) return false;
  const bool preview = port.settings.surface == win32::Surface::PREVIEW;
  MsgWaitForMultipleObjectsEx(0, nullptr, preview ? win32::PARENT_CHECK_MS : INFINITE, QS_ALLINPUT,
                              MWMO_INPUTAVAILABLE);
  win32::pump_messages();
  return true;
}

std::int32_t clock_seconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<std::int32_t>((ticks - win32::FILETIME_1970) / 10000000ULL);
}

bool write_output(const char* bytes, std::int32_t length) {
  return !port.settings.output || win32::write_text(STD_OUTPUT_HANDLE, bytes, length);
}

void end_process(std::int32_t status) {
  // Output is not buffered. The window is left up: the process's end takes
  // it down far sooner than DestroyWindow does under Wine.
  PostQuitMessage(status);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace host
