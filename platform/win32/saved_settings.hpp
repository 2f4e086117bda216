// The settings a Windows user saves for Lumivex, in the registry under
// HKEY_CURRENT_USER\Software\Lumivex: Delay (REG_DWORD, microseconds from
// one frame to the next, as lumivex's --delay) and ShowFrameRate (REG_DWORD,
// 0 or 1, as --fps). The screensaver's settings dialog writes them; both
// programs read them.
#pragma once
#include <cstdint>

#include "platform/host/frame_pacer.hpp"

namespace win32 {

struct SavedSettings {
  std::uint32_t delay_us = pacing::DEFAULT_DELAY_US;
  bool fps = false;
};

// What is saved; the defaults for what is not, or what is not a REG_DWORD
// in range.
SavedSettings load_saved_settings();

// Writes both values; false when the registry refused them.
bool save_settings(const SavedSettings& settings);

}  // namespace win32
