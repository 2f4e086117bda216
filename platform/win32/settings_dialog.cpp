/*
 * Edits a copy of the saved settings in a modal dialog and writes it back only after OK.
 * run_settings_dialog keeps that copy in a local Dialog, whose address reaches dialog_proc through
 * WM_INITDIALOG and stays in DWLP_USER for the messages that follow. start fills the controls from
 * it, and OK reads them back before the dialog ends. The slider holds the delay turned round, so
 * start and slider_delay must subtract from the same SLIDER_DELAYS.
 */
#include "platform/win32/settings_dialog.hpp"

#include <commctrl.h>

#include "platform/win32/resources/settings_dialog.h"
#include "platform/win32/running.hpp"
#include "platform/win32/saved_settings.hpp"
#include "platform/win32/win32_host.hpp"

namespace win32 {

namespace {

// The slider runs from Low (a delay of SLIDER_DELAYS microseconds, 10 frames
// a second) to High (no delay), as XScreenSaver's "Frame rate" slider does.
constexpr int SLIDER_DELAYS = 100000;
// In microseconds, like the range: an arrow key moves a hundredth of the slider, a page a tenth.
constexpr int SLIDER_LINE = 1000;
constexpr int SLIDER_PAGE = 10000;
// How often the dialog looks whether setup asks it to end (running.hpp).
constexpr UINT_PTR END_CHECK_TIMER = 1;
constexpr UINT END_CHECK_MS = 200;

struct Dialog {
  SavedSettings settings;
  bool moved;  // the slider was moved: a saved delay beyond its Low end is kept otherwise
};

void show_rate(HWND dialog, std::uint32_t delay_us) {
  wchar_t text[64];
  if (delay_us == 0) {
    lstrcpyW(text, L"as fast as the display takes them");
  } else {
    // Tenths of a frame a second, rounded to nearest by adding half the divisor: 16667 gives
    // 10008333 / 16667 = 600, shown as 60.0. The sum fits 32 bits for the largest delay too.
    const std::uint32_t tenths = (10000000u + delay_us / 2) / delay_us;
    // wsprintfW has no floating-point format, hence the whole number and the tenth apart.
    wsprintfW(text, L"%u.%u frames a second", tenths / 10, tenths % 10);
  }
  SetDlgItemTextW(dialog, LUMIVEX_FRAME_RATE_TEXT, text);
}

std::uint32_t slider_delay(HWND dialog) {
  const auto position = static_cast<int>(SendDlgItemMessageW(dialog, LUMIVEX_FRAME_RATE, TBM_GETPOS, 0, 0));
  return static_cast<std::uint32_t>(SLIDER_DELAYS - position);
}

void start(HWND dialog, Dialog& state) {
  const int delay = state.settings.delay_us < SLIDER_DELAYS ? static_cast<int>(state.settings.delay_us) : SLIDER_DELAYS;
  // The range goes in before the position, since a trackbar clamps a position to the range it has
  // at that moment.
  SendDlgItemMessageW(dialog, LUMIVEX_FRAME_RATE, TBM_SETRANGEMIN, FALSE, 0);
  SendDlgItemMessageW(dialog, LUMIVEX_FRAME_RATE, TBM_SETRANGEMAX, FALSE, SLIDER_DELAYS);
  SendDlgItemMessageW(dialog, LUMIVEX_FRAME_RATE, TBM_SETLINESIZE, 0, SLIDER_LINE);
  SendDlgItemMessageW(dialog, LUMIVEX_FRAME_RATE, TBM_SETPAGESIZE, 0, SLIDER_PAGE);
  SendDlgItemMessageW(dialog, LUMIVEX_FRAME_RATE, TBM_SETPOS, TRUE, SLIDER_DELAYS - delay);
  CheckDlgButton(dialog, LUMIVEX_SHOW_FRAME_RATE, state.settings.fps ? BST_CHECKED : BST_UNCHECKED);
  // The saved delay, not the clamped one: 250000 puts the slider at 0 but reads 4.0 frames a
  // second.
  show_rate(dialog, state.settings.delay_us);
  SetDlgItemTextA(dialog, LUMIVEX_VERSION_TEXT, "Lumivex " LUMIVEX_VERSION);
}

INT_PTR CALLBACK dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG has stored it; a dialog gets some messages, such as WM_SETFONT,
  // before that.
  auto* state = reinterpret_cast<Dialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      start(dialog, *reinterpret_cast<Dialog*>(lparam));
      SetTimer(dialog, END_CHECK_TIMER, END_CHECK_MS, nullptr);
      return TRUE;  // the slider, the first control, takes the focus
    case WM_HSCROLL:
      if (state == nullptr || reinterpret_cast<HWND>(lparam) != GetDlgItem(dialog, LUMIVEX_FRAME_RATE)) return FALSE;
      state->moved = true;
      // The position is asked of the slider, as wparam has only 16 bits for it and carries it only
      // while the thumb is dragged.
      show_rate(dialog, slider_delay(dialog));
      return TRUE;
    case WM_TIMER:
      // Setup or the uninstaller asks it to end: as Cancel, nothing saved.
      if (wparam == END_CHECK_TIMER && asked_to_end()) EndDialog(dialog, IDCANCEL);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK && state != nullptr) {
        if (state->moved) state->settings.delay_us = slider_delay(dialog);
        state->settings.fps = IsDlgButtonChecked(dialog, LUMIVEX_SHOW_FRAME_RATE) == BST_CHECKED;
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      // Esc and the close box arrive here too, as the dialog manager turns both into IDCANCEL.
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

int run_settings_dialog(HWND owner) {
  // Registers the trackbar's window class, which must exist before the dialog creates its slider.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  Dialog state = {load_saved_settings(), false};
  // Returns only once the dialog has ended, so the address of the local state stays valid
  // throughout.
  const INT_PTR chosen = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(LUMIVEX_SETTINGS_DIALOG), owner,
                                         dialog_proc, reinterpret_cast<LPARAM>(&state));
  if (chosen == -1) {
    show_error("Lumivex.scr: the settings dialog cannot be shown\n", L"Lumivex Screensaver");
    return 1;
  }
  if (chosen != IDOK) return 0;
  if (!save_settings(state.settings)) {
    show_error("Lumivex.scr: the settings cannot be saved in the registry (HKEY_CURRENT_USER\\Software\\Lumivex)\n",
               L"Lumivex Screensaver");
    return 1;
  }
  return 0;
}

}  // namespace win32
