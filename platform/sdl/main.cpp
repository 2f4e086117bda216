// The desktop program's entry point: the animation on the SDL2 backend.
// SDL.h is included so that SDL can supply the entry point where the
// platform needs one of its own (SDL2main on Windows); arguments are unused.
#include <SDL.h>

#include <cstdio>

#include "anim/main_flow.hpp"
#include "platform/sdl/sdl_backend.hpp"

int main(int, char*[]) {
  const int status = anim::main_flow();
  sdl_backend::shut_down();
  std::fflush(stdout);
  return status;
}
