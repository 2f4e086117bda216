#include "tools/record/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "tools/record/signal_cleanup.hpp"
#include "tools/record/stale_temporaries.hpp"

namespace recorder {

namespace {

constexpr int MAX_LINKS = 40;  // symbolic links followed, as many as the kernel follows in one lookup
constexpr char TEMP_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A temporary file is ".NAME.lumivex-XXXXXX": the mark tells it from any
// file of the user's, so that only files of that name are ever taken for an
// earlier run's leftovers.
constexpr char TEMP_MARK[] = ".lumivex-";
constexpr std::size_t TEMP_LETTER_COUNT = 6;

#ifdef O_PATH
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no read permission
#else
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

std::string describe(const std::string& path, const char* what) { return "cannot write '" + path + "': " + what; }

bool failed(const std::string& path, int cause, std::string& error) {
  error = describe(path, std::strerror(cause));
  return false;
}

std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* folder_arg(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

// A link in /proc names an open descriptor (/dev/stdout leads to
// /proc/self/fd/1); it is not a file name to replace.
bool on_procfs(const std::string& folder) {
#ifdef __linux__
  struct statfs info;
  return statfs(folder_arg(folder), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
#else
  (void)folder;
  return false;
#endif
}

// N when folder/name is this process's descriptor N in /proc, else -1.
int own_descriptor(const std::string& folder, const std::string& name) {
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
  char* real = realpath(folder_arg(folder), nullptr);
  if (real == nullptr) return -1;
  const std::string resolved = real;
  std::free(real);
  const std::string self = "/proc/" + std::to_string(getpid());
  const bool own = resolved == self + "/fd" || (resolved.compare(0, self.size() + 6, self + "/task/") == 0 &&
                                                resolved.size() > 3 && resolved.substr(resolved.size() - 3) == "/fd");
  return own ? std::stoi(name) : -1;
}

bool read_link(const std::string& path, std::string& text) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
  if (length < 0) return false;
  if (static_cast<std::size_t>(length) >= buffer.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  text.assign(buffer.data(), static_cast<std::size_t>(length));
  return true;
}

// A name where nothing is yet: its folder must be there.
bool resolve_new(const std::string& at, OutputTarget& target, std::string& error) {
  target.kind = OutputKind::CREATE;
  target.folder = folder_of(at);
  target.name = name_of(at);
  if (target.name.empty()) return failed(target.path, EISDIR, error);
  struct stat folder;
  if (stat(folder_arg(target.folder), &folder) != 0) return failed(target.path, errno, error);
  if (!S_ISDIR(folder.st_mode)) return failed(target.path, ENOTDIR, error);
  target.dev = folder.st_dev;
  target.ino = folder.st_ino;
  return true;
}

// A descriptor's name in /proc: written through the descriptor.
bool resolve_descriptor(const std::string& at, OutputTarget& target, std::string& error) {
  struct stat info;
  if (stat(at.c_str(), &info) != 0) return failed(target.path, errno, error);
  if (S_ISDIR(info.st_mode)) return failed(target.path, EISDIR, error);
  target.kind = OutputKind::DIRECT;
  target.descriptor = own_descriptor(folder_of(at), name_of(at));
  target.open_path = at;
  target.dev = info.st_dev;
  target.ino = info.st_ino;
  return true;
}

// ".NAME.lumivex-" with NAME cut, if need be, so that the letters fit in
// name_max bytes; never inside a UTF-8 sequence.
std::string temp_prefix(const std::string& name, long name_max) {
  std::size_t keep = name.size();
  const std::size_t fixed = 1 + (sizeof TEMP_MARK - 1) + TEMP_LETTER_COUNT;
  const std::size_t room = name_max > static_cast<long>(fixed) ? static_cast<std::size_t>(name_max) - fixed : 0;
  if (keep > room) {
    keep = room;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  return "." + name.substr(0, keep) + TEMP_MARK;
}

std::string temp_letters(unsigned attempt) {
  unsigned char bytes[TEMP_LETTER_COUNT];
  if (getentropy(bytes, sizeof bytes) != 0) {
    unsigned value = static_cast<unsigned>(getpid()) * 2654435761u + attempt * 40503u + static_cast<unsigned>(clock());
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(value >>= 3);
  }
  std::string letters;
  for (unsigned char byte : bytes) letters += TEMP_LETTERS[byte % (sizeof TEMP_LETTERS - 1)];
  return letters;
}

// Makes the temporary file in the target's folder and registers it for
// removal on a signal; its descriptor, or -1 with a reason.
int make_temporary(OutputFile& file, int flags, mode_t mode, std::string& error) {
  long name_max = fpathconf(file.dir_fd, _PC_NAME_MAX);
  if (name_max <= 0 || name_max > NAME_MAX) name_max = NAME_MAX;
  const std::string prefix = temp_prefix(file.target.name, name_max);
  file.notes =
      stale_notes(remove_stale_temporaries(file.dir_fd, prefix, TEMP_LETTER_COUNT, TEMP_LETTERS), file.target.folder);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = prefix + temp_letters(attempt);
    SignalsHeld held;
    hold_signals(held);
    const int fd = openat(file.dir_fd, name.c_str(), flags | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    const int cause = errno;
    if (fd >= 0) {
      file.temp_name = name;
      file.cleanup_slot = cleanup_add(file.dir_fd, name.c_str());
    }
    release_signals(held);
    if (fd >= 0) return fd;
    if (cause != EEXIST) {
      failed(file.target.path, cause, error);
      return -1;
    }
  }
  failed(file.target.path, EEXIST, error);
  return -1;
}

// The new file takes the old one's owner and group where the recorder may
// give them, and its permission bits (set-user and set-group only with the
// owner kept).
void keep_owner_and_mode(int fd, const OutputTarget& target) {
  bool owner_kept = target.uid == geteuid() && target.gid == getegid();
  if (!owner_kept) owner_kept = fchown(fd, target.uid, target.gid) == 0;
  if (!owner_kept && fchown(fd, static_cast<uid_t>(-1), target.gid) != 0) {
    // the group stays the recorder's
  }
  if (fchmod(fd, target.mode & (owner_kept ? 07777 : 01777)) != 0) {
    // the temporary file is the recorder's own: this does not fail
  }
}

void remove_temporary(OutputFile& file) {
  if (file.temp_name.empty()) return;
  SignalsHeld held;
  hold_signals(held);
  unlinkat(file.dir_fd, file.temp_name.c_str(), 0);
  cleanup_drop(file.cleanup_slot);
  release_signals(held);
  file.cleanup_slot = -1;
  file.temp_name.clear();
}

void close_descriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Copies the complete temporary file into the hard-linked file; 0, or the
// cause of the failure. Reserving the space first keeps the old content
// whole when the disk cannot take the new.
int copy_into_file(int from, int to) {
  struct stat info;
  if (fstat(from, &info) != 0) return errno;
  const off_t size = info.st_size;
#ifdef __linux__
  if (size > 0 && fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    return errno;
  }
#endif
  std::vector<char> buffer(1 << 16);
  for (off_t offset = 0; offset < size;) {
    const ssize_t got = pread(from, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), offset + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return put < 0 ? errno : EIO;
      done += put;
    }
    offset += got;
  }
  return ftruncate(to, size) == 0 ? 0 : errno;
}

// 0, or the cause when the file's content cannot be made to reach the disk.
// A file system that keeps nothing to flush (EINVAL) has nothing to lose.
int flush_to_disk(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL ? 0 : errno;
  }
  return 0;
}

// The folder's new entry on the disk too. The file is complete and in place
// by now: a folder that cannot be opened for this keeps the rename wherever
// the file system keeps it.
void flush_folder(int dir_fd) {
  const int folder = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  flush_to_disk(folder);
  close(folder);
}

}  // namespace

bool resolve_output(const std::string& path, OutputTarget& target, std::string& error) {
  target = OutputTarget{};
  target.path = path;
  std::string at = path;
  struct stat info;
  for (int links = 0;; ++links) {
    if (lstat(at.c_str(), &info) != 0) {
      if (errno != ENOENT) return failed(path, errno, error);
      return resolve_new(at, target, error);
    }
    if (!S_ISLNK(info.st_mode)) break;
    if (on_procfs(folder_of(at))) return resolve_descriptor(at, target, error);
    if (links == MAX_LINKS) return failed(path, ELOOP, error);
    std::string text;
    if (!read_link(at, text)) return failed(path, errno, error);
    at = !text.empty() && text[0] == '/' ? text : folder_of(at) + text;
  }
  if (S_ISDIR(info.st_mode)) {
    error = describe(path, "it is a directory");
    return false;
  }
  target.dev = info.st_dev;
  target.ino = info.st_ino;
  if (!S_ISREG(info.st_mode)) {
    target.kind = OutputKind::DIRECT;
    target.open_path = at;
    return true;
  }
  if (access(at.c_str(), W_OK) != 0) return failed(path, errno, error);
  target.kind = info.st_nlink > 1 ? OutputKind::REWRITE : OutputKind::REPLACE;
  target.folder = folder_of(at);
  target.name = name_of(at);
  target.mode = info.st_mode;
  target.uid = info.st_uid;
  target.gid = info.st_gid;
  return true;
}

void standard_output_target(OutputTarget& target) {
  target = OutputTarget{};
  target.path = "-";
  target.kind = OutputKind::DIRECT;
  target.descriptor = STDOUT_FILENO;
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) == 0) {
    target.dev = info.st_dev;
    target.ino = info.st_ino;
  }
}

bool is_open_on(const OutputTarget& target, int fd) {
  struct stat info;
  return target.kind != OutputKind::CREATE && target.ino != 0 && fstat(fd, &info) == 0 && info.st_dev == target.dev &&
         info.st_ino == target.ino;
}

bool same_file(const OutputTarget& a, const OutputTarget& b) {
  if (a.ino == 0 || b.ino == 0 || a.dev != b.dev || a.ino != b.ino) return false;
  const bool a_new = a.kind == OutputKind::CREATE;
  const bool b_new = b.kind == OutputKind::CREATE;
  return a_new == b_new && (!a_new || a.name == b.name);
}

bool open_output(OutputFile& file, std::string& error) {
  const OutputTarget& target = file.target;
  int fd = -1;
  if (target.kind == OutputKind::DIRECT) {
    fd = target.descriptor >= 0 ? fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3)
                                : open(target.open_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(target.path, errno, error);
  } else {
    file.dir_fd = open(folder_arg(target.folder), FOLDER_FLAGS);
    if (file.dir_fd < 0) return failed(target.path, errno, error);
    if (target.kind == OutputKind::REWRITE) {
      file.file_fd = openat(file.dir_fd, target.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (file.file_fd < 0) {
        failed(target.path, errno, error);
        discard_output(file);
        return false;
      }
    }
    // A new file gets the usual mode under the umask; a replacement is private
    // until it has the old file's mode; a copy source stays private.
    const bool rewrite = target.kind == OutputKind::REWRITE;
    fd = make_temporary(file, rewrite || file.readable ? O_RDWR : O_WRONLY,
                        target.kind == OutputKind::CREATE ? 0666 : 0600, error);
    if (fd < 0) {
      discard_output(file);
      return false;
    }
    if (target.kind == OutputKind::REPLACE) keep_owner_and_mode(fd, target);
  }
  if (!fd_stream_open(file.out, fd)) {
    failed(target.path, file.out.error, error);
    discard_output(file);
    return false;
  }
  return true;
}

bool commit_output(OutputFile& file, std::string& error) {
  fd_stream_close(file.out);
  int cause = file.out.error;
  const auto still_current = [&file] {
    return file.still_current == nullptr || file.still_current(file.still_current_context);
  };
  if (file.target.kind == OutputKind::REWRITE && cause == 0) {
    SignalsHeld held;
    hold_signals(held);
    cause = still_current() ? copy_into_file(file.out.fd, file.file_fd) : ECANCELED;
    if (cause == 0) cause = flush_to_disk(file.file_fd);
    if (cause == 0 && close(file.file_fd) != 0) cause = errno;
    file.file_fd = -1;
    release_signals(held);
  }
  const bool renamed = file.target.kind == OutputKind::CREATE || file.target.kind == OutputKind::REPLACE;
  // The content is on the disk before its name is, so that a crash leaves
  // the old file or the new one, never an empty one. The temporary file
  // stays open until it has its name: a later run never takes it for a
  // killed run's.
  if (cause == 0 && renamed) cause = flush_to_disk(file.out.fd);
  if (cause == 0 && renamed) {
    SignalsHeld held;
    hold_signals(held);
    if (!still_current()) {
      cause = ECANCELED;
    } else if (renameat(file.dir_fd, file.temp_name.c_str(), file.dir_fd, file.target.name.c_str()) == 0) {
      cleanup_drop(file.cleanup_slot);
      file.cleanup_slot = -1;
      file.temp_name.clear();
    } else {
      cause = errno;
    }
    release_signals(held);
    if (cause == 0) flush_folder(file.dir_fd);
  }
  if (close(file.out.fd) != 0 && cause == 0) cause = errno;
  file.out.fd = -1;
  file.out.error = cause;
  if (cause != 0) error = write_error(file);
  discard_output(file);
  return cause == 0;
}

void discard_output(OutputFile& file) {
  if (file.out.stream != nullptr) fd_stream_close(file.out);
  close_descriptor(file.out.fd);
  remove_temporary(file);
  close_descriptor(file.file_fd);
  close_descriptor(file.dir_fd);
}

std::string write_error(const OutputFile& file) {
  return describe(file.target.path, std::strerror(file.out.error != 0 ? file.out.error : EIO));
}

}  // namespace recorder
