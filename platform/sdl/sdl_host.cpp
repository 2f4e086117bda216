// Desktop port: the host functions over SDL2. Entering the graphics mode
// opens a borderless full-screen window on the desktop (or, with --window,
// an ordinary resizable one; as a screen saver hack, someone else's X window);
// each frame what changed of the 8-bit screen goes through the 16 palette
// registers into the window, scaled by the largest whole factor that fits,
// centred on black (sdl_present.hpp: on the GPU, or into the window's own
// pixels where the renderer is software). A window smaller than the screen
// (a screen saver's preview) shows the whole screen shrunk to fit instead.
// Frames are paced to 60 per second, or --delay's pace (pacing::FramePacer):
// with vsync where the display runs at that rate and the GPU presents,
// otherwise a sleep that still takes events as they come.
//
// Targets: Linux (X11, Wayland, KMS), macOS, Windows; a real display only,
// never SDL's offscreen or dummy drivers unless SDL_VIDEODRIVER names them.
// Hack mode needs X11 (x11_session.hpp). Limits: one window; closing it reads
// as Esc; typed-ahead keys do not outlive the process. SDL's own signal
// handlers are turned off, so Ctrl-C in the terminal ends the process at
// once, as the platform does by default.
// Depends on SDL2, the C library and, on X11, Xlib.
#include "platform/sdl/sdl_host.hpp"

#include <SDL.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/host/frame_pacer.hpp"
#include "platform/host/frame_rate.hpp"
#include "platform/host/host.hpp"
#include "platform/sdl/sdl_present.hpp"
#include "platform/sdl/x11_session.hpp"

namespace sdl {

namespace {

const char WINDOW_TITLE[] = "Lumivex";

struct Display {
  Settings settings;
  SDL_Window* window;
  Presenter presenter;
  pacing::FramePacer pacer;
  frame_rate::Meter meter;
  bool typed;                   // a key was queued since wait_frame began waiting
  void (*sigpipe_action)(int);  // SIGPIPE's disposition before the display opened
};

Display display;

void close_all() {
  presenter_close(display.presenter);
  if (display.window != nullptr) SDL_DestroyWindow(display.window);
  display.window = nullptr;
  SDL_Quit();
  if (display.sigpipe_action != nullptr) std::signal(SIGPIPE, display.sigpipe_action);
  display.sigpipe_action = nullptr;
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

// ---- hack mode: someone else's window ----

// A screen saver daemon stops its hack with SIGTERM (a terminal with SIGINT,
// a closing session with SIGHUP): their default action ends it at once,
// whatever dispositions and mask the daemon's process handed down.
void take_default_stop_signals() {
  sigset_t stops;
  sigemptyset(&stops);
  const int STOPS[] = {SIGTERM, SIGINT, SIGHUP};
  for (int signal : STOPS) {
    std::signal(signal, SIG_DFL);
    sigaddset(&stops, signal);
  }
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

SDL_Window* create_borrowed_window() {
  SDL_Window* window =
      SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<std::uintptr_t>(display.settings.borrowed_window)));
  if (window != nullptr && !x11::watch_borrowed(window)) {
    SDL_DestroyWindow(window);
    return nullptr;
  }
  return window;
}

// The daemon owns the keyboard and the mouse: the hack reads neither, and
// only its window going away ends it (without a word, as signals do).
void handle_borrowed_event(const SDL_Event& event) {
  if (x11::window_destroyed(event, display.settings.borrowed_window)) {
    std::fflush(stdout);
    std::_Exit(0);
  }
}

// ---- X11 before SDL starts ----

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

std::int64_t now() { return static_cast<std::int64_t>(SDL_GetPerformanceCounter()); }

void handle_event(const SDL_Event& event) {
  presenter_event(display.presenter, event);
  if (display.settings.borrowed) {
    handle_borrowed_event(event);
  } else if (event.type == SDL_KEYDOWN) {
    host_backend::key_typed(keys::console_key(key_press_of(event.key.keysym.sym, event.key.keysym.mod)));
    display.typed = true;
  } else if (event.type == SDL_QUIT) {
    host_backend::key_typed(keys::ConsoleKey{1, {27, 0}});
    display.typed = true;
  }
}

}  // namespace

void configure(const Settings& settings) {
  display.settings = settings;
  if (settings.borrowed) take_default_stop_signals();
}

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
  const bool borrowed = display.settings.borrowed;
  if (borrowed) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  sdl::keep_to_default_screen();
  // Writing to a server that went away would raise SIGPIPE and end the
  // process before Xlib can report it.
  display.sigpipe_action = std::signal(SIGPIPE, SIG_IGN);
  const bool started = sdl::choose_video_drivers() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  x11::let_go_of_server();
  if (!started) {
    sdl::close_all();
    return false;
  }
  const bool on_x11 = SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
  if (borrowed) x11::take_over_errors(display.settings.borrowed_window, true);
  display.window = borrowed ? sdl::create_borrowed_window() : sdl::create_window();
  if (display.window == nullptr) {
    sdl::close_all();
    return false;
  }
  const bool vsync =
      display.settings.delay_us == pacing::DEFAULT_DELAY_US && sdl::display_runs_at_60_hz(display.window);
  if (!sdl::presenter_open(display.presenter, display.window, vsync)) {
    sdl::close_all();
    return false;
  }
  if (on_x11)
    x11::take_over_errors(borrowed ? display.settings.borrowed_window : x11::window_id(display.window), borrowed);
  if (!display.settings.window && !borrowed) SDL_ShowCursor(SDL_DISABLE);
  SDL_StopTextInput();  // key presses are all we read; no input method
  const auto ticks_per_second = static_cast<std::int64_t>(SDL_GetPerformanceFrequency());
  pacing::pacer_start(display.pacer, ticks_per_second, display.presenter.vsync, sdl::now(), display.settings.delay_us);
  frame_rate::meter_start(display.meter, ticks_per_second, sdl::now());
  return true;
}

void close_display() { sdl::close_all(); }

void wait_frame() {
  // Events are taken while waiting, so that at a slow pace a key, or the
  // borrowed window going away, ends the run at once.
  display.typed = false;
  SDL_Event event;
  for (;;) {
    const std::uint32_t wait = pacing::pacer_wait_ms(display.pacer, sdl::now());
    if (wait == 0 || display.window == nullptr || SDL_WaitEventTimeout(&event, static_cast<int>(wait)) == 0) return;
    sdl::handle_event(event);
    if (display.typed) return;
  }
}

void present(const vga::Framebuffer& screen, const vga::Damage& damage) {
  if (display.settings.fps) frame_rate::meter_frame(display.meter, sdl::now());
  // The frame rate goes over the shown pixels, not the VGA screen, so the
  // screen stays the animation's own.
  const char* overlay = display.settings.fps ? display.meter.text : nullptr;
  sdl::presenter_show(display.presenter, screen, damage, overlay);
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
