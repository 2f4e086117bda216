// Desktop backend: which SDL key presses are console keystrokes, and the
// codes the console would give for them. A key that produces a character
// gives that character; an extended key (cursor keys, function keys, Insert,
// Delete, Home, End, Page Up/Down, Alt with a letter or digit) gives 0 and
// then its PC keyboard scan code. Modifier and lock keys alone give nothing.
//
// Pure: no SDL state is read, so a table of cases tests it.
// Depends on SDL2's key and modifier definitions only.
#pragma once
#include <SDL_keyboard.h>

#include <cstdint>

namespace sdl_backend {

struct ConsoleKey {
  std::uint8_t count;     // 0: not a keystroke; 1: codes[0]; 2: 0 then codes[1]
  std::uint8_t codes[2];  // codes in the order read_key returns them
};

ConsoleKey console_key(SDL_Keycode key, std::uint16_t modifiers);

}  // namespace sdl_backend
