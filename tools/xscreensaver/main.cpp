// lumivex-xscreensaver-add: puts Lumivex at the end of the user's own
// XScreenSaver list (the programs: resource of ~/.xscreensaver), starting
// from the system's default list when the user has none, and says what it
// changed. Every other line of the file is kept as it was; a list that
// already runs lumivex is left alone.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/record/output_file.hpp"
#include "tools/xscreensaver/programs_list.hpp"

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

void print_lines(const char* mark, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::printf("%s%s\n", mark, line.c_str());
}

// Writes the file as the recorder writes its outputs: a temporary file
// renamed over it, through a symbolic link to its target, keeping the old
// file's permissions; a file with other hard links is rewritten in place.
bool write_settings(const std::string& path, const std::string& text, std::string& error) {
  recorder::OutputFile file;
  if (!recorder::resolve_output(path, file.target, error) || !recorder::open_output(file, error)) return false;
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
  std::vector<std::string> lines;
  std::vector<std::string> updated;  // empty: nothing to change
};

// The user's own list: Lumivex appended, unless it is there already.
void extend_own_list(Settings& settings, const xss::ProgramsResource& own, const std::string& command) {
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
  std::printf("%s, line %zu:\n", settings.path.c_str(), change.first + 1);
  print_lines("-", change.removed);
  print_lines("+", change.added);
  std::printf("Lumivex is entry %zu of %zu in your XScreenSaver list.\n", own.hacks.size() + 1, own.hacks.size() + 1);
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
  const std::size_t count = defaults.programs.hacks.size();
  std::printf(
      "%s %s, line %zu: a programs list of XScreenSaver's %zu default entries (from %s),\n"
      "and Lumivex as entry %zu:\n",
      settings.exists ? "Added to" : "Created", settings.path.c_str(), block_line, count, defaults.path.c_str(),
      count + 1);
  print_lines("+", {change.added.back()});
  return true;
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
  settings.exists = read_file(settings.path, text);
  if (!settings.exists && errno != ENOENT) {
    return fail("cannot read '" + settings.path + "': " + std::strerror(errno));
  }
  settings.lines = xss::split_lines(text);
  settings.final_newline = text.empty() || text.back() == '\n';

  bool hack_found = false;
  const std::string command = hack_command(hack_found);
  std::string error;
  const xss::ProgramsResource own = xss::find_programs(settings.lines, xss::KeyStyle::user_file);
  if (own.found) {
    extend_own_list(settings, own, command);
  } else if (!start_from_defaults(settings, options, command, error)) {
    return fail(error);
  }
  if (settings.updated.empty()) return 0;

  if (!hack_found) {
    std::fprintf(stderr,
                 "%s: note: no Lumivex hack was found beside this program; the entry relies on XScreenSaver "
                 "finding '%s' on its PATH\n",
                 PROGRAM, HACK);
  }
  if (options.dry_run) {
    std::printf("(--dry-run: nothing was written)\n");
    return 0;
  }
  const std::string updated = xss::join_lines(settings.updated, settings.final_newline || !settings.exists);
  if (!write_settings(settings.path, updated, error)) return fail(error);
  std::printf("Choose Lumivex in xscreensaver-settings; the XScreenSaver daemon reads the change by itself.\n");
  return 0;
}
