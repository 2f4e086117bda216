// What of XScreenSaver runs for this user: its settings window, which keeps
// a copy of ~/.xscreensaver and writes it back over the file on its next
// change, and its daemon, which reads the file again each time it blanks
// the screen (XScreenSaver 6 logs "checking init file" then), so a changed
// list needs no restart.
#pragma once
#include <string>
#include <vector>

namespace xss {

struct SettingsWindow {
  long pid = 0;
  std::string program;  // xscreensaver-settings or xscreensaver-demo
  std::string display;  // its DISPLAY, empty when unknown
};

// This user's running settings windows whose ~/.xscreensaver is
// `settings_file` (by their HOME; a window whose HOME cannot be read counts).
std::vector<SettingsWindow> settings_windows(const std::string& settings_file);

// What `xscreensaver-command -version` answers on `display` within a few
// seconds ("XScreenSaver 6.06"), or empty when no daemon answers there.
std::string running_daemon(const std::string& display);

}  // namespace xss
