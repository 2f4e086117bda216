#include "tools/record/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace recorder {

namespace {

std::string describe(const std::string& path, const char* what) { return "cannot write '" + path + "': " + what; }

// The mode a newly created file gets under the current umask.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool open_output(OutputFile& file, const std::string& path, std::string& error) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = describe(path, "it is a directory");
    return false;
  }
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = describe(path, std::strerror(errno));
    return false;
  }
  fchmod(fd, new_file_mode());  // mkstemp makes it private; give it the usual mode
  file.path = path;
  file.temp_path = name.data();
  file.stream = fdopen(fd, "wb");
  if (file.stream == nullptr) {
    error = describe(path, std::strerror(errno));
    close(fd);
    unlink(file.temp_path.c_str());
    return false;
  }
  return true;
}

bool commit_output(OutputFile& file, std::string& error) {
  const bool written = std::ferror(file.stream) == 0;
  const bool closed = std::fclose(file.stream) == 0;
  file.stream = nullptr;
  bool ok = written && closed;
  if (!ok) error = describe(file.path, "the write failed");
  if (ok && std::rename(file.temp_path.c_str(), file.path.c_str()) != 0) {
    error = describe(file.path, std::strerror(errno));
    ok = false;
  }
  if (!ok) unlink(file.temp_path.c_str());
  file.temp_path.clear();
  return ok;
}

void discard_output(OutputFile& file) {
  if (file.stream != nullptr) std::fclose(file.stream);
  file.stream = nullptr;
  if (!file.temp_path.empty()) unlink(file.temp_path.c_str());
  file.temp_path.clear();
}

}  // namespace recorder
