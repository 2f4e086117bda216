// What a run leaves when a signal ends it: SIGINT, SIGTERM, SIGHUP, SIGPIPE
// and SIGXFSZ remove every temporary file still registered, end the progress
// line when it is on the screen, and end the process by the same signal, so
// the caller sees it as killed by that signal. A signal that was ignored when
// the recorder started stays ignored (SIGXFSZ ignored: a write past the size
// limit fails with "File too large" instead).
#pragma once
#include <signal.h>

namespace recorder {

// Installs the handlers. Call once, before any temporary file is made.
void cleanup_on_signals();

// Holds the handled signals back while a temporary file is made, renamed or
// removed, so the handler never sees it half registered.
struct SignalsHeld {
  sigset_t before;
};
void hold_signals(SignalsHeld& held);
void release_signals(const SignalsHeld& held);

// Registers the temporary file name in the folder dir_fd for removal; the
// slot number to give back, or -1 when every slot is taken. Call with the
// signals held.
int cleanup_add(int dir_fd, const char* name);
void cleanup_drop(int slot);

// Whether the progress bar's line is open on standard error.
void cleanup_line_open(bool open);

}  // namespace recorder
