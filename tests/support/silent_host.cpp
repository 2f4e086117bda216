// The host functions but present, for a test that runs the animation
// through host_backend and plays present itself: a display that always
// opens, frames that never wait, no keys but those the test types, a clock
// at 0, output dropped.
#include <cstdlib>

#include "platform/host/host.hpp"

namespace host {

bool open_display() { return true; }
void close_display() {}
void wait_frame() {}
void poll_keys() {}
bool wait_keys() { return true; }
std::int32_t clock_seconds() { return 0; }
bool write_output(const char*, std::int32_t) { return true; }
void end_process(std::int32_t) { std::abort(); }

}  // namespace host
