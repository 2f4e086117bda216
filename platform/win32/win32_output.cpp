// The Windows port's standard output and error: the handles the program was
// given, or else the console it was started from; text mode's CR LF.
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

bool write_error(const char* bytes, std::int32_t length) { return write_text(STD_ERROR_HANDLE, bytes, length); }

}  // namespace win32
