// Lumivex.scr's settings: a dialog with the frame rate as a slider and
// "Show frame rate", which OK saves (saved_settings.hpp) and Cancel leaves
// as they were. Its template is the resource settings_dialog.rc.
#pragma once
#include <windows.h>

namespace win32 {

// Shows the dialog, owned by owner (null: none), until OK or Cancel; the
// program's exit status: 0, or 1 when the settings could not be saved (after
// saying so).
int run_settings_dialog(HWND owner);

}  // namespace win32
