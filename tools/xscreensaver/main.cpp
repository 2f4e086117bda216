// lumivex-xscreensaver-add: puts Lumivex at the end of the user's own
// XScreenSaver list (the programs: resource of ~/.xscreensaver), starting
// from the system's default list when the user has none, or with --remove
// takes it out again, and says what it changed. Every other line of the file
// is kept as it was; a list that already runs lumivex (or, for --remove, does
// not) is left alone. The file is read, checked and replaced under a lock on
// its folder, so that runs of this program take turns.
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "tools/record/fd_stream.hpp"
#include "tools/record/output_file.hpp"
#include "tools/xscreensaver/programs_list.hpp"
#include "tools/xscreensaver/settings_reader.hpp"
#include "tools/xscreensaver/xscreensaver_session.hpp"

namespace {

const char PROGRAM[] = "lumivex-xscreensaver-add";
const char HACK[] = "lumivex";

// Where Debian's XScreenSaver keeps its hacks; the daemon puts it first on
// the hacks' PATH, so a hack there is named without its folder.
const char XSCREENSAVER_HACK_DIR[] = "/usr/libexec/xscreensaver";

// Where XScreenSaver's own defaults are: Debian, then the upstream layout.
const char* const DEFAULTS_FILES[] = {"/etc/X11/app-defaults/XScreenSaver", "/usr/share/X11/app-defaults/XScreenSaver"};

const char USAGE[] =
    "usage: lumivex-xscreensaver-add [--dry-run] [--remove] [--defaults FILE]\n"
    "Adds Lumivex to your XScreenSaver list in ~/.xscreensaver, keeping every other\n"
    "entry and setting; without a list of your own, it starts from XScreenSaver's\n"
    "default list. Changes nothing when Lumivex is already there.\n"
    "  --remove         take Lumivex out of your list instead (run it before or\n"
    "                   after removing the package)\n"
    "  --dry-run        show what would change, write nothing\n"
    "  --defaults FILE  take the default list from FILE instead of XScreenSaver's\n"
    "                   app-defaults file (with --remove, to say whether it has Lumivex)\n"
    "  --version        print the version\n"
    "  --help           print this\n";

// A settings file larger than this is no settings file (XScreenSaver's own
// default list is about 100 KB).
constexpr off_t MAX_SETTINGS_BYTES = 4 << 20;

// How long a run waits for another that holds the lock.
constexpr int LOCK_WAIT_SECONDS = 30;

struct Options {
  bool dry_run = false;
  bool remove = false;
  std::string defaults;
};

// Standard output, through a stream that keeps the cause of a failed write.
recorder::FdStream report;

int fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
  return status;
}

// Every write to standard output is checked before the program ends; a run
// that changed the file says so even then.
int finish(int status, const std::string& changed_file = "") {
  if (recorder::fd_stream_flush(report)) return status;
  return fail("cannot write standard output: " + std::string(std::strerror(report.error != 0 ? report.error : EIO)) +
                  (changed_file.empty() ? "" : " (" + changed_file + " was changed)"),
              2);
}

const char* kind_of(mode_t mode) {
  return S_ISDIR(mode)    ? "a folder"
         : S_ISFIFO(mode) ? "a FIFO"
         : S_ISCHR(mode)  ? "a character device"
         : S_ISBLK(mode)  ? "a block device"
         : S_ISSOCK(mode) ? "a socket"
                          : "not a regular file";
}

// A settings file's content, read only when it is a regular file (or a link
// to one) of at most MAX_SETTINGS_BYTES: a FIFO or a device is never opened
// for reading, so nothing blocks or reads without end. False with a
// one-line reason; `exists` false when there is no file.
bool read_settings_file(const std::string& path, std::string& text, bool& exists, struct stat& info,
                        std::string& error) {
  exists = false;
  text.clear();
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  const int fd = S_ISREG(info.st_mode) ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
  if (fd >= 0 && fstat(fd, &info) != 0) info.st_mode = 0;
  if (!S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    error = "'" + path + "' is " + kind_of(info.st_mode) + ", not a file of XScreenSaver's settings";
    return false;
  }
  if (fd < 0) {
    error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  const std::string too_large = "'" + path + "' is larger than " + std::to_string(MAX_SETTINGS_BYTES >> 20) +
                                " MB, too large for a file of XScreenSaver's settings";
  if (info.st_size > MAX_SETTINGS_BYTES) {
    close(fd);
    error = too_large;
    return false;
  }
  char buffer[8192];
  ssize_t got = 0;
  // A file that grows while it is read (or says it is empty, as in /proc)
  // is read no further than the limit.
  while (text.size() <= static_cast<std::size_t>(MAX_SETTINGS_BYTES) && (got = read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  const int cause = errno;
  close(fd);
  if (got < 0) {
    error = "cannot read '" + path + "': " + std::strerror(cause);
    return false;
  }
  if (text.size() > static_cast<std::size_t>(MAX_SETTINGS_BYTES)) {
    error = too_large;
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    error = "'" + path + "' holds a NUL byte, past which XScreenSaver does not read its line";
    return false;
  }
  exists = true;
  return true;
}

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Single quotes around a path the shell would otherwise split or expand.
std::string shell_word(const std::string& word) {
  if (word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-") ==
      std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command the list gets: the hack installed beside this program (found
// from where this program runs), by name when it is in XScreenSaver's own
// hack folder, by its full path otherwise. Without one, the bare name,
// which the daemon looks up on its PATH; `found` says which.
std::string hack_command(bool& found) {
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  found = false;
  if (length > 0) {
    exe[length] = '\0';
    const std::string hack = folder_of(exe) + "/" + LUMIVEX_HACK_FROM_BINDIR;
    const std::string folder = real_path(folder_of(hack));
    if (!folder.empty() && access((folder + "/" + HACK).c_str(), X_OK) == 0) {
      found = true;
      if (folder != real_path(XSCREENSAVER_HACK_DIR)) return shell_word(folder + "/" + HACK) + " --root";
    }
  }
  return std::string(HACK) + " --root";
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const passwd* user = getpwuid(getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

// The system's default list: its file's lines and where the list is in them.
struct Defaults {
  std::string path;
  std::vector<std::string> lines;
  xss::ProgramsResource programs;
};

// The default list, from --defaults or XScreenSaver's app-defaults file,
// read with the care the user's own file gets. False with a reason, and
// `status` 2 when it is --defaults that cannot be used.
bool load_defaults(const Options& options, Defaults& defaults, std::string& error, int& status) {
  std::vector<std::string> candidates;
  if (!options.defaults.empty()) {
    candidates.push_back(options.defaults);
  } else {
    candidates.assign(std::begin(DEFAULTS_FILES), std::end(DEFAULTS_FILES));
  }
  status = options.defaults.empty() ? 1 : 2;
  const std::string given = options.defaults.empty() ? "" : "--defaults: ";
  for (const std::string& path : candidates) {
    std::string text;
    bool exists = false;
    struct stat info;
    if (!read_settings_file(path, text, exists, info, error)) {
      error = given + error;
      return false;
    }
    if (!exists) continue;
    defaults.path = path;
    defaults.lines = xss::split_lines(text);
    defaults.programs = xss::find_programs(defaults.lines, xss::KeyStyle::app_defaults);
    if (!defaults.programs.found) {
      error = given + "'" + path + "' holds no programs list";
      return false;
    }
    return true;
  }
  error = options.defaults.empty() ? "XScreenSaver's default settings were not found (" +
                                         std::string(DEFAULTS_FILES[0]) + "): is xscreensaver installed?"
                                   : "--defaults: cannot read '" + options.defaults + "': " + std::strerror(ENOENT);
  return false;
}

// The file as it was read: what must still be there when the new file
// takes its place.
struct ReadState {
  std::string path;
  bool exists = false;
  struct stat info = {};
  std::string text;
};

// The file is still the one read (the same file, the same content): another
// program (xscreensaver-settings saving, an editor) may replace it at any
// moment without taking the lock.
bool still_as_read(void* context) {
  const ReadState& read = *static_cast<const ReadState*>(context);
  std::string text;
  bool exists = false;
  struct stat info;
  std::string error;
  if (!read_settings_file(read.path, text, exists, info, error)) return false;
  if (exists != read.exists) return false;
  return !exists || (info.st_dev == read.info.st_dev && info.st_ino == read.info.st_ino && text == read.text);
}

// Writes the file as the recorder writes its outputs: a temporary file
// renamed over it, through a symbolic link to its target, keeping the old
// file's permissions; a file with other hard links is rewritten in place.
// Right before the new content takes its place, the file must still be as
// it was read. `changed` is set when it was not.
bool write_settings(ReadState& read, const std::string& text, bool& changed, std::string& error) {
  changed = false;
  recorder::OutputFile file;
  if (!recorder::resolve_output(read.path, file.target, error)) return false;
  if (file.target.kind == recorder::OutputKind::DIRECT) {
    error = "'" + read.path + "' is no longer a regular file; nothing was written";
    return false;
  }
  if (!recorder::open_output(file, error)) return false;
  for (const std::string& note : file.notes) std::fprintf(stderr, "%s: note: %s\n", PROGRAM, note.c_str());
  if (std::fwrite(text.data(), 1, text.size(), file.out.stream) != text.size()) {
    recorder::fd_stream_flush(file.out);
    error = recorder::write_error(file);
    recorder::discard_output(file);
    return false;
  }
  file.still_current = still_as_read;
  file.still_current_context = &read;
  if (recorder::commit_output(file, error)) return true;
  changed = file.out.error == ECANCELED;
  return false;
}

// Holds an exclusive lock on the folder (flock), waiting a while for another
// run that holds it; the descriptor, or -1 with a reason. Where the file
// system has no such locks (some network file systems lock only files open
// for writing), the run goes on without: the file is still checked right
// before it is replaced.
int lock_folder(const std::string& folder, std::string& error) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot lock '" + folder + "' while the settings file is changed: " + std::strerror(errno);
    return -1;
  }
  const std::time_t give_up = std::time(nullptr) + LOCK_WAIT_SECONDS;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int cause = errno;
    if (cause == ENOLCK || cause == EBADF || cause == EOPNOTSUPP || cause == EINVAL) return fd;
    if ((cause != EWOULDBLOCK && cause != EINTR) || std::time(nullptr) > give_up) {
      close(fd);
      error = cause == EWOULDBLOCK
                  ? "another process has held the lock on '" + folder + "' for " + std::to_string(LOCK_WAIT_SECONDS) +
                        " s; nothing was changed: run " + PROGRAM + " again"
                  : "cannot lock '" + folder + "': " + std::strerror(cause);
      return -1;
    }
    const timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return fd;
}

bool parse_options(int argc, char** argv, Options& options, int& status) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(USAGE, report.stream);
      status = 0;
      return false;
    }
    if (arg == "--version") {
      std::fprintf(report.stream, "%s %s\n", PROGRAM, LUMIVEX_VERSION);
      status = 0;
      return false;
    }
    if (arg == "--dry-run") {
      options.dry_run = true;
    } else if (arg == "--remove") {
      options.remove = true;
    } else if (arg == "--defaults" && i + 1 < argc) {
      options.defaults = argv[++i];
    } else {
      std::fprintf(stderr, "%s: %s (see --help)\n", PROGRAM,
                   arg == "--defaults" ? "option --defaults needs a file" : ("unknown argument '" + arg + "'").c_str());
      status = 2;
      return false;
    }
  }
  return true;
}

// The settings file as it is, and as it is to become.
struct Settings {
  std::string path;
  bool exists = false;
  bool final_newline = true;
  struct stat info = {};
  std::vector<std::string> lines;
  std::vector<std::string> updated;  // empty: nothing to change
  std::vector<xss::Hack> list;       // the programs list the updated file must hold
  // Settings other than the list that the update gives new values (the key
  // as the file spells it, the value).
  std::vector<std::pair<std::string, std::string>> changed;
  std::string report;  // what changes, said after it is written
};

std::string printf_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_string(const char* format, ...) {
  va_list args;
  va_list measure;
  va_start(args, format);
  va_copy(measure, args);
  const int size = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string out(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(&out[0], out.size() + 1, format, args);
  va_end(args);
  return out;
}

// A programs list with Lumivex's entry appended.
std::vector<xss::Hack> with_entry(std::vector<xss::Hack> hacks, const std::string& command) {
  hacks.push_back(xss::parse_hacks(command).at(0));
  return hacks;
}

std::string marked_lines(const char* mark, const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += mark + line + "\n";
  return out;
}

// The user's own list: Lumivex appended, unless it is there already.
void extend_own_list(Settings& settings, const xss::ProgramsResource& own, const std::string& command, bool dry_run) {
  const long at = xss::find_hack(own.hacks, HACK);
  if (at >= 0) {
    const bool enabled = own.hacks[static_cast<std::size_t>(at)].enabled;
    std::fprintf(report.stream,
                 "Lumivex is already in your XScreenSaver list (%s, entry %ld of %zu%s): nothing changed.\n",
                 settings.path.c_str(), at + 1, own.hacks.size(),
                 enabled ? "" : ", switched off; tick it in xscreensaver-settings");
    return;
  }
  const xss::Change change = xss::append_hack(settings.lines, own, command);
  settings.updated = xss::apply(settings.lines, change);
  settings.list = with_entry(own.hacks, command);
  settings.report =
      printf_string("%s%s, line %zu:\n", dry_run ? "Would change " : "", settings.path.c_str(), change.first + 1) +
      marked_lines("-", change.removed) + marked_lines("+", change.added) +
      printf_string("Lumivex %s entry %zu of %zu in your XScreenSaver list.\n", dry_run ? "would be" : "is",
                    settings.list.size(), settings.list.size());
}

// No list of the user's own: XScreenSaver shows its default list, so the
// user's list starts as a copy of it, after the file's other settings.
bool start_from_defaults(Settings& settings, const Options& options, const std::string& command, std::string& error,
                         int& status) {
  Defaults defaults;
  if (!load_defaults(options, defaults, error, status)) return false;
  const long at = xss::find_hack(defaults.programs.hacks, HACK);
  if (at >= 0) {
    std::fprintf(report.stream, "Lumivex is already in XScreenSaver's default list (%s, entry %ld): nothing changed.\n",
                 defaults.path.c_str(), at + 1);
    return true;
  }
  std::vector<std::string> block = xss::as_user_resource(defaults.lines, defaults.programs);
  const xss::Change change = xss::append_hack(block, xss::find_programs(block, xss::KeyStyle::user_file), command);
  block = xss::apply(block, change);
  if (settings.exists) {
    settings.updated = settings.lines;
    if (!settings.updated.empty() && !settings.updated.back().empty()) settings.updated.push_back("");
  } else {
    settings.updated = {"# XScreenSaver Preferences File",
                        "# The programs list below is XScreenSaver's default list with Lumivex",
                        "# added by lumivex-xscreensaver-add; every other setting is XScreenSaver's",
                        "# default until xscreensaver-settings saves this file.", ""};
  }
  const std::size_t block_line = settings.updated.size() + 1;
  settings.updated.insert(settings.updated.end(), block.begin(), block.end());
  settings.updated.push_back("");
  settings.list = with_entry(defaults.programs.hacks, command);
  const std::size_t count = defaults.programs.hacks.size();
  const char* done = options.dry_run ? (settings.exists ? "Would add to" : "Would create")
                                     : (settings.exists ? "Added to" : "Created");
  settings.report = printf_string(
                        "%s %s, line %zu: a programs list of XScreenSaver's %zu default entries (from %s),\n"
                        "and Lumivex as entry %zu:\n",
                        done, settings.path.c_str(), block_line, count, defaults.path.c_str(), count + 1) +
                    marked_lines("+", {change.added.back()});
  return true;
}

// The last setting of that key (without regard to case), or null.
const xss::Setting* last_setting(const std::vector<xss::Setting>& settings, const char* key) {
  const xss::Setting* found = nullptr;
  for (const xss::Setting& setting : settings) {
    if (strcasecmp(setting.key.c_str(), key) == 0) found = &setting;
  }
  return found;
}

// The entry a `selected:` value names, or -1 where XScreenSaver takes it
// for none (not a number, or outside the list).
long selected_index(const xss::Setting* selected, std::size_t count) {
  if (selected == nullptr || selected->value.empty()) return -1;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(selected->value.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < 0 || static_cast<std::size_t>(value) >= count) return -1;
  return value;
}

// A setting given a new value in the updated file.
void change_setting(Settings& settings, const xss::Setting& setting, const std::string& value) {
  settings.updated = xss::apply(settings.updated, xss::set_setting(settings.updated, setting.key, value));
  settings.changed.emplace_back(setting.key, value);
}

// Lumivex's entries taken out of the user's own list. `selected:` counts
// the list's entries from 0, so an entry after Lumivex's keeps its place by
// a smaller number; where Lumivex itself was the one chosen ("mode: one"),
// XScreenSaver would take the number for whatever entry now has it, so the
// file says what it would otherwise fall back to: one chosen at random
// ("mode: random", "selected: -1", none).
void remove_from_own_list(Settings& settings, const xss::ProgramsResource& own, bool dry_run) {
  std::vector<std::size_t> ours;
  for (std::size_t i = 0; i < own.hacks.size(); ++i) {
    if (xss::runs_program(own.hacks[i], HACK)) ours.push_back(i);
  }
  if (ours.empty()) {
    std::fprintf(report.stream, "Lumivex is not in your XScreenSaver list (%s, %zu entries): nothing changed.\n",
                 settings.path.c_str(), own.hacks.size());
    return;
  }
  settings.updated = settings.lines;
  std::string shown;
  for (auto at = ours.rbegin(); at != ours.rend(); ++at) {
    const xss::ProgramsResource now = xss::find_programs(settings.updated, xss::KeyStyle::user_file);
    const xss::Change change = xss::remove_hack(settings.updated, now, *at);
    settings.updated = xss::apply(settings.updated, change);
    shown = printf_string("%s, line %zu:\n", settings.path.c_str(), change.first + 1) +
            marked_lines("-", change.removed) + marked_lines("+", change.added) + shown;
  }
  for (std::size_t i = 0; i < own.hacks.size(); ++i) {
    if (!xss::runs_program(own.hacks[i], HACK)) settings.list.push_back(own.hacks[i]);
  }

  const std::vector<xss::Setting> read = xss::read_settings(xss::join_lines(settings.lines, true));
  const xss::Setting* mode = last_setting(read, "mode");
  const xss::Setting* selected = last_setting(read, "selected");
  const long chosen = selected_index(selected, own.hacks.size());
  const bool one = mode != nullptr && strcasecmp(mode->value.c_str(), "one") == 0;
  std::string left;
  if (chosen >= 0) {
    long before = 0;  // Lumivex's entries before the chosen one
    bool was_ours = false;
    for (std::size_t at : ours) {
      if (static_cast<long>(at) < chosen) ++before;
      if (static_cast<long>(at) == chosen) was_ours = true;
    }
    if (was_ours) {
      change_setting(settings, *selected, "-1");
      if (one) {
        change_setting(settings, *mode, "random");
        left = std::string("Lumivex was the screensaver you chose (mode one): XScreenSaver ") +
               (dry_run ? "would now pick" : "now picks") +
               " one of your list at random each time (mode random). Choose another in xscreensaver-settings.\n";
      }
    } else if (before > 0) {
      change_setting(settings, *selected, std::to_string(chosen - before));
    }
    if (!was_ours && one) {
      left = printf_string("The screensaver you chose stays chosen (mode one): %s.\n",
                           own.hacks[static_cast<std::size_t>(chosen)].command.c_str());
    }
  }
  if (left.empty() && mode != nullptr) {
    left = printf_string("XScreenSaver stays in mode %s.\n", mode->value.c_str());
  }
  settings.report =
      std::string(dry_run ? "Would take" : "Took") + " Lumivex out of your XScreenSaver list:\n" + shown +
      printf_string("%zu entries %s in the list.\n", settings.list.size(), dry_run ? "would be left" : "are left") +
      left;
}

// XScreenSaver adds each hack of its default list that a user's list lacks
// to the end of it as it reads the file: a Lumivex that a package put in
// the default list stays there until that package is removed. The line that
// says so, or empty; false with a reason (and `status`) only for a
// --defaults that cannot be used.
bool system_list_note(const Options& options, std::string& note, std::string& error, int& status) {
  Defaults defaults;
  note.clear();
  if (!load_defaults(options, defaults, error, status)) return options.defaults.empty();
  if (xss::find_hack(defaults.programs.hacks, HACK) >= 0) {
    note = "Lumivex is also in XScreenSaver's default list (" + defaults.path +
           "), which XScreenSaver adds to your list\nuntil the package that put it there is removed.\n";
  }
  return true;
}

// What the user is told about the daemon once the file is written.
void report_daemon(bool removed) {
  const char* display = std::getenv("DISPLAY");
  const std::string version = xss::running_daemon(display != nullptr ? display : "");
  if (removed) {
    if (!version.empty()) {
      std::fprintf(report.stream,
                   "%s runs on display %s: it reads ~/.xscreensaver again each time it blanks the screen, so it\n"
                   "leaves Lumivex out from its next blanking, without a restart.\n",
                   version.c_str(), display);
    } else {
      std::fprintf(report.stream, "XScreenSaver reads the new list the next time it starts or blanks the screen.\n");
    }
    return;
  }
  if (!version.empty()) {
    std::fprintf(
        report.stream,
        "%s runs on display %s: it reads ~/.xscreensaver again each time it blanks the screen, so it\n"
        "takes the new list from its next blanking without a restart. Choose Lumivex in xscreensaver-settings.\n",
        version.c_str(), display);
  } else if (display != nullptr && *display != '\0') {
    std::fprintf(report.stream,
                 "No XScreenSaver daemon answers on display %s; it takes the new list when it starts.\n"
                 "Choose Lumivex in xscreensaver-settings.\n",
                 display);
  } else {
    std::fprintf(report.stream,
                 "XScreenSaver reads the new list the next time it blanks the screen. Choose Lumivex in\n"
                 "xscreensaver-settings.\n");
  }
}

// An open settings window would write its own copy of the file back over
// the change at its next change, losing the entry: the change waits.
bool settings_window_open(const std::string& path, bool dry_run) {
  const std::vector<xss::SettingsWindow> windows = xss::settings_windows(path);
  if (windows.empty()) return false;
  const xss::SettingsWindow& window = windows.front();
  const std::string where = window.display.empty() ? "" : " on display " + window.display;
  if (dry_run) {
    std::fprintf(report.stream,
                 "(%s is open%s, process %ld: without --dry-run nothing would be written until it is closed)\n",
                 window.program.c_str(), where.c_str(), window.pid);
    return true;
  }
  std::fprintf(stderr,
               "%s: %s is open%s (process %ld) and would write its own copy of %s over this change; close it, "
               "run %s again, then open it; nothing was changed\n",
               PROGRAM, window.program.c_str(), where.c_str(), window.pid, path.c_str(), PROGRAM);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!recorder::fd_stream_open(report, STDOUT_FILENO)) return fail("cannot write standard output", 2);
  Options options;
  int status = 0;
  if (!parse_options(argc, argv, options, status)) return finish(status);

  const std::string home = home_folder();
  if (home.empty()) return fail("cannot tell your home folder: HOME is not set");
  Settings settings;
  settings.path = home + "/.xscreensaver";
  std::string error;
  // Runs of this program take turns: each reads the file another has
  // finished writing.
  const int lock = options.dry_run ? -1 : lock_folder(home, error);
  if (!options.dry_run && lock < 0) return fail(error);
  ReadState read;
  read.path = settings.path;
  if (!read_settings_file(settings.path, read.text, read.exists, read.info, error)) {
    return fail(error + "; nothing was changed");
  }
  const std::string& text = read.text;
  settings.exists = read.exists;
  settings.info = read.info;
  settings.lines = xss::split_lines(text);
  settings.final_newline = text.empty() || text.back() == '\n';

  const std::string unread = xss::unread_list_reason(settings.lines, settings.path);
  if (!unread.empty()) return fail(unread + "; nothing was changed");

  bool hack_found = true;
  const xss::ProgramsResource own = xss::find_programs(settings.lines, xss::KeyStyle::user_file);
  if (options.remove) {
    std::string note;
    if (!system_list_note(options, note, error, status)) return fail(error, status);
    if (!own.found) {
      std::fprintf(report.stream,
                   "You have no XScreenSaver list of your own in %s (XScreenSaver shows its default list): "
                   "nothing to take out.\n%s",
                   settings.path.c_str(), note.c_str());
      return finish(0);
    }
    remove_from_own_list(settings, own, options.dry_run);
    if (settings.updated.empty()) {
      std::fputs(note.c_str(), report.stream);
    } else {
      settings.report += note;
    }
  } else {
    const std::string command = hack_command(hack_found);
    if (own.found) {
      extend_own_list(settings, own, command, options.dry_run);
    } else if (!start_from_defaults(settings, options, command, error, status)) {
      return fail(error, status);
    }
  }
  if (settings.updated.empty()) return finish(0);

  const std::string updated = xss::join_lines(settings.updated, settings.final_newline || !settings.exists);
  if (!xss::reads_as_planned(text, updated, settings.list, settings.changed)) {
    return fail(std::string("cannot ") + (options.remove ? "take the entry out of " : "add the entry to ") +
                settings.path + " without XScreenSaver reading the rest of it differently; nothing was changed");
  }
  if (!options.dry_run && settings_window_open(settings.path, false)) return 1;
  if (!hack_found) {
    std::fprintf(stderr,
                 "%s: note: no Lumivex hack was found beside this program; the entry relies on XScreenSaver "
                 "finding '%s' on its PATH\n",
                 PROGRAM, HACK);
  }
  if (options.dry_run) {
    std::fputs(settings.report.c_str(), report.stream);
    settings_window_open(settings.path, true);
    std::fprintf(report.stream, "(--dry-run: nothing was written)\n");
    return finish(0);
  }
  bool changed_meanwhile = false;
  if (!write_settings(read, updated, changed_meanwhile, error)) {
    if (changed_meanwhile) {
      return fail(settings.path + " changed while this ran; nothing was written: run " + PROGRAM + " again");
    }
    return fail(error);
  }
  close(lock);
  std::fputs(settings.report.c_str(), report.stream);
  report_daemon(options.remove);
  return finish(0, settings.path);
}
