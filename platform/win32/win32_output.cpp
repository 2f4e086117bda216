// The Windows port's standard output and error: the handles the program was
// given, or else the console it was started from; text mode's CR LF; a
// message box for an error where there is neither.
#include <cstring>

#include "platform/win32/win32_port.hpp"

namespace win32 {

namespace {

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

}  // namespace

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

void show_error(const char* line, const wchar_t* title) {
  const HANDLE handle = output_handle(STD_ERROR_HANDLE);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    write_text(STD_ERROR_HANDLE, line, static_cast<std::int32_t>(std::strlen(line)));
    return;
  }
  wchar_t text[1024];
  const int length = MultiByteToWideChar(CP_UTF8, 0, line, -1, text, sizeof text / sizeof text[0]);
  if (length <= 0) return;
  if (length >= 2 && text[length - 2] == L'\n') text[length - 2] = L'\0';
  MessageBoxW(nullptr, text, title, MB_OK | MB_ICONERROR);
}

}  // namespace win32
