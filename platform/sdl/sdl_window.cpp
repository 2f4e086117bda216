// The desktop port's window: the video drivers SDL may use, the program's
// own window (full screen over the desktop, or an ordinary resizable one),
// or the X window a screen saver hack is handed. Depends on SDL2 and, for
// what it looks at before SDL starts, x11_session.hpp.
#include "platform/sdl/sdl_window.hpp"

#include <cstddef>
#include <cstdint>

#include "platform/sdl/x11_session.hpp"
#include "platform/vga/geometry.hpp"

namespace sdl {

namespace {

const char WINDOW_TITLE[] = "Lumivex";

}  // namespace

// Unless the user names a video driver, only real displays are tried: SDL
// would otherwise fall back to its offscreen driver and run with no screen.
// Wayland is tried only when a compositor is announced, as probing for one
// without it makes the Wayland library print an error.
bool choose_video_drivers() {
  if (SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr) return true;
  const char* const VIRTUAL[] = {"offscreen", "dummy", "evdev"};
  char list[256] = "";
  std::size_t used = 0;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    bool skip = name == nullptr;
    for (const char* virtual_driver : VIRTUAL) skip = skip || SDL_strcmp(name, virtual_driver) == 0;
    if (!skip && SDL_strcmp(name, "wayland") == 0 && SDL_getenv("WAYLAND_DISPLAY") == nullptr) skip = true;
    const std::size_t length = skip ? 0 : SDL_strlen(name);
    if (skip || used + length + 2 > sizeof list) continue;
    if (used > 0) list[used++] = ',';
    SDL_memcpy(list + used, name, length + 1);
    used += length;
  }
  if (used == 0) return false;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, list);
  return true;
}

// SDL 2.26 lists the displays of every screen of an X server from screen 0
// on, all at (0, 0), and puts a new window on the first display under its
// position: on screen 0 even when DISPLAY names another (:N.1). Without
// XRandR it lists the screen DISPLAY names alone, and the window opens there.
void keep_to_default_screen() {
  x11::Server server;
  if (SDL_GetHint(SDL_HINT_VIDEO_X11_XRANDR) == nullptr && x11::look_at_server(server) && server.screens > 1 &&
      server.default_screen != 0) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
  }
}

SDL_Window* create_window(bool windowed) {
  if (windowed) {
    // 640 x 480 at the largest whole factor that fits the desktop's usable area.
    SDL_Rect usable{0, 0, vga::WIDTH, vga::HEIGHT};
    SDL_GetDisplayUsableBounds(0, &usable);
    int factor = SDL_min(usable.w / vga::WIDTH, usable.h / vga::HEIGHT);
    if (factor < 1) factor = 1;
    return SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, vga::WIDTH * factor,
                            vga::HEIGHT * factor, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  }
  // The window starts out covering the desktop, so that it does so even where
  // no window manager carries out the full-screen request (a bare X server).
  SDL_Rect desktop;
  if (SDL_GetDisplayBounds(0, &desktop) != 0) {
    desktop = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, vga::WIDTH, vga::HEIGHT};
  }
  return SDL_CreateWindow(WINDOW_TITLE, desktop.x, desktop.y, desktop.w, desktop.h,
                          SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
}

SDL_Window* create_borrowed_window(std::uint32_t id) {
  SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));
  if (window != nullptr && !x11::watch_borrowed(window)) {
    SDL_DestroyWindow(window);
    return nullptr;
  }
  return window;
}

bool display_runs_at_60_hz(SDL_Window* window) {
  SDL_DisplayMode mode;
  const int index = SDL_GetWindowDisplayIndex(window);
  if (index < 0 || SDL_GetDesktopDisplayMode(index, &mode) != 0) return false;
  return mode.refresh_rate >= 59 && mode.refresh_rate <= 61;
}

}  // namespace sdl
