// lumivex-xscreensaver-add: puts Lumivex at the end of the user's own
// XScreenSaver list (the programs: resource of ~/.xscreensaver), starting
// from the system's default list when the user has none, and says what it
// changed. Every other line of the file is kept as it was; a list that
// already runs lumivex is left alone.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    "usage: lumivex-xscreensaver-add [--dry-run] [--defaults FILE]\n"
    "Adds Lumivex to your XScreenSaver list in ~/.xscreensaver, keeping every other\n"
    "entry and setting; without a list of your own, it starts from XScreenSaver's\n"
    "default list. Changes nothing when Lumivex is already there.\n"
    "  --dry-run        show what would change, write nothing\n"
    "  --defaults FILE  take the default list from FILE instead of XScreenSaver's\n"
    "                   app-defaults file\n"
    "  --version        print the version\n"
    "  --help           print this\n";

struct Options {
  bool dry_run = false;
  std::string defaults;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
  return 1;
}

// Reads a whole file; false with errno set when it cannot.
bool read_file(const std::string& path, std::string& text) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  char buffer[8192];
  std::size_t got = 0;
  text.clear();
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
  const bool ok = std::ferror(in) == 0;
  const int saved = errno;
  std::fclose(in);
  errno = saved;
  return ok;
}

const char* kind_of(mode_t mode) {
  return S_ISDIR(mode)    ? "a folder"
         : S_ISFIFO(mode) ? "a FIFO"
         : S_ISCHR(mode)  ? "a character device"
         : S_ISBLK(mode)  ? "a block device"
         : S_ISSOCK(mode) ? "a socket"
                          : "not a regular file";
}

// The settings file's content, read only when it is a regular file (or a
// link to one): a FIFO is never opened for reading, so nothing blocks.
// False with a one-line reason; `exists` false when there is no file.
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
    error = "'" + path + "' is " + kind_of(info.st_mode) +
            ", not a settings file XScreenSaver can keep its settings in; nothing was changed";
    return false;
  }
  if (fd < 0) {
    error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  char buffer[8192];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) != 0) {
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
  if (text.find('\0') != std::string::npos) {
    error = "'" + path + "' holds a NUL byte, past which XScreenSaver does not read its line; nothing was changed";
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

bool load_defaults(const Options& options, Defaults& defaults, std::string& error) {
  std::vector<std::string> candidates;
  if (!options.defaults.empty()) {
    candidates.push_back(options.defaults);
  } else {
    candidates.assign(std::begin(DEFAULTS_FILES), std::end(DEFAULTS_FILES));
  }
  for (const std::string& path : candidates) {
    std::string text;
    if (!read_file(path, text)) continue;
    defaults.path = path;
    defaults.lines = xss::split_lines(text);
    defaults.programs = xss::find_programs(defaults.lines, xss::KeyStyle::app_defaults);
    if (!defaults.programs.found) {
      error = "'" + path + "' holds no programs list";
      return false;
    }
    return true;
  }
  error = options.defaults.empty() ? "XScreenSaver's default settings were not found (" +
                                         std::string(DEFAULTS_FILES[0]) + "): is xscreensaver installed?"
                                   : "cannot read '" + options.defaults + "': " + std::strerror(errno);
  return false;
}

// Writes the file as the recorder writes its outputs: a temporary file
// renamed over it, through a symbolic link to its target, keeping the old
// file's permissions; a file with other hard links is rewritten in place.
bool write_settings(const std::string& path, const std::string& text, std::string& error) {
  recorder::OutputFile file;
  if (!recorder::resolve_output(path, file.target, error)) return false;
  if (file.target.kind == recorder::OutputKind::DIRECT) {
    error = "'" + path + "' is no longer a regular file; nothing was written";
    return false;
  }
  if (!recorder::open_output(file, error)) return false;
  for (const std::string& note : file.notes) std::fprintf(stderr, "%s: note: %s\n", PROGRAM, note.c_str());
  if (std::fwrite(text.data(), 1, text.size(), file.out.stream) != text.size()) {
    error = recorder::write_error(file);
    recorder::discard_output(file);
    return false;
  }
  return recorder::commit_output(file, error);
}

bool parse_options(int argc, char** argv, Options& options, int& status) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(USAGE, stdout);
      status = 0;
      return false;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", PROGRAM, LUMIVEX_VERSION);
      status = 0;
      return false;
    }
    if (arg == "--dry-run") {
      options.dry_run = true;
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
  std::string report;                // what changes, said after it is written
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
    std::printf("Lumivex is already in your XScreenSaver list (%s, entry %ld of %zu%s): nothing changed.\n",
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
bool start_from_defaults(Settings& settings, const Options& options, const std::string& command, std::string& error) {
  Defaults defaults;
  if (!load_defaults(options, defaults, error)) return false;
  const long at = xss::find_hack(defaults.programs.hacks, HACK);
  if (at >= 0) {
    std::printf("Lumivex is already in XScreenSaver's default list (%s, entry %ld): nothing changed.\n",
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

// What the user is told about the daemon once the file is written.
void report_daemon() {
  const char* display = std::getenv("DISPLAY");
  const std::string version = xss::running_daemon(display != nullptr ? display : "");
  if (!version.empty()) {
    std::printf(
        "%s runs on display %s: it reads ~/.xscreensaver again each time it blanks the screen, so it\n"
        "takes the new list from its next blanking without a restart. Choose Lumivex in xscreensaver-settings.\n",
        version.c_str(), display);
  } else if (display != nullptr && *display != '\0') {
    std::printf(
        "No XScreenSaver daemon answers on display %s; it takes the new list when it starts.\n"
        "Choose Lumivex in xscreensaver-settings.\n",
        display);
  } else {
    std::printf(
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
    std::printf("(%s is open%s, process %ld: without --dry-run nothing would be written until it is closed)\n",
                window.program.c_str(), where.c_str(), window.pid);
    return true;
  }
  std::fprintf(stderr,
               "%s: %s is open%s (process %ld) and would write its own copy of %s over the new entry; close it, "
               "run %s again, then open it; nothing was changed\n",
               PROGRAM, window.program.c_str(), where.c_str(), window.pid, path.c_str(), PROGRAM);
  return true;
}

// The file as it was read is the file that is there now.
bool unchanged_since_read(const Settings& settings) {
  struct stat now;
  if (stat(settings.path.c_str(), &now) != 0) return !settings.exists && errno == ENOENT;
  return settings.exists && now.st_dev == settings.info.st_dev && now.st_ino == settings.info.st_ino &&
         now.st_size == settings.info.st_size && now.st_mtim.tv_sec == settings.info.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == settings.info.st_mtim.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int status = 0;
  if (!parse_options(argc, argv, options, status)) return status;

  const std::string home = home_folder();
  if (home.empty()) return fail("cannot tell your home folder: HOME is not set");
  Settings settings;
  settings.path = home + "/.xscreensaver";
  std::string text;
  std::string error;
  if (!read_settings_file(settings.path, text, settings.exists, settings.info, error)) return fail(error);
  settings.lines = xss::split_lines(text);
  settings.final_newline = text.empty() || text.back() == '\n';

  const std::string unread = xss::unread_list_reason(settings.lines, settings.path);
  if (!unread.empty()) return fail(unread + "; nothing was changed");

  bool hack_found = false;
  const std::string command = hack_command(hack_found);
  const xss::ProgramsResource own = xss::find_programs(settings.lines, xss::KeyStyle::user_file);
  if (own.found) {
    extend_own_list(settings, own, command, options.dry_run);
  } else if (!start_from_defaults(settings, options, command, error)) {
    return fail(error);
  }
  if (settings.updated.empty()) return 0;

  const std::string updated = xss::join_lines(settings.updated, settings.final_newline || !settings.exists);
  if (!xss::reads_as_planned(text, updated, settings.list)) {
    return fail("cannot add the entry to " + settings.path +
                " without XScreenSaver reading the rest of it differently; nothing was changed");
  }
  if (!options.dry_run && settings_window_open(settings.path, false)) return 1;
  if (!hack_found) {
    std::fprintf(stderr,
                 "%s: note: no Lumivex hack was found beside this program; the entry relies on XScreenSaver "
                 "finding '%s' on its PATH\n",
                 PROGRAM, HACK);
  }
  if (options.dry_run) {
    std::fputs(settings.report.c_str(), stdout);
    settings_window_open(settings.path, true);
    std::printf("(--dry-run: nothing was written)\n");
    return 0;
  }
  if (!unchanged_since_read(settings)) {
    return fail(settings.path + " changed while this ran; nothing was written: run " + PROGRAM + " again");
  }
  if (!write_settings(settings.path, updated, error)) return fail(error);
  std::fputs(settings.report.c_str(), stdout);
  report_daemon();
  return 0;
}
