/*
 * Clears a folder of temporary files that earlier runs left behind. Each entry must pass a chain
 * of tests, cheapest first: the name's shape, then type, owner and link count, then age, and last
 * a scan of /proc for a process that has it open. What passes is deleted; where the scan cannot be
 * made, the file is kept and listed. stale_notes turns both lists into messages.
 */
#include "tools/record/stale_temporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace recorder {

namespace {

// A live run rewrites its temporary file at least once a frame and holds it
// open to the end; one untouched this long, and open nowhere, is a leftover.
constexpr time_t STALE_AFTER_SECONDS = 60;

// The length must match exactly: with prefix ".a.png." and 6 letters, only 13-character names
// qualify. The loop stops before the terminator, which strchr would otherwise find in any
// alphabet.
bool matches(const char* name, const std::string& prefix, std::size_t letters, const char* alphabet) {
  const std::size_t length = std::strlen(name);
  if (length != prefix.size() + letters || std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  for (const char* c = name + prefix.size(); *c != '\0'; ++c) {
    if (std::strchr(alphabet, *c) == nullptr) return false;
  }
  return true;
}

bool all_digits(const char* text) { return *text != '\0' && std::strspn(text, "0123456789") == std::strlen(text); }

// Whether any process this one may look at has the file open: 1, 0, or -1
// when that cannot be told here.
int open_anywhere(const struct stat& file) {
#ifdef __linux__
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  int found = 0;
  while (const dirent* process = readdir(proc)) {
    if (found != 0) break;
    if (!all_digits(process->d_name)) continue;
    const std::string fds = std::string("/proc/") + process->d_name + "/fd";
    DIR* open_files = opendir(fds.c_str());
    // A result of 0 therefore means that no process whose descriptors can be listed has the file
    // open.
    if (open_files == nullptr) continue;  // gone, or another user's
    while (const dirent* fd = readdir(open_files)) {
      struct stat info;
      // Flags of 0 make fstatat follow the descriptor's link, so device and inode are those of the
      // open file, not of the /proc entry.
      if (all_digits(fd->d_name) && fstatat(dirfd(open_files), fd->d_name, &info, 0) == 0 &&
          info.st_dev == file.st_dev && info.st_ino == file.st_ino) {
        found = 1;
        break;
      }
    }
    closedir(open_files);
  }
  closedir(proc);
  return found;
#else
  (void)file;
  return -1;
#endif
}

}  // namespace

StaleTemporaries remove_stale_temporaries(int dir_fd, const std::string& prefix, std::size_t letters,
                                          const char* alphabet) {
  StaleTemporaries found;
  // Opens the folder afresh because dir_fd may be an O_PATH descriptor, which cannot be read for a
  // listing.
  const int listing = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return found;  // a folder that cannot be listed keeps what it holds
  // On success the stream owns the descriptor and closedir closes it; only the failure branch
  // closes it by hand.
  DIR* folder = fdopendir(listing);
  if (folder == nullptr) {
    close(listing);
    return found;
  }
  const time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(folder)) {
    if (!matches(entry->d_name, prefix, letters, alphabet)) continue;
    struct stat info;
    // Symbolic links are not followed, so a link with a matching name fails the regular-file test.
    // A file with a second hard link is left alone too.
    if (fstatat(dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid() || info.st_nlink != 1) {
      continue;
    }
    // A file changed 59 seconds ago is skipped, one at 60 goes on to the scan. A modification time
    // in the future gives a negative age and is skipped as well.
    if (now - info.st_mtime < STALE_AFTER_SECONDS) continue;
    const int held = open_anywhere(info);
    if (held == 1) continue;
    if (held < 0) {
      found.kept.push_back(entry->d_name);
    } else if (unlinkat(dirfd(folder), entry->d_name, 0) == 0) {
      // Only a successful unlink is listed; a file that could not be removed appears in neither
      // list.
      found.removed.push_back(entry->d_name);
    }
  }
  closedir(folder);
  return found;
}

std::vector<std::string> stale_notes(const StaleTemporaries& found, const std::string& folder) {
  const std::string where = folder.empty() ? "the current folder" : folder;
  std::vector<std::string> notes;
  for (const std::string& name : found.removed) {
    notes.push_back("removed " + name + ", a temporary file an earlier run left in " + where);
  }
  for (const std::string& name : found.kept) {
    notes.push_back(name + " in " + where + " may be a temporary file an earlier run left; remove it if no run " +
                    "is writing it");
  }
  return notes;
}

}  // namespace recorder
