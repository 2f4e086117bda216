// Desktop backend over SDL2: what its program's entry point calls besides
// the platform contract.
#pragma once

namespace sdl_backend {

// Releases whatever SDL still holds; call once before the process ends.
void shut_down();

}  // namespace sdl_backend
