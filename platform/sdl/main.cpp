// The desktop program lumivex: the animation on the SDL2 port, also a
// screen saver hack on X11 (--root, --window-id, --display). SDL.h is included so that
// SDL can supply the entry point where the platform needs one of its own
// (SDL2main on Windows).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "anim/main_flow.hpp"
#include "platform/host/host.hpp"
#include "platform/host/port_options.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "platform/sdl/x11_session.hpp"

namespace {

// The window a hack draws into: --window-id's; with --root, the one
// XSCREENSAVER_WINDOW names, or the root window when it is unset. False,
// with the reason said, when it is no window of the server or one too large
// to draw into.
bool find_borrowed_window(const port_options::Options& options, std::uint32_t& window) {
  window = options.has_window_id ? options.window_id : 0;
  const char* named = options.has_window_id ? nullptr : std::getenv("XSCREENSAVER_WINDOW");
  if (named != nullptr && *named != '\0' && !port_options::parse_window_id(named, window)) {
    std::fprintf(stderr, "lumivex: XSCREENSAVER_WINDOW is not a window id: '%s'\n", named);
    return false;
  }
  // Without a server, the run says there is no display, as it does anywhere.
  x11::Size size;
  const x11::Lookup found = x11::find_window(window, size);
  if (found == x11::Lookup::NO_WINDOW) {
    std::fprintf(stderr, "lumivex: there is no window 0x%lx on the display\n", static_cast<unsigned long>(window));
    return false;
  }
  return found != x11::Lookup::FOUND || x11::drawable_whole(window, size);
}

}  // namespace

int main(int argc, char* argv[]) {
  const port_options::Takes takes =
      x11::can_borrow_windows() ? port_options::DESKTOP | port_options::HACK : port_options::DESKTOP;
  port_options::Options options;
  std::string error;
  if (!port_options::parse(argc, argv, options, error, takes)) {
    std::fprintf(stderr, "lumivex: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (options.help || options.version) {
    const std::string text = port_options::help_or_version("lumivex", options, takes);
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    if (!written) std::fprintf(stderr, "lumivex: cannot write standard output\n");
    return written ? 0 : 2;
  }
  if (options.has_seed) host_backend::fix_seed(options.seed);
  // Xlib and SDL both open the display that DISPLAY names.
  if (options.has_display) SDL_setenv("DISPLAY", options.display.c_str(), 1);
  sdl::Settings settings;
  settings.window = options.window;
  settings.fps = options.fps;
  settings.delay_us = options.delay_us;
  if (options.root || options.has_window_id) {
    if (!find_borrowed_window(options, settings.borrowed_window)) return 2;
    settings.borrowed = true;
  }
  sdl::configure(settings);
  const int status = anim::main_flow();
  std::fflush(stdout);
  return status;
}
