// A helper of the Windows tests, run under Wine beside the programs:
//
//   win32_probe preview HOLD_MS
//     Opens a window with a 320 x 240 client area filled with magenta and
//     prints "window HWND X Y" (the handle in decimal, the client area's
//     top left on the screen). When another process's child window appears
//     in it, prints "child WIDTHxHEIGHT"; HOLD_MS later it destroys its
//     window, prints "destroyed" and ends with status 0. Status 1 when no
//     child came within 30 s.
//   win32_probe close TITLE
//     Asks the top-level window titled TITLE to close (WM_CLOSE, as its
//     close button does); status 1 when there is none.
//   win32_probe desktop
//     Prints the desktop window's handle in decimal.
//   win32_probe texts TITLE
//     Waits up to 20 s for a top-level window titled TITLE and prints the
//     text of each of its child windows, one "text: ..." line each.
//   win32_probe hold PATH HOLD_MS
//     Opens PATH for reading, sharing it with no one (as a program that runs
//     from a file holds it), prints "held", and ends HOLD_MS later; status 1
//     when it cannot be opened.
//   win32_probe cover TITLE HOLD_MS
//     Covers the top-level window titled TITLE with a white top-most window
//     for HOLD_MS, then takes it away and invalidates TITLE's client area
//     whole, as a system without composition does with what was covered (so
//     that the window gets WM_PAINT, whatever Wine keeps of its pixels);
//     prints "uncovered". Status 1 when there is no such window.
//   win32_probe click TITLE TEXT
//     Waits up to 20 s for a button whose text is TEXT in a top-level
//     window titled TITLE (any of them: a dialog and its message box may
//     share a title) and presses it (BM_CLICK), printing "title: [T]" for
//     each visible window of the program it belongs to; status 1 when none
//     came.
//   win32_probe owner TITLE
//     Waits up to 20 s for a top-level window titled TITLE and prints the
//     handle of the window that owns it in decimal (0 for none).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int PREVIEW_WIDTH = 320;
constexpr int PREVIEW_HEIGHT = 240;
constexpr DWORD CHILD_WAIT_MS = 30000;
constexpr DWORD WINDOW_WAIT_MS = 20000;
constexpr UINT_PTR TICK = 1;

struct Probe {
  HWND window;
  DWORD hold_ms;
  DWORD started;
  DWORD child_seen;  // GetTickCount when the child was first seen; 0 before
  int status;
};

Probe probe;

BOOL CALLBACK find_foreign_child(HWND child, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(child, &process);
  if (process == GetCurrentProcessId()) return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

void tick() {
  const DWORD now = GetTickCount();
  if (probe.child_seen == 0) {
    HWND child = nullptr;
    EnumChildWindows(probe.window, find_foreign_child, reinterpret_cast<LPARAM>(&child));
    if (child != nullptr) {
      RECT rect;
      GetClientRect(child, &rect);
      std::printf("child %ldx%ld\n", rect.right, rect.bottom);
      std::fflush(stdout);
      probe.child_seen = now == 0 ? 1 : now;
    } else if (now - probe.started > CHILD_WAIT_MS) {
      std::printf("no child\n");
      probe.status = 1;
      DestroyWindow(probe.window);
    }
  } else if (now - probe.child_seen >= probe.hold_ms) {
    DestroyWindow(probe.window);
    std::printf("destroyed\n");
    std::fflush(stdout);
  }
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER: tick(); return 0;
    case WM_DESTROY: PostQuitMessage(probe.status); return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

int run_preview(DWORD hold_ms) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
  window_class.lpszClassName = L"LumivexPreviewProbe";
  RegisterClassW(&window_class);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  RECT rect = {0, 0, PREVIEW_WIDTH, PREVIEW_HEIGHT};
  AdjustWindowRect(&rect, style, FALSE);
  probe.window = CreateWindowW(window_class.lpszClassName, L"Preview probe", style, 40, 40, rect.right - rect.left,
                               rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
  if (probe.window == nullptr) return 2;
  ShowWindow(probe.window, SW_SHOW);
  UpdateWindow(probe.window);
  POINT origin = {0, 0};
  ClientToScreen(probe.window, &origin);
  std::printf("window %llu %ld %ld\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(probe.window)),
              origin.x, origin.y);
  std::fflush(stdout);
  probe.hold_ms = hold_ms;
  probe.started = GetTickCount();
  SetTimer(probe.window, TICK, 50, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return probe.status;
}

BOOL CALLBACK print_text(HWND child, LPARAM) {
  char text[512] = "";
  DWORD_PTR length = 0;
  SendMessageTimeoutA(child, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &length);
  text[sizeof text - 1] = '\0';
  std::printf("text: ");
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      std::fputs("\\n", stdout);
    } else if (*p != '\r') {
      std::putchar(*p);
    }
  }
  std::printf("\n");
  return TRUE;
}

HWND wait_for_window(const char* title) {
  const DWORD started = GetTickCount();
  HWND window = nullptr;
  while ((window = FindWindowA(nullptr, title)) == nullptr) {
    if (GetTickCount() - started > WINDOW_WAIT_MS) {
      std::printf("no window titled %s\n", title);
      return nullptr;
    }
    Sleep(50);
  }
  return window;
}

int run_texts(const char* title) {
  const HWND window = wait_for_window(title);
  if (window == nullptr) return 1;
  EnumChildWindows(window, print_text, 0);
  std::fflush(stdout);
  return 0;
}

int run_owner(const char* title) {
  const HWND window = wait_for_window(title);
  if (window == nullptr) return 1;
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(GetWindow(window, GW_OWNER))));
  return 0;
}

struct ButtonSearch {
  const char* title;
  const char* text;
  HWND found;
};

BOOL CALLBACK find_button_in(HWND child, LPARAM search_address) {
  auto* search = reinterpret_cast<ButtonSearch*>(search_address);
  char text[256] = "";
  char class_name[64] = "";
  GetClassNameA(child, class_name, sizeof class_name);
  GetWindowTextA(child, text, sizeof text);
  if (lstrcmpiA(class_name, "Button") == 0 && std::strcmp(text, search->text) == 0 && IsWindowVisible(child) &&
      IsWindowEnabled(child)) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK find_button(HWND window, LPARAM search_address) {
  auto* search = reinterpret_cast<ButtonSearch*>(search_address);
  char title[256] = "";
  GetWindowTextA(window, title, sizeof title);
  if (std::strcmp(title, search->title) == 0) EnumChildWindows(window, find_button_in, search_address);
  return search->found == nullptr;
}

BOOL CALLBACK print_title_of(HWND window, LPARAM process) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char title[256] = "";
  if (owner == static_cast<DWORD>(process) && IsWindowVisible(window) &&
      GetWindowTextA(window, title, sizeof title) > 0) {
    std::printf("title: [%s]\n", title);
  }
  return TRUE;
}

int run_click(const char* title, const char* text) {
  const DWORD started = GetTickCount();
  ButtonSearch search = {title, text, nullptr};
  for (;;) {
    EnumWindows(find_button, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) break;
    if (GetTickCount() - started > WINDOW_WAIT_MS) {
      std::printf("no button %s in a window titled %s\n", text, title);
      return 1;
    }
    Sleep(50);
  }
  // What the user sees as the button is pressed: the titles of its program's
  // windows.
  DWORD process = 0;
  GetWindowThreadProcessId(search.found, &process);
  EnumWindows(print_title_of, static_cast<LPARAM>(process));
  std::fflush(stdout);
  SendMessageTimeoutA(search.found, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
  return 0;
}

int run_cover(const char* title, DWORD hold_ms) {
  const HWND target = FindWindowA(nullptr, title);
  RECT rect;
  if (target == nullptr || !GetWindowRect(target, &rect)) {
    std::printf("no window titled %s\n", title);
    return 1;
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  window_class.lpszClassName = L"LumivexCoverProbe";
  RegisterClassW(&window_class);
  const HWND cover =
      CreateWindowExW(WS_EX_TOPMOST, window_class.lpszClassName, L"Cover probe", WS_POPUP, rect.left, rect.top,
                      rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
  if (cover == nullptr) return 2;
  ShowWindow(cover, SW_SHOWNOACTIVATE);
  UpdateWindow(cover);
  const DWORD started = GetTickCount();
  MSG msg;
  while (GetTickCount() - started < hold_ms) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
  DestroyWindow(cover);
  RedrawWindow(target, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  std::printf("uncovered\n");
  std::fflush(stdout);
  return 0;
}

int run_hold(const char* path, DWORD hold_ms) {
  const HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open %s: error %lu\n", path, GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(hold_ms);
  CloseHandle(file);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 && std::strcmp(argv[1], "preview") == 0) return run_preview(std::strtoul(argv[2], nullptr, 10));
  if (argc == 3 && std::strcmp(argv[1], "texts") == 0) return run_texts(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "owner") == 0) return run_owner(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "click") == 0) return run_click(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "cover") == 0) return run_cover(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (argc == 4 && std::strcmp(argv[1], "hold") == 0) return run_hold(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
    const HWND window = FindWindowA(nullptr, argv[2]);
    return window != nullptr && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "desktop") == 0) {
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(GetDesktopWindow())));
    return 0;
  }
  std::fprintf(stderr,
               "usage: win32_probe preview HOLD_MS | close TITLE | desktop | texts TITLE | owner TITLE | hold PATH "
               "HOLD_MS | cover TITLE HOLD_MS | click TITLE TEXT\n");
  return 2;
}
