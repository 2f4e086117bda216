/*
 * Answers two separate questions about the current user's session, keeping no state between calls.
 * One walks /proc and picks processes by command name, then by whether their HOME leads to the
 * given settings file. The other runs a helper command with its output on a pipe and reduces the
 * answer to one short string. Failures are not reported as errors: a process that can't be read is
 * skipped, and a helper that fails or is late gives an empty string.
 */
#include "tools/xscreensaver/xscreensaver_session.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace xss {

namespace {

const char* const SETTINGS_PROGRAMS[] = {"xscreensaver-settings", "xscreensaver-demo"};
// One budget for both reading the helper's output and waiting for it to exit: if reading takes
// 1200 ms, 3800 ms remain for the exit.
constexpr int DAEMON_ANSWER_MS = 5000;

// Reads to end of file because /proc files don't report a useful size. Returns true only when the
// last read gave 0, so a read error or a file that reaches the 1 MiB cap returns false, with
// partial text left behind.
bool read_small_file(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t got = 0;
  text.clear();
  while ((got = read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1u << 20)) text.append(buffer, got);
  close(fd);
  return got == 0;
}

// The NUL-separated strings of a /proc file.
std::vector<std::string> strings_of(const std::string& text) {
  // "a\0b\0" gives "a" and "b" with no empty string after the last NUL; a final string without a
  // NUL is kept too.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_path(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Device and inode match even when the two paths differ through a symlink; the text comparison
  // serves when either file can't be examined, for instance before it exists.
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b;
}

// Monotonic, so setting the system clock can't stretch or cut a deadline.
long now_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

}  // namespace

std::vector<SettingsWindow> settings_windows(const std::string& settings_file) {
  std::vector<SettingsWindow> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '1' || name[0] > '9' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
    const std::string dir = std::string("/proc/") + name;
    struct stat info;
    if (stat(dir.c_str(), &info) != 0 || info.st_uid != getuid()) continue;
    std::string text;
    // A process may exit between the directory listing and this read, so failure just moves on to
    // the next one.
    if (!read_small_file(dir + "/cmdline", text)) continue;
    const std::vector<std::string> args = strings_of(text);
    if (args.empty()) continue;
    const std::string program = base_name(args[0]);
    bool settings = false;
    for (const char* known : SETTINGS_PROGRAMS) settings = settings || program == known;
    if (!settings) continue;
    SettingsWindow window;
    window.pid = std::strtol(name, nullptr, 10);
    window.program = program;
    // Stays true when the environment is unreadable or has no HOME, so a doubtful window is
    // reported rather than missed.
    bool same_file = true;
    if (read_small_file(dir + "/environ", text)) {
      for (const std::string& variable : strings_of(text)) {
        if (variable.compare(0, 8, "DISPLAY=") == 0) window.display = variable.substr(8);
        if (variable.compare(0, 5, "HOME=") == 0) {
          same_file = same_path(variable.substr(5) + "/.xscreensaver", settings_file);
        }
      }
    }
    if (same_file) found.push_back(window);
  }
  closedir(proc);
  return found;
}

std::string running_daemon(const std::string& display) {
  if (display.empty()) return "";
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // The inherited DISPLAY is dropped, since with two entries the helper could pick up the wrong
    // one.
    if (std::strncmp(*variable, "DISPLAY=", 8) != 0) variables.push_back(*variable);
  }
  variables.push_back("DISPLAY=" + display);
  std::vector<char*> env;
  // These pointers refer into the strings of `variables`, so that vector must be complete by now
  // and outlive the spawn.
  for (std::string& variable : variables) env.push_back(&variable[0]);
  env.push_back(nullptr);
  char program[] = "xscreensaver-command";
  char option[] = "-version";
  char* argv[] = {program, option, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or the pipe would never reach end of
  // file.
  close(out[1]);
  std::string answer;
  if (spawned == 0) {
    const long deadline = now_ms() + DAEMON_ANSWER_MS;
    for (;;) {
      const long left = deadline - now_ms();
      pollfd ready = {out[0], POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
      char buffer[256];
      const ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && now_ms() < deadline) usleep(10000);
    // Still running at the deadline: the helper is killed, then reaped so no zombie remains, and
    // its partial output is discarded.
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      answer.clear();
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      answer.clear();
    }
  }
  close(out[0]);
  // Keeps the text before the first comma or line break, or all of it if there is none:
  // "XScreenSaver 6.06, more" becomes "XScreenSaver 6.06".
  const std::size_t end = answer.find_first_of("\r\n,");
  answer = answer.substr(0, end);
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  return answer;
}

}  // namespace xss
