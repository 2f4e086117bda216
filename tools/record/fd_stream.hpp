// A stdio stream over an open file descriptor that keeps the cause of its
// first failed write, so a failure found when the stream is flushed or closed
// can be reported as what it was ("No space left on device").
#pragma once
#include <cstdio>

namespace recorder {

struct FdStream {
  int fd = -1;
  int error = 0;  // errno of the first failed write; 0 while all went well
  std::FILE* stream = nullptr;
};

// Makes the stream on fd. The record must stay where it is while the stream
// is open: the stream refers to it. False when stdio cannot make the stream.
bool fd_stream_open(FdStream& out, int fd);

// Writes what is buffered; false (with error set) when any write has failed.
bool fd_stream_flush(FdStream& out);

// Flushes and releases the stream; the descriptor stays open. False (with
// error set) when any write has failed.
bool fd_stream_close(FdStream& out);

}  // namespace recorder
