/*
 * Passes what stdio flushes to fd_write_all through a cookie callback, so the errno of the first
 * failed write stays in the FdStream's error field. Flush and close weigh that field together with
 * stdio's own failure flag, and fall back to EIO when only the flag is set.
 */
#include "tools/record/fd_stream.hpp"

#include <unistd.h>

#include <cerrno>

namespace recorder {

std::size_t fd_write_all(int fd, const void* data, std::size_t size, int& error) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  // One write may take only part of the data, so the loop resumes at done. EINTR matches no branch
  // below and is retried.
  while (error == 0 && done < size) {
    const ssize_t written = write(fd, bytes + done, size - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno != EINTR) {
      error = errno;
    } else if (written == 0) {
      // Without this, a write that makes no progress would loop forever.
      error = EIO;
    }
  }
  return done;
}

namespace {

ssize_t write_all(void* cookie, const char* data, std::size_t size) {
  FdStream& out = *static_cast<FdStream*>(cookie);
  return static_cast<ssize_t>(fd_write_all(out.fd, data, size, out.error));  // short: stdio marks the stream failed
}

}  // namespace

bool fd_stream_open(FdStream& out, int fd) {
  out.fd = fd;
  out.error = 0;
  cookie_io_functions_t functions{};
  functions.write = write_all;
  out.stream = fopencookie(&out, "w", functions);
  if (out.stream == nullptr) out.error = errno;
  return out.stream != nullptr;
}

bool fd_stream_flush(FdStream& out) {
  if (out.stream == nullptr) return out.error == 0;
  const bool flushed = std::fflush(out.stream) == 0 && std::ferror(out.stream) == 0;
  if (!flushed && out.error == 0) out.error = EIO;
  return flushed && out.error == 0;
}

bool fd_stream_close(FdStream& out) {
  if (out.stream == nullptr) return out.error == 0;
  // Read before fclose, after which the stream may not be touched.
  const bool written = std::ferror(out.stream) == 0;
  const bool closed = std::fclose(out.stream) == 0;
  out.stream = nullptr;
  if (!(written && closed) && out.error == 0) out.error = EIO;
  return out.error == 0;
}

}  // namespace recorder
