// The host functions any port on the C library can take as they are: the
// clock from std::time and standard output through stdout. A port links
// lumivex_c_library_host for them instead of writing its own.
#include <cstddef>
#include <cstdio>
#include <ctime>

#include "platform/host/host.hpp"

namespace host {

std::int32_t clock_seconds() { return static_cast<std::int32_t>(std::time(nullptr)); }

bool write_output(const char* bytes, std::int32_t length) {
  return std::fwrite(bytes, 1, static_cast<std::size_t>(length), stdout) == static_cast<std::size_t>(length);
}

}  // namespace host
