// Desktop backend: the platform contract over SDL2. The in-memory VGA holds
// the picture; entering the graphics mode opens a borderless full-screen
// window on the desktop, and each frame is shown when the next frame's
// keyboard test comes: the 8-bit pixels go through the 16 palette registers
// into a streaming ARGB8888 texture (SDL2 has no indexed textures), scaled by
// the largest whole factor that fits, centred on black, nearest-neighbour.
// Frames are paced to 60 per second (see frame_pacer.hpp); waiting sleeps.
//
// Targets: Linux (X11, Wayland, KMS), macOS, Windows; a real display only,
// never SDL's offscreen or dummy drivers unless SDL_VIDEODRIVER names them.
// Limits: one window; key presses are read only while it is open (otherwise
// read_key falls back to standard input), closing it reads as Esc, and
// typed-ahead keys do not outlive the process. SDL's own SIGINT handler is
// turned off, so Ctrl-C in the terminal ends the process at once, as the
// platform does by default. Depends on SDL2 and the C library.
#include "platform/sdl/sdl_backend.hpp"

#include <SDL.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/platform.hpp"
#include "platform/sdl/frame_pacer.hpp"
#include "platform/sdl/key_map.hpp"
#include "platform/sdl/key_queue.hpp"
#include "platform/vga/colors.hpp"
#include "platform/vga/screen.hpp"

using vga::screen;

namespace sdl_backend {

namespace {

const char WINDOW_TITLE[] = "Lumivex";

struct Display {
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  FramePacer pacer;
};

Display display;
KeyQueue keys;

bool display_open() { return display.window != nullptr; }

// Closes whatever of the display exists and shuts the video subsystem down.
void close_display() {
  if (display.texture != nullptr) SDL_DestroyTexture(display.texture);
  if (display.renderer != nullptr) SDL_DestroyRenderer(display.renderer);
  if (display.window != nullptr) SDL_DestroyWindow(display.window);
  display.texture = nullptr;
  display.renderer = nullptr;
  display.window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool display_runs_at_60_hz(SDL_Window* window) {
  SDL_DisplayMode mode;
  const int index = SDL_GetWindowDisplayIndex(window);
  if (index < 0 || SDL_GetDesktopDisplayMode(index, &mode) != 0) return false;
  return mode.refresh_rate >= 59 && mode.refresh_rate <= 61;
}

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

bool open_display() {
  // Before SDL starts: keep the default SIGINT action, scale by nearest pixel.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
#ifdef SDL_HINT_WINDOWS_DPI_AWARENESS
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
  if (!choose_video_drivers() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;

  // The window starts out covering the desktop, so that it does so even where
  // no window manager carries out the full-screen request (a bare X server).
  SDL_Rect desktop;
  if (SDL_GetDisplayBounds(0, &desktop) != 0) {
    desktop = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, vga::WIDTH, vga::HEIGHT};
  }
  display.window = SDL_CreateWindow(WINDOW_TITLE, desktop.x, desktop.y, desktop.w, desktop.h,
                                    SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
  if (display.window == nullptr) {
    close_display();
    return false;
  }
  const bool vsync = display_runs_at_60_hz(display.window);
  display.renderer = SDL_CreateRenderer(display.window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (display.renderer == nullptr) {
    close_display();
    return false;
  }
  display.texture = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      vga::WIDTH, vga::HEIGHT);
  if (display.texture == nullptr || SDL_RenderSetLogicalSize(display.renderer, vga::WIDTH, vga::HEIGHT) != 0 ||
      SDL_RenderSetIntegerScale(display.renderer, SDL_TRUE) != 0) {
    close_display();
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StopTextInput();  // key presses are all we read; no input method
  pacer_start(display.pacer, static_cast<std::int64_t>(SDL_GetPerformanceFrequency()), vsync,
              static_cast<std::int64_t>(SDL_GetPerformanceCounter()));
  return true;
}

std::int64_t now() { return static_cast<std::int64_t>(SDL_GetPerformanceCounter()); }

// Expands the framebuffer through the palette registers into the texture and
// shows it, after waiting for the frame's turn.
void show_frame() {
  std::uint32_t argb[vga::COLORS];
  for (int i = 0; i < vga::COLORS; ++i) {
    argb[i] = 0xFF000000u | vga::rgb888_of(screen.palette[i]);
  }
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(display.texture, nullptr, &locked, &pitch) == 0) {
    for (int y = 0; y < vga::HEIGHT; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked) + y * pitch);
      const std::uint8_t* source = screen.pixels + y * vga::WIDTH;
      for (int x = 0; x < vga::WIDTH; ++x) row[x] = argb[source[x] & 0x0F];
    }
    SDL_UnlockTexture(display.texture);
  }
  SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
  SDL_RenderClear(display.renderer);
  SDL_RenderCopy(display.renderer, display.texture, nullptr, nullptr);

  const std::uint32_t wait = pacer_wait_ms(display.pacer, now());
  if (wait > 0) SDL_Delay(wait);
  SDL_RenderPresent(display.renderer);
  pacer_presented(display.pacer, now());
}

void handle_event(const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN) {
    const ConsoleKey key = console_key(event.key.keysym.sym, event.key.keysym.mod);
    key_queue_push(keys, key.codes, key.count);
  } else if (event.type == SDL_QUIT) {
    // Closing the window reads as an Esc keystroke.
    const std::uint8_t escape = 27;
    key_queue_push(keys, &escape, 1);
  }
}

void pump_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handle_event(event);
}

}  // namespace

// Everything SDL still holds; called when the process ends.
void shut_down() {
  if (display_open()) close_display();
  SDL_Quit();
}

}  // namespace sdl_backend

// ---- the platform contract ----

namespace platform {

using sdl_backend::display;
using sdl_backend::keys;

std::int16_t set_video_mode(std::int16_t mode) {
  if (mode == MODE_640X480X16) {
    if (!sdl_backend::display_open() && !sdl_backend::open_display()) return 0;
    vga::fb_enter_graphics(screen);
    return 1;
  }
  if (mode == MODE_RESTORE) {
    vga::fb_leave_graphics(screen);
    if (sdl_backend::display_open()) sdl_backend::close_display();
    return 1;
  }
  return 0;
}

std::int32_t time(std::int32_t* t) {
#ifdef LUMIVEX_FIXED_CLOCK
  // A test build: a fixed clock makes the run's seed known.
  const std::int32_t seconds = LUMIVEX_FIXED_CLOCK;
#else
  const auto seconds = static_cast<std::int32_t>(std::time(nullptr));
#endif
  if (t != nullptr) *t = seconds;
  return seconds;
}

// The head of a frame: the frame before it is shown now, in its turn.
std::int16_t key_waiting() {
  if (sdl_backend::display_open()) {
    sdl_backend::show_frame();
    sdl_backend::pump_events();
  }
  return keys.count > 0 ? 1 : 0;
}

std::int16_t read_key() {
  if (keys.count == 0 && !sdl_backend::display_open()) {
    const int c = std::getchar();
    return static_cast<std::int16_t>(c == EOF ? 0 : c & 0xFF);
  }
  SDL_Event event;
  while (keys.count == 0 && SDL_WaitEvent(&event) != 0) sdl_backend::handle_event(event);
  return keys.count > 0 ? sdl_backend::key_queue_pop(keys) : 0;
}

std::int16_t puts(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fputc('\n', stdout) == EOF) return -1;
  return 0;
}

void exit(std::int16_t status) {
  sdl_backend::shut_down();
  std::fflush(stdout);
  std::exit(status & 0xFF);
}

}  // namespace platform
