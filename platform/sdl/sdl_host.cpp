// Desktop port: the host functions over SDL2. Entering the graphics mode
// opens a borderless full-screen window on the desktop (or, with --window,
// an ordinary resizable one); each frame the 8-bit screen goes through the
// 16 palette registers into a streaming ARGB8888 texture (SDL2 has no indexed
// textures), scaled by the largest whole factor that fits, centred on black,
// nearest-neighbour. Frames are paced to 60 per second (pacing::FramePacer):
// with vsync where the display runs at 60 Hz, otherwise a sleep.
//
// Targets: Linux (X11, Wayland, KMS), macOS, Windows; a real display only,
// never SDL's offscreen or dummy drivers unless SDL_VIDEODRIVER names them.
// Limits: one window; closing it reads as Esc; typed-ahead keys do not
// outlive the process. SDL's own SIGINT handler is turned off, so Ctrl-C in
// the terminal ends the process at once, as the platform does by default.
// Depends on SDL2 and the C library.
#include "platform/sdl/sdl_host.hpp"

#include <SDL.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/host/frame_pacer.hpp"
#include "platform/host/host.hpp"
#include "platform/vga/colors.hpp"

namespace sdl {

namespace {

const char WINDOW_TITLE[] = "Lumivex";

struct Display {
  Settings settings;
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  pacing::FramePacer pacer;
};

Display display;

void close_all() {
  if (display.texture != nullptr) SDL_DestroyTexture(display.texture);
  if (display.renderer != nullptr) SDL_DestroyRenderer(display.renderer);
  if (display.window != nullptr) SDL_DestroyWindow(display.window);
  display.texture = nullptr;
  display.renderer = nullptr;
  display.window = nullptr;
  SDL_Quit();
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

SDL_Window* create_window() {
  if (display.settings.window) {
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

std::int64_t now() { return static_cast<std::int64_t>(SDL_GetPerformanceCounter()); }

void handle_event(const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN) {
    host_backend::key_typed(keys::console_key(key_press_of(event.key.keysym.sym, event.key.keysym.mod)));
  } else if (event.type == SDL_QUIT) {
    host_backend::key_typed(keys::ConsoleKey{1, {27, 0}});
  }
}

}  // namespace

void configure(const Settings& settings) { display.settings = settings; }

keys::KeyPress key_press_of(SDL_Keycode key, std::uint16_t modifiers) {
  std::uint8_t mods = 0;
  if ((modifiers & KMOD_SHIFT) != 0) mods |= keys::SHIFT;
  if ((modifiers & KMOD_CTRL) != 0) mods |= keys::CTRL;
  if ((modifiers & KMOD_LALT) != 0) mods |= keys::ALT;  // right Alt is AltGr on many layouts
  if ((modifiers & KMOD_NUM) != 0) mods |= keys::NUM_LOCK;
  if ((modifiers & KMOD_CAPS) != 0) mods |= keys::CAPS_LOCK;
  struct Named {
    SDL_Keycode sdl;
    keys::Key key;
  };
  static const Named NAMED[] = {
      {SDLK_RETURN, keys::Key::ENTER},
      {SDLK_KP_ENTER, keys::Key::ENTER},
      {SDLK_ESCAPE, keys::Key::ESCAPE},
      {SDLK_BACKSPACE, keys::Key::BACKSPACE},
      {SDLK_TAB, keys::Key::TAB},
      {SDLK_F1, keys::Key::F1},
      {SDLK_F2, keys::Key::F2},
      {SDLK_F3, keys::Key::F3},
      {SDLK_F4, keys::Key::F4},
      {SDLK_F5, keys::Key::F5},
      {SDLK_F6, keys::Key::F6},
      {SDLK_F7, keys::Key::F7},
      {SDLK_F8, keys::Key::F8},
      {SDLK_F9, keys::Key::F9},
      {SDLK_F10, keys::Key::F10},
      {SDLK_F11, keys::Key::F11},
      {SDLK_F12, keys::Key::F12},
      {SDLK_HOME, keys::Key::HOME},
      {SDLK_UP, keys::Key::UP},
      {SDLK_PAGEUP, keys::Key::PAGE_UP},
      {SDLK_LEFT, keys::Key::LEFT},
      {SDLK_RIGHT, keys::Key::RIGHT},
      {SDLK_END, keys::Key::END},
      {SDLK_DOWN, keys::Key::DOWN},
      {SDLK_PAGEDOWN, keys::Key::PAGE_DOWN},
      {SDLK_INSERT, keys::Key::INS},
      {SDLK_DELETE, keys::Key::DEL},
      {SDLK_KP_0, keys::Key::KEYPAD_0},
      {SDLK_KP_1, keys::Key::KEYPAD_1},
      {SDLK_KP_2, keys::Key::KEYPAD_2},
      {SDLK_KP_3, keys::Key::KEYPAD_3},
      {SDLK_KP_4, keys::Key::KEYPAD_4},
      {SDLK_KP_5, keys::Key::KEYPAD_5},
      {SDLK_KP_6, keys::Key::KEYPAD_6},
      {SDLK_KP_7, keys::Key::KEYPAD_7},
      {SDLK_KP_8, keys::Key::KEYPAD_8},
      {SDLK_KP_9, keys::Key::KEYPAD_9},
      {SDLK_KP_PERIOD, keys::Key::KEYPAD_PERIOD},
  };
  for (const Named& named : NAMED) {
    if (named.sdl == key) return keys::KeyPress{named.key, 0, mods};
  }
  // The keypad's operators type their character whatever Num Lock says.
  struct Operator {
    SDL_Keycode sdl;
    char typed;
  };
  static const Operator OPERATORS[] = {
      {SDLK_KP_DIVIDE, '/'}, {SDLK_KP_MULTIPLY, '*'}, {SDLK_KP_MINUS, '-'}, {SDLK_KP_PLUS, '+'}};
  for (const Operator& op : OPERATORS) {
    if (op.sdl == key)
      return keys::KeyPress{keys::Key::CHARACTER, static_cast<std::uint32_t>(op.typed),
                            static_cast<std::uint8_t>(mods | keys::SHIFTED)};
  }
  // A character key's code is its unshifted character (any layout's).
  if (key >= ' ' && (key & SDLK_SCANCODE_MASK) == 0 && key != SDLK_DELETE) {
    return keys::KeyPress{keys::Key::CHARACTER, static_cast<std::uint32_t>(key), mods};
  }
  return keys::KeyPress{keys::Key::NONE, 0, mods};  // modifiers, lock keys, media keys
}

}  // namespace sdl

namespace host {

using sdl::display;

bool open_display() {
  // Before SDL starts: keep the default SIGINT action, scale by nearest pixel.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
#ifdef SDL_HINT_WINDOWS_DPI_AWARENESS
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
  if (!sdl::choose_video_drivers() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  display.window = sdl::create_window();
  if (display.window == nullptr) {
    sdl::close_all();
    return false;
  }
  const bool vsync = sdl::display_runs_at_60_hz(display.window);
  display.renderer = SDL_CreateRenderer(display.window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (display.renderer == nullptr) {
    sdl::close_all();
    return false;
  }
  display.texture = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      vga::WIDTH, vga::HEIGHT);
  if (display.texture == nullptr || SDL_RenderSetLogicalSize(display.renderer, vga::WIDTH, vga::HEIGHT) != 0 ||
      SDL_RenderSetIntegerScale(display.renderer, SDL_TRUE) != 0) {
    sdl::close_all();
    return false;
  }
  if (!display.settings.window) SDL_ShowCursor(SDL_DISABLE);
  SDL_StopTextInput();  // key presses are all we read; no input method
  pacing::pacer_start(display.pacer, static_cast<std::int64_t>(SDL_GetPerformanceFrequency()), vsync, sdl::now());
  return true;
}

void close_display() { sdl::close_all(); }

void wait_frame() {
  const std::uint32_t wait = pacing::pacer_wait_ms(display.pacer, sdl::now());
  if (wait > 0) SDL_Delay(wait);
}

void present(const vga::Framebuffer& screen, const vga::Damage&) {
  std::uint32_t colors[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XRGB8888, colors);
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(display.texture, nullptr, &locked, &pitch) == 0) {
    for (int y = 0; y < vga::HEIGHT; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked) + y * pitch);
      const std::uint8_t* source = screen.pixels + y * vga::WIDTH;
      for (int x = 0; x < vga::WIDTH; ++x) row[x] = colors[source[x] & 0x0F];
    }
    SDL_UnlockTexture(display.texture);
  }
  SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
  SDL_RenderClear(display.renderer);
  SDL_RenderCopy(display.renderer, display.texture, nullptr, nullptr);
  SDL_RenderPresent(display.renderer);
  pacing::pacer_presented(display.pacer, sdl::now());
}

void poll_keys() {
  if (display.window == nullptr) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) sdl::handle_event(event);
}

bool wait_keys() {
  if (display.window == nullptr) return false;
  SDL_Event event;
  if (SDL_WaitEvent(&event) == 0) return false;
  sdl::handle_event(event);
  return true;
}

std::int32_t clock_seconds() { return static_cast<std::int32_t>(std::time(nullptr)); }

bool write_output(const char* bytes, std::int32_t length) {
  return std::fwrite(bytes, 1, static_cast<std::size_t>(length), stdout) == static_cast<std::size_t>(length);
}

void end_process(std::int32_t status) {
  if (display.window != nullptr) sdl::close_all();
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace host
