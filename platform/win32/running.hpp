// What a running Lumivex program tells setup and the uninstaller: it holds a
// named mutex saying what it is (they name it to the user, and wait until
// none is held before they touch the files), and watches a named event that
// they signal to ask every Lumivex program to end. packaging/windows/
// lumivex.nsi uses the same names.
#pragma once
#include <windows.h>

namespace win32 {

enum class Running {
  PROGRAM,      // lumivex.exe
  SCREENSAVER,  // Lumivex.scr /s
  PREVIEW,      // Lumivex.scr /p
  SETTINGS,     // Lumivex.scr's settings dialog
};

// Holds what's mutex, and opens the end request, until the process ends.
void announce_running(Running what);

// The event signalled when every Lumivex program is asked to end; null
// where it could not be made.
HANDLE end_request();

// Whether the end request is signalled.
bool asked_to_end();

}  // namespace win32
