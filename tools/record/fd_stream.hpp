// A stdio stream over an open file descriptor that keeps the cause of its
// first failed write, so a failure found when the stream is flushed or closed
// can be reported as what it was ("No space left on device").
#pragma once
#include <cstddef>
#include <cstdio>

namespace recorder {

struct FdStream {
  int fd = -1;
  int error = 0;  // errno of the first failed write; 0 while all went well
  std::FILE* stream = nullptr;
};

// Writes all of data to fd, unless an earlier write failed (error is not 0):
// after the first failure nothing more is written, so a file is not left with
// a gap followed by later data. Returns how much was written; error gets the
// cause of a failure.
std::size_t fd_write_all(int fd, const void* data, std::size_t size, int& error);

// Makes the stream on fd. The record must stay where it is while the stream
// is open: the stream refers to it. False when stdio cannot make the stream.
bool fd_stream_open(FdStream& out, int fd);

// Writes what is buffered; false (with error set) when any write has failed.
bool fd_stream_flush(FdStream& out);

// Flushes and releases the stream; the descriptor stays open. False (with
// error set) when any write has failed.
bool fd_stream_close(FdStream& out);

}  // namespace recorder
