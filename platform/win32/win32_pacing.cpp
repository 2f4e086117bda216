// The Windows port's frame pacing: 60 frames a second, or the delay asked,
// by a waitable timer, or by DwmFlush where the desktop is composed at 60 Hz
// (frame_pacer.hpp decides how long to wait); waiting takes messages as they
// come. The frame rate meter starts with the pacing.
#include "platform/win32/running.hpp"
#include "platform/win32/win32_port.hpp"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace win32 {

namespace {

using DwmIsCompositionEnabledFunction = HRESULT(WINAPI*)(BOOL*);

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

}  // namespace

std::int64_t ticks_now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

void start_pacing() {
  if (port.timer == nullptr) {
    port.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  }
  if (port.timer == nullptr) port.timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const std::uint32_t delay = port.settings.delay_us;
  pacing::pacer_start(port.pacer, frequency.QuadPart, delay == pacing::DEFAULT_DELAY_US && composed_at_60_hz(),
                      ticks_now(), delay);
  frame_rate::meter_start(port.meter, frequency.QuadPart, ticks_now());
}

namespace {

// The handles a frame's wait wakes for besides messages: the pacing timer,
// and the end request until it was seen. Their count.
DWORD wake_handles(HANDLE (&handles)[2]) {
  DWORD count = 0;
  if (port.timer != nullptr) handles[count++] = port.timer;
  if (end_request() != nullptr && !port.end_asked) handles[count++] = end_request();
  return count;
}

}  // namespace

// Messages are taken while waiting, so that at a slow pace a key, a
// preview's window going away, or setup asking it to end, ends the run at
// once.
void wait_for_frame() {
  port.typed = false;
  for (;;) {
    const std::uint32_t ms = pacing::pacer_wait_ms(port.pacer, ticks_now());
    if (ms == 0) return;
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;  // relative, in 100 ns
    if (port.timer != nullptr) SetWaitableTimer(port.timer, &due, 0, nullptr, nullptr, FALSE);
    HANDLE handles[2];
    const DWORD count = wake_handles(handles);
    // The timeout too: a timer that does not come never holds the run up.
    const DWORD woken =
        MsgWaitForMultipleObjectsEx(count, count > 0 ? handles : nullptr, ms + 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_FAILED) Sleep(ms);
    const bool ended = woken < WAIT_OBJECT_0 + count && handles[woken - WAIT_OBJECT_0] == end_request();
    if (woken != WAIT_OBJECT_0 + count && !ended) continue;  // the time has come
    pump_messages();
    if (port.typed || port.window == nullptr || port.end_asked) return;
  }
}

}  // namespace win32
