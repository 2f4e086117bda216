// The keystrokes typed and not yet read, as console codes
// in a small fixed ring, like the console's type-ahead buffer. A keystroke
// that does not fit in whole is dropped. Plain C++, no dependencies.
#pragma once
#include <cstdint>

namespace keys {

constexpr int KEY_QUEUE_SIZE = 32;

struct KeyQueue {
  std::uint8_t codes[KEY_QUEUE_SIZE];
  int head;   // next code to read
  int count;  // codes waiting
};

// Adds the codes of one keystroke, all or none; false when full.
inline bool key_queue_push(KeyQueue& queue, const std::uint8_t* codes, int count) {
  if (count <= 0 || queue.count + count > KEY_QUEUE_SIZE) return false;
  for (int i = 0; i < count; ++i) queue.codes[(queue.head + queue.count + i) % KEY_QUEUE_SIZE] = codes[i];
  queue.count += count;
  return true;
}

// Removes and returns the oldest code; call only when count > 0.
inline std::uint8_t key_queue_pop(KeyQueue& queue) {
  const std::uint8_t code = queue.codes[queue.head];
  queue.head = (queue.head + 1) % KEY_QUEUE_SIZE;
  --queue.count;
  return code;
}

}  // namespace keys
