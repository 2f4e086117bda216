// The desktop port's window, and what is set up before SDL's video starts.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace sdl {

// Before SDL's video starts: the video drivers it may try (real displays
// only, unless SDL_VIDEODRIVER names one); false when there is none.
bool choose_video_drivers();

// Before SDL's video starts: keeps a new window on the X screen DISPLAY names.
void keep_to_default_screen();

// The program's own window: borderless over the whole desktop, or with
// windowed an ordinary resizable window at the largest whole factor that
// fits the desktop's usable area. Null when SDL cannot make it.
SDL_Window* create_window(bool windowed);

// The X window id, as a hack draws into it, its structure events watched.
// Null when SDL cannot take it.
SDL_Window* create_borrowed_window(std::uint32_t id);

// Whether the window's display refreshes at 60 Hz.
bool display_runs_at_60_hz(SDL_Window* window);

}  // namespace sdl
