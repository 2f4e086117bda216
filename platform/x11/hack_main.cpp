// lumivex-hack, the screen saver hack without a toolkit (installed as the
// hack XScreenSaver runs): the animation in the window --window-id names,
// or with --root in the one XSCREENSAVER_WINDOW names (the root window when
// it is unset), as XScreenSaver's own hacks take them. The desktop program,
// lumivex, opens a window of its own.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "anim/main_flow.hpp"
#include "platform/host/host.hpp"
#include "platform/host/port_options.hpp"
#include "platform/x11/hack.hpp"
#include "platform/x11/server.hpp"

namespace {

// No window of its own: --window and --fullscreen are not taken.
constexpr port_options::Takes TAKES = port_options::DELAY | port_options::FPS | port_options::HACK;

}  // namespace

int main(int argc, char* argv[]) {
  port_options::Options options;
  const int ended = port_options::read_command_line("lumivex", argc, argv, options, TAKES);
  if (ended >= 0) return ended;
  if (!options.root && !options.has_window_id) {
    std::fprintf(stderr,
                 "lumivex: this is the screen saver hack, which draws into --root or --window-id's window; "
                 "lumivex itself opens one\n");
    return 2;
  }
  if (options.has_seed) host_backend::fix_seed(options.seed);
  if (options.has_display) setenv("DISPLAY", options.display.c_str(), 1);
  hack::Settings settings;
  settings.fps = options.fps;
  settings.delay_us = options.delay_us;
  if (!x11::find_hack_window(options.has_window_id, options.window_id, settings.window)) return 2;
  hack::configure(settings);
  const int status = anim::main_flow();
  std::fflush(stdout);
  return status;
}
