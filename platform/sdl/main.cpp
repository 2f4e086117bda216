// The desktop program lumivex: the animation on the SDL2 port, also a
// screen saver hack on X11 (--root, --window-id, --display). SDL.h is included so that
// SDL can supply the entry point where the platform needs one of its own
// (SDL2main on Windows).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "anim/main_flow.hpp"
#include "platform/host/host.hpp"
#include "platform/host/port_options.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "platform/sdl/x11_session.hpp"

int main(int argc, char* argv[]) {
  const port_options::Takes takes =
      x11::can_borrow_windows() ? port_options::DESKTOP | port_options::HACK : port_options::DESKTOP;
  port_options::Options options;
  const int ended = port_options::read_command_line("lumivex", argc, argv, options, takes);
  if (ended >= 0) return ended;
  if (options.has_seed) host_backend::fix_seed(options.seed);
  // Xlib and SDL both open the display that DISPLAY names.
  if (options.has_display) SDL_setenv("DISPLAY", options.display.c_str(), 1);
  sdl::Settings settings;
  settings.window = options.window;
  settings.fps = options.fps;
  settings.delay_us = options.delay_us;
  if (options.root || options.has_window_id) {
    if (!x11::find_hack_window(options.has_window_id, options.window_id, settings.borrowed_window)) return 2;
    settings.borrowed = true;
  }
  sdl::configure(settings);
  const int status = anim::main_flow();
  std::fflush(stdout);
  return status;
}
