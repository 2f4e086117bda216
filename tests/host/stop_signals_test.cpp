// The stop signals end the process by their default action, with the
// display given back first when the port names how, even when the parent
// handed them down ignored or blocked.
#include "platform/host/stop_signals.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

int given_back_fd = -1;

void give_back() {
  const char note = 'g';
  if (write(given_back_fd, &note, 1) != 1) _exit(98);
}

TEST(StopSignals, EndTheProcessByTheirDefaultAction) {
  for (int stop : {SIGTERM, SIGINT, SIGHUP}) {
    for (bool handed_down_ignored : {false, true}) {
      for (bool with_give_back : {false, true}) {
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          close(pipe_fds[0]);
          given_back_fd = pipe_fds[1];
          if (handed_down_ignored) {  // what a careless parent may hand down
            std::signal(stop, SIG_IGN);
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, stop);
            sigprocmask(SIG_BLOCK, &blocked, nullptr);
          }
          stop_signals::end_on_stop_signals(with_give_back ? give_back : nullptr);
          raise(stop);
          _exit(99);  // still here: the signal did not end it
        }
        close(pipe_fds[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        char notes[4];
        const ssize_t noted = read(pipe_fds[0], notes, sizeof notes);
        close(pipe_fds[0]);
        const auto what = ::testing::Message()
                          << "signal " << stop << (handed_down_ignored ? ", ignored and blocked" : "")
                          << (with_give_back ? ", giving back" : "");
        ASSERT_TRUE(WIFSIGNALED(status)) << what << ": ended with status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), stop) << what;
        EXPECT_EQ(noted, with_give_back ? 1 : 0) << what << ": the display given back " << noted << " times";
      }
    }
  }
}

}  // namespace
