#include "platform/host/stop_signals.hpp"

#include <csignal>

namespace stop_signals {

namespace {

constexpr int STOPS[] = {SIGTERM, SIGINT, SIGHUP};

void (*giving_back)();

// The stop signals are all blocked while it runs (sa_mask), so that a second
// one cannot cut the giving back short; the signal raised again here is
// taken by its default action once the handler returns.
void give_back_and_stop(int signal) {
  giving_back();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

void end_on_stop_signals(void (*give_back)()) {
  giving_back = give_back;
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal : STOPS) sigaddset(&stops, signal);
  for (int signal : STOPS) {
    struct sigaction action = {};
    action.sa_handler = give_back != nullptr ? give_back_and_stop : SIG_DFL;
    action.sa_mask = stops;
    sigaction(signal, &action, nullptr);
  }
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

}  // namespace stop_signals
