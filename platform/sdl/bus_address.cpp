#include "platform/sdl/bus_address.hpp"

namespace sdl {

namespace {

// The transports after which libdbus starts a process to find the bus.
bool starts_process(const std::string& entry) {
  const std::string transport = entry.substr(0, entry.find(':'));
  return transport == "autolaunch" || transport == "unixexec";
}

}  // namespace

std::string bus_address_without_launch(const char* given) {
  // Entries go in order, separated by ';', each TRANSPORT:KEY=VALUE,...
  std::string kept;
  const std::string address = given == nullptr ? "" : given;
  for (std::string::size_type start = 0; start < address.size();) {
    std::string::size_type end = address.find(';', start);
    if (end == std::string::npos) end = address.size();
    const std::string entry = address.substr(start, end - start);
    if (!entry.empty() && !starts_process(entry)) kept += (kept.empty() ? "" : ";") + entry;
    start = end + 1;
  }
  return kept.empty() ? "disabled:" : kept;
}

}  // namespace sdl
