/*
 * Removes registered files from inside a signal handler, then lets the signal kill the process.
 * The handler shares two things with normal code: the slot table, filled by cleanup_add and
 * emptied by cleanup_drop, and the line_open flag. A slot keeps the folder's descriptor number, so
 * that descriptor must stay open until the slot is dropped.
 */
#include "tools/record/signal_cleanup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>

namespace recorder {

namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

struct Slot {
  volatile std::sig_atomic_t used;
  int dir_fd;
  char name[NAME_MAX + 1];
};

Slot slots[4];  // one per output, with room to spare
volatile std::sig_atomic_t line_open = 0;

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : SIGNALS) sigaddset(&set, sig);
  return set;
}

// Async-signal-safe calls only: unlinkat, write, sigaction, sigprocmask,
// raise, _exit.
extern "C" void on_signal(int sig) {
  for (const Slot& slot : slots) {
    if (slot.used != 0) unlinkat(slot.dir_fd, slot.name, 0);
  }
  if (line_open != 0 && write(STDERR_FILENO, "\n", 1) < 0) {
    // nothing more can be done about standard error
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  // The signal is blocked while its own handler runs, so without this raise would only leave it
  // pending and _exit would end the process with a plain status.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action of each of them ends the process
}

}  // namespace

void cleanup_on_signals() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  // All five signals are blocked during the handler, so a second one cannot interrupt the removal.
  action.sa_mask = handled_set();
  action.sa_flags = SA_RESTART;
  for (int sig : SIGNALS) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

void hold_signals(SignalsHeld& held) {
  const sigset_t set = handled_set();
  // The earlier mask is saved, not assumed empty: after a nested hold, the inner release leaves
  // the signals blocked until the outer one.
  sigprocmask(SIG_BLOCK, &set, &held.before);
}

void release_signals(const SignalsHeld& held) { sigprocmask(SIG_SETMASK, &held.before, nullptr); }

int cleanup_add(int dir_fd, const char* name) {
  // A name too long for the slot also gives -1, and the handler will not know of that file.
  if (std::strlen(name) > NAME_MAX) return -1;
  for (int i = 0; i < static_cast<int>(sizeof slots / sizeof slots[0]); ++i) {
    if (slots[i].used != 0) continue;
    slots[i].dir_fd = dir_fd;
    std::strcpy(slots[i].name, name);
    slots[i].used = 1;
    return i;
  }
  return -1;
}

void cleanup_drop(int slot) {
  // Accepts the -1 of a failed cleanup_add, so callers need not check.
  if (slot >= 0) slots[slot].used = 0;
}

void cleanup_line_open(bool open) { line_open = open ? 1 : 0; }

}  // namespace recorder
