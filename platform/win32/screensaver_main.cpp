// Lumivex.scr: the screensaver on the Windows port. Windows runs it as
//   /s          full screen over all monitors, until a key, a mouse button
//               or the mouse moving;
//   /p HWND     inside the window HWND (the preview in the settings),
//               until that window goes;
//   /c [HWND]   the settings, also with no argument: a dialog with the
//               frame rate and "Show frame rate", owned by HWND when given,
//               saved for the user (saved_settings.hpp), which /s and /p
//               run with;
//   --version   its version, on standard output.
// Letters in either case, '-' for '/', the number after ':' or a space.
// Nothing else is printed; a bad argument, or a preview handle that is not a
// window, gives one line on standard error (in a message box where there is
// none, as when Explorer starts it) and status 2.
#include <cstdint>
#include <string>

#include "anim/main_flow.hpp"
#include "platform/host/host.hpp"
#include "platform/host/port_options.hpp"
#include "platform/win32/running.hpp"
#include "platform/win32/saved_settings.hpp"
#include "platform/win32/settings_dialog.hpp"
#include "platform/win32/win32_host.hpp"

namespace {

enum class Mode { SETTINGS, SCREENSAVER, PREVIEW, VERSION, BAD };

struct Command {
  Mode mode;
  HWND window;
};

const wchar_t ERROR_TITLE[] = L"Lumivex Screensaver";
const char BAD_ARGUMENTS[] = "Lumivex.scr: unknown arguments; expected /s, /p HWND or /c\n";

// A window handle as Windows passes it: decimal digits.
bool parse_handle(const char* text, HWND& window) {
  std::uint32_t value = 0;
  if (!port_options::parse_whole(text, 0xFFFFFFFFu, false, value)) return false;
  window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
  return true;
}

Command parse_command(int argc, char* argv[]) {
  if (argc < 2) return Command{Mode::SETTINGS, nullptr};
  const char* arg = argv[1];
  if (std::string(arg) == "--version") return Command{argc == 2 ? Mode::VERSION : Mode::BAD, nullptr};
  if ((arg[0] != '/' && arg[0] != '-') || arg[1] == '\0' || (arg[2] != '\0' && arg[2] != ':')) {
    return Command{Mode::BAD, nullptr};
  }
  const char* number = arg[2] == ':' ? arg + 3 : (argc > 2 ? argv[2] : nullptr);
  const int used = arg[2] == ':' || argc < 3 ? 2 : 3;
  Command command = {Mode::BAD, nullptr};
  if (argc > used || (number != nullptr && !parse_handle(number, command.window))) return command;
  switch (arg[1] | 0x20) {  // lower case
    case 's': command.mode = Mode::SCREENSAVER; break;
    case 'p': command.mode = number != nullptr ? Mode::PREVIEW : Mode::BAD; break;
    case 'c': command.mode = Mode::SETTINGS; break;
    default: break;
  }
  return command;
}

}  // namespace

int main(int argc, char* argv[]) {
  const Command command = parse_command(argc, argv);
  if (command.mode == Mode::BAD) {
    win32::show_error(BAD_ARGUMENTS, ERROR_TITLE);
    return 2;
  }
  if (command.mode == Mode::VERSION) {
    const char line[] = "Lumivex.scr " LUMIVEX_VERSION "\n";
    return host::write_output(line, static_cast<std::int32_t>(sizeof line - 1)) ? 0 : 2;
  }
  if (command.mode == Mode::PREVIEW && !IsWindow(command.window)) {
    const std::string line = "Lumivex.scr: " + std::to_string(reinterpret_cast<std::uintptr_t>(command.window)) +
                             " is not a window to preview in\n";
    win32::show_error(line.c_str(), ERROR_TITLE);
    return 2;
  }
  win32::announce_running(command.mode == Mode::SETTINGS  ? win32::Running::SETTINGS
                          : command.mode == Mode::PREVIEW ? win32::Running::PREVIEW
                                                          : win32::Running::SCREENSAVER);
  if (command.mode == Mode::SETTINGS) {
    const HWND owner = command.window != nullptr && IsWindow(command.window) ? command.window : nullptr;
    return win32::run_settings_dialog(owner);
  }
  win32::Settings settings;
  settings.surface = command.mode == Mode::PREVIEW ? win32::Surface::PREVIEW : win32::Surface::SCREENSAVER;
  settings.parent = command.window;
  settings.output = false;
  const win32::SavedSettings saved = win32::load_saved_settings();
  settings.delay_us = saved.delay_us;
  settings.fps = saved.fps;
  win32::configure(settings);
  host::end_process(anim::main_flow());
}
