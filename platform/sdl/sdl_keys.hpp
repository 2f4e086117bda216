// How the desktop port names SDL's key presses for the console key table.
#pragma once
#include <SDL_keyboard.h>

#include <cstdint>

#include "platform/host/console_keys.hpp"

namespace sdl {

// An SDL key press in the console key table's terms. Pure: no SDL state is
// read.
keys::KeyPress key_press_of(SDL_Keycode key, std::uint16_t modifiers);

}  // namespace sdl
