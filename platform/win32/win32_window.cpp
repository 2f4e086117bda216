// The Windows port's window: its class and styles for each surface (full
// screen, a window, the screensaver over all monitors, the preview inside
// another program's window), its window procedure and the message pump.
#include "platform/vga/geometry.hpp"
#include "platform/win32/running.hpp"
#include "platform/win32/win32_port.hpp"

namespace win32 {

namespace {

const wchar_t WINDOW_CLASS[] = L"Lumivex";
const wchar_t WINDOW_TITLE[] = L"Lumivex";

// What CreateWindowExW is asked for: the window's styles, where it goes (in
// screen coordinates, or in the parent's client area) and its parent.
struct WindowRequest {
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

bool request_window(WindowRequest& request) {
  request = WindowRequest{WS_POPUP, 0, {0, 0, 0, 0}, nullptr};
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  switch (port.settings.surface) {
    case Surface::FULL_SCREEN:
      if (!GetMonitorInfoW(start_monitor(), &monitor)) return false;
      request.rect = monitor.rcMonitor;
      return true;
    case Surface::WINDOW:
      if (!GetMonitorInfoW(start_monitor(), &monitor)) return false;
      request.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
      request.rect = window_rect(monitor.rcWork, request.style);
      return true;
    case Surface::SCREENSAVER: {
      const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
      const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
      request.ex_style = WS_EX_TOPMOST;
      request.rect =
          RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
      return true;
    }
    case Surface::PREVIEW:
      if (port.settings.parent == nullptr || !IsWindow(port.settings.parent)) return false;
      request.style = WS_CHILD | WS_VISIBLE;
      request.parent = port.settings.parent;
      return GetClientRect(port.settings.parent, &request.rect) != FALSE;
  }
  return false;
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

}  // namespace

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

  WindowRequest request;
  if (!request_window(request)) return false;
  const RECT& r = request.rect;
  port.window = CreateWindowExW(request.ex_style, WINDOW_CLASS, WINDOW_TITLE, request.style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, request.parent, nullptr, instance, nullptr);
  if (port.window == nullptr) return false;
  RECT client;
  GetClientRect(port.window, &client);
  port.layout = layout_for(client.right, client.bottom);
  port.dib.header.biSize = sizeof port.dib.header;
  port.dib.header.biPlanes = 1;
  port.dib.header.biBitCount = 8;
  port.dib.header.biCompression = BI_RGB;
  port.dib.header.biClrUsed = vga::COLORS;
  if (request.parent == nullptr) {
    ShowWindow(port.window, SW_SHOW);
    SetForegroundWindow(port.window);
  }
  UpdateWindow(port.window);
  return true;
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
  // Setup or the uninstaller asks it to end, as a key would.
  if (port.open && !port.end_asked && asked_to_end()) {
    port.end_asked = true;
    type_escape();
  }
}

}  // namespace win32
