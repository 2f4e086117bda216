// The desktop program lumivex: the animation on the SDL2 port. SDL.h is
// included so that SDL can supply the entry point where the platform needs
// one of its own (SDL2main on Windows).
#include <SDL.h>

#include <cstdio>
#include <string>

#include "anim/main_flow.hpp"
#include "platform/host/desktop_options.hpp"
#include "platform/host/host.hpp"
#include "platform/sdl/sdl_host.hpp"

int main(int argc, char* argv[]) {
  desktop_options::Options options;
  std::string error;
  if (!desktop_options::parse(argc, argv, options, error)) {
    std::fprintf(stderr, "lumivex: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (options.help || options.version) {
    const std::string text =
        options.help ? desktop_options::usage("lumivex") : std::string("lumivex " LUMIVEX_VERSION "\n");
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    if (!written) std::fprintf(stderr, "lumivex: cannot write standard output\n");
    return written ? 0 : 2;
  }
  if (options.has_seed) host_backend::fix_seed(options.seed);
  sdl::Settings settings;
  settings.window = options.window;
  sdl::configure(settings);
  const int status = anim::main_flow();
  std::fflush(stdout);
  return status;
}
