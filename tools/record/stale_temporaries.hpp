// Temporary files (".NAME.lumivex-XXXXXX") that a run killed outright
// (SIGKILL, a power cut) could not remove: a later run writing the same name
// in the same folder removes them. Only names of exactly that pattern count,
// the mark included, so that no file of the user's is ever taken for one; only
// regular files of this user with a single link, only those that no process
// has open (on Linux, read from /proc) and that nothing changed for a while;
// anything else is left as it is. Where open files cannot be told (no
// /proc), such files are named, not removed.
#pragma once
#include <string>
#include <vector>

namespace recorder {

struct StaleTemporaries {
  std::vector<std::string> removed;
  std::vector<std::string> kept;  // could not tell whether a run still writes them
};

// Looks in the folder dir_fd (opened with O_PATH or for reading) for
// `prefix` followed by `letters` characters of `alphabet`.
StaleTemporaries remove_stale_temporaries(int dir_fd, const std::string& prefix, std::size_t letters,
                                          const char* alphabet);

// One line for each file found ("removed .x.gif.lumivex-Ab3dE9, a temporary file an
// earlier run left in FOLDER"), to go after the program's name.
std::vector<std::string> stale_notes(const StaleTemporaries& found, const std::string& folder);

}  // namespace recorder
