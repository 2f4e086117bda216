/*
 * Finds the user's bus socket and filters a D-Bus address list down to entries that connect
 * without starting a process. Kept entries win over the socket, and "disabled:" stands in when
 * there is neither, so the resulting address is never empty.
 */
#include "platform/sdl/bus_address.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace sdl {

namespace {

// The transports after which libdbus starts a process to find the bus.
bool starts_process(const std::string& entry) {
  // Without a ':' find gives npos and the whole entry is compared, so a bare "autolaunch" matches
  // too.
  const std::string transport = entry.substr(0, entry.find(':'));
  return transport == "autolaunch" || transport == "unixexec";
}

// A D-Bus address value: bytes outside its plain set as %XX.
std::string escaped_value(const std::string& value) {
  static const char HEX[] = "0123456789abcdef";
  std::string out;
  for (const char ch : value) {
    // Unsigned, so that c >> 4 stays within 0..15 for bytes above 127.
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                       c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      // A ',' (0x2c) becomes "%2c"; left plain, ',' or ';' in a path would end the value early.
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string user_bus_socket() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return "";
  const std::string path = std::string(runtime) + "/bus";
  // stat follows symbolic links, so type and owner are those of the target.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return "";
  return path;
}

std::string bus_address_without_launch(const char* given, const char* user_bus) {
  // Entries go in order, separated by ';', each TRANSPORT:KEY=VALUE,...
  std::string kept;
  const std::string address = given == nullptr ? "" : given;
  for (std::string::size_type start = 0; start < address.size();) {
    std::string::size_type end = address.find(';', start);
    if (end == std::string::npos) end = address.size();
    const std::string entry = address.substr(start, end - start);
    // "autolaunch:;unix:path=/a;;unixexec:path=/b" leaves "unix:path=/a".
    if (!entry.empty() && !starts_process(entry)) kept += (kept.empty() ? "" : ";") + entry;
    start = end + 1;
  }
  if (!kept.empty()) return kept;
  if (user_bus != nullptr && user_bus[0] != '\0') return "unix:path=" + escaped_value(user_bus);
  return "disabled:";
}

}  // namespace sdl
