// lumivex.exe: the desktop program on the Windows port. Full screen on the
// monitor it starts on, or an ordinary window with --window; --seed replays
// the run that lumivex-record records for that seed, --delay sets the pace
// and --fps shows the frame rate (by default as the screensaver's settings
// dialog saved them). Its messages go to
// standard output and error, or to the console it was started from.
#include <string>

#include "anim/main_flow.hpp"
#include "platform/host/host.hpp"
#include "platform/host/port_options.hpp"
#include "platform/win32/running.hpp"
#include "platform/win32/saved_settings.hpp"
#include "platform/win32/win32_host.hpp"

int main(int argc, char* argv[]) {
  port_options::Options options;
  std::string error;
  if (!port_options::parse(argc, argv, options, error, port_options::DESKTOP)) {
    const std::string line = "lumivex: " + error + " (see --help)\n";
    win32::show_error(line.c_str(), L"Lumivex");
    return 2;
  }
  if (options.help || options.version) {
    const std::string text = port_options::help_or_version("lumivex", options, port_options::DESKTOP);
    return host::write_output(text.data(), static_cast<std::int32_t>(text.size())) ? 0 : 2;
  }
  if (options.has_seed) host_backend::fix_seed(options.seed);
  win32::announce_running(win32::Running::PROGRAM);
  win32::Settings settings;
  settings.surface = options.window ? win32::Surface::WINDOW : win32::Surface::FULL_SCREEN;
  // The screensaver's saved settings, unless the command line says otherwise.
  const win32::SavedSettings saved = win32::load_saved_settings();
  settings.delay_us = options.has_delay ? options.delay_us : saved.delay_us;
  settings.fps = options.has_fps ? options.fps : saved.fps;
  win32::configure(settings);
  host::end_process(anim::main_flow());
}
