// How a port's process ends on the stop signals: SIGTERM (a screen saver
// daemon stopping its hack), SIGINT (Ctrl-C in a terminal) and SIGHUP (a
// closing session). Each ends it at once by its default action, whatever
// dispositions and mask the parent handed down (a daemon may start its hacks
// with them ignored or blocked). A port whose display outlives the process
// unless given back (a terminal in raw mode or on its other screen, a video
// mode changed) names a function that gives it back: it runs first, inside
// the signal handler, so it may only make async-signal-safe calls (write,
// ioctl, tcsetattr), and then the signal takes its default action. A port
// whose display goes with the process (a window) names none.
// POSIX only; built into lumivex_host where the host has it.
#pragma once

namespace stop_signals {

void end_on_stop_signals(void (*give_back)() = nullptr);

}  // namespace stop_signals
