/*
 * Keeps two settings as DWORDs under one per-user registry key. Loading starts from the defaults
 * and replaces only what reads back valid, so a missing key is no error; saving creates the key if
 * absent.
 */
#include "platform/win32/saved_settings.hpp"

#include <windows.h>

#include "platform/host/port_options.hpp"

namespace win32 {

namespace {

const wchar_t KEY[] = L"Software\\Lumivex";
const wchar_t DELAY[] = L"Delay";
const wchar_t SHOW_FRAME_RATE[] = L"ShowFrameRate";

bool read_dword(HKEY key, const wchar_t* name, DWORD& value) {
  DWORD type = 0;
  DWORD read = 0;
  DWORD size = sizeof read;
  // The query also succeeds for other types that fit four bytes, so type and size are both
  // checked; value is untouched on failure.
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof read) {
    return false;
  }
  value = read;
  return true;
}

bool write_dword(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
}

}  // namespace

SavedSettings load_saved_settings() {
  SavedSettings settings;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return settings;
  DWORD value = 0;
  if (read_dword(key, DELAY, value) && value <= port_options::MAX_DELAY_US) settings.delay_us = value;
  // Judged apart from the delay: a stored 2 keeps the default here, whatever Delay held.
  if (read_dword(key, SHOW_FRAME_RATE, value) && value <= 1) settings.fps = value == 1;
  RegCloseKey(key);
  return settings;
}

bool save_settings(const SavedSettings& settings) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool written =
      write_dword(key, DELAY, settings.delay_us) && write_dword(key, SHOW_FRAME_RATE, settings.fps ? 1 : 0);
  // Closing comes first in the test so that the key is closed even after a failed write.
  return RegCloseKey(key) == ERROR_SUCCESS && written;
}

}  // namespace win32
