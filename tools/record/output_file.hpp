// Where each output of a run goes, and how it is written so that nothing but
// the output itself changes:
// - a name where nothing is yet, or a regular file: written to a temporary
//   file in the same folder (".NAME.lumivex-XXXXXX", NAME shortened to fit the
//   folder's limit on names), flushed to the disk and renamed into place when
//   complete, then the folder flushed too; a file replaced that way keeps its
//   permission bits and, where the recorder may set them, its owner and
//   group. Temporary files of that name that a killed run left behind are
//   removed first (stale_temporaries.hpp);
// - a regular file with more than one hard link: the same temporary file,
//   then copied into the file itself once complete, so every link shows the
//   new content; space for it is reserved first, so a full disk leaves the
//   old content whole;
// - a symbolic link: the file it leads to is written as above; the link
//   stays as it is;
// - anything else that exists (a device, a FIFO, a socket, a descriptor
//   named as /dev/stdout names one): opened and written as it is.
// A regular file is written only when its permissions let the recorder write
// to it.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "tools/record/fd_stream.hpp"

namespace recorder {

enum class OutputKind {
  CREATE,   // nothing there yet
  REPLACE,  // a regular file, replaced whole
  REWRITE,  // a regular file with other hard links, rewritten in place
  DIRECT,   // not a regular file: written as it is
};

struct OutputTarget {
  std::string path;  // as given; messages name it
  OutputKind kind = OutputKind::CREATE;
  std::string folder;     // the folder of the file that gets the content ("" for the current one)
  std::string name;       // its name in that folder
  std::string open_path;  // DIRECT: what to open, unless descriptor is set
  int descriptor = -1;    // DIRECT: one of the recorder's own descriptors
  dev_t dev = 0;          // the file; for CREATE, its folder
  ino_t ino = 0;
  mode_t mode = 0;  // REPLACE: what the new file keeps of the old
  uid_t uid = 0;
  gid_t gid = 0;
};

// Follows path to where its content goes and looks at what is there; false
// with a one-line reason when it cannot be written.
bool resolve_output(const std::string& path, OutputTarget& target, std::string& error);

// Standard output as a target, to compare the others with.
void standard_output_target(OutputTarget& target);

// Whether the target is the file open on descriptor fd (for standard output
// or standard error: a name of it, a link to it, another descriptor of it, the
// same pipe, device or file); never for a name where nothing is yet.
bool is_open_on(const OutputTarget& target, int fd);

// Whether a and b lead to the same file; for two names where nothing is yet,
// whether they are the same name in the same folder.
bool same_file(const OutputTarget& a, const OutputTarget& b);

struct OutputFile {
  OutputTarget target;
  bool readable = false;  // the temporary file is open for reading too
  int dir_fd = -1;        // the folder of the temporary file
  std::string temp_name;  // its name there; empty when there is none
  int cleanup_slot = -1;  // its registration for removal on a signal
  int file_fd = -1;       // REWRITE: the file rewritten in place
  FdStream out;           // where the content goes; out.stream is null when closed
  // What open_output found of an earlier run's temporary files, one line
  // each, for the program to show.
  std::vector<std::string> notes;
  // When set, asked right before the content takes the file's place (the
  // rename, or the copy into a hard-linked file): false leaves the file as
  // it is and fails the commit with ECANCELED.
  bool (*still_current)(void* context) = nullptr;
  void* still_current_context = nullptr;
};

// Makes the file ready to take the content of file.target (resolved first):
// the temporary file, or the target itself opened. False with a reason, and
// nothing left behind, when it cannot. The record must stay where it is until
// committed or discarded.
bool open_output(OutputFile& file, std::string& error);

// Puts the content in place; false with a reason (and the temporary file
// removed, the old file as it was) when any of it failed.
bool commit_output(OutputFile& file, std::string& error);

// Closes and removes the temporary file; the target is left as it was. Does
// nothing for a file already committed or discarded, or never opened.
void discard_output(OutputFile& file);

// "cannot write 'PATH': CAUSE" for the failure recorded on file's stream.
std::string write_error(const OutputFile& file);

}  // namespace recorder
