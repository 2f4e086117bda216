#include "platform/win32/running.hpp"

namespace win32 {

namespace {

// In the session's own namespace: setup runs in the user's session.
const wchar_t* const MUTEX_NAMES[] = {
    L"Lumivex.Running.Program",
    L"Lumivex.Running.Screensaver",
    L"Lumivex.Running.Preview",
    L"Lumivex.Running.Settings",
};
const wchar_t END_REQUEST_NAME[] = L"Lumivex.EndRequest";

HANDLE end_event = nullptr;

}  // namespace

void announce_running(Running what) {
  // Both handles are left for the end of the process to close.
  CreateMutexW(nullptr, FALSE, MUTEX_NAMES[static_cast<int>(what)]);
  // Manual reset: it stays signalled for every program until setup resets it.
  end_event = CreateEventW(nullptr, TRUE, FALSE, END_REQUEST_NAME);
}

HANDLE end_request() { return end_event; }

bool asked_to_end() { return end_event != nullptr && WaitForSingleObject(end_event, 0) == WAIT_OBJECT_0; }

}  // namespace win32
