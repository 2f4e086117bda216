// Desktop port: the host functions over SDL2. Entering the graphics mode
// opens a borderless full-screen window on the desktop (or, with --window,
// an ordinary resizable one; as a screen saver hack, someone else's X window);
// each frame what changed of the 8-bit screen goes through the 16 palette
// registers into the window, scaled by the largest whole factor that fits,
// centred on black (sdl_present.hpp: with the X server's own fills on X11,
// else into the window's own pixels or on the GPU). A window smaller than
// the screen (a screen saver's preview) shows the whole screen shrunk to fit
// instead. Frames are paced to 60 per second, or --delay's pace
// (pacing::FramePacer): with vsync where the display runs at that rate and
// the GPU presents, otherwise a wait that still takes events as they come.
//
// Targets: Linux (X11, Wayland, KMS), macOS, Windows; a real display only,
// never SDL's offscreen or dummy drivers unless SDL_VIDEODRIVER names them.
// Hack mode needs X11 (x11_session.hpp). Limits: one window; closing it reads
// as Esc; typed-ahead keys do not outlive the process. SDL's own signal
// handlers are turned off, so Ctrl-C in the terminal ends the process at
// once, as the platform does by default.
// This file holds the host functions, the events and hack mode's signals;
// the window is made in sdl_window.cpp, the picture put into it by
// sdl_present.cpp, and key presses named in sdl_keys.cpp.
// Depends on SDL2, the C library and, on X11, Xlib.
#include "platform/sdl/sdl_host.hpp"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/host/frame_pacer.hpp"
#include "platform/host/frame_rate.hpp"
#include "platform/host/host.hpp"
#include "platform/host/stop_signals.hpp"
#include "platform/sdl/bus_address.hpp"
#include "platform/sdl/sdl_keys.hpp"
#include "platform/sdl/sdl_present.hpp"
#include "platform/sdl/sdl_window.hpp"
#include "platform/sdl/x11_session.hpp"

namespace sdl {

namespace {

struct Display {
  Settings settings;
  SDL_Window* window;
  Presenter presenter;
  pacing::FramePacer pacer;
  frame_rate::Meter meter;
  bool typed;                   // a key was queued since wait_frame began waiting
  std::uint32_t pumped_at;      // SDL_GetTicks when SDL's events were last taken
  bool found_none;              // the wait's last look at the X connection found nothing to read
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

// ---- hack mode: someone else's window ----

// The daemon owns the keyboard and the mouse: the hack reads neither, and
// only its window going away ends it (without a word, as signals do), or
// the window growing too large to draw into (before SDL makes its pixels).
void handle_borrowed_event(const SDL_Event& event) {
  const std::uint32_t window = display.settings.borrowed_window;
  x11::Size size;
  if (x11::window_destroyed(event, window)) {
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (x11::window_resized(event, window, size) && !x11::drawable_whole(window, size)) {
    std::fflush(stdout);
    std::_Exit(2);
  }
}

std::int64_t now() { return static_cast<std::int64_t>(SDL_GetPerformanceCounter()); }

void handle_event(const SDL_Event& event);

// Every event SDL has, each handled.
void take_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handle_event(event);
  display.pumped_at = SDL_GetTicks();
}

// Whether SDL is to be asked for events although the X server sent none:
// every PUMP_MS, for its own chores (keeping the screen saver off, every
// 30 s).
bool pump_due() {
  constexpr std::uint32_t PUMP_MS = 500;
  return SDL_GetTicks() - display.pumped_at >= PUMP_MS;
}

// The same where there may be any: on X11 events come from the server, and
// with nothing from it SDL need not be asked (a dozen reads of the
// connection a time) unless pump_due. Right after a wait that found
// nothing, the connection is not looked at again: what comes in between is
// taken at the next frame's wait.
void take_events_if_any() {
  const bool found_none = display.found_none;
  display.found_none = false;
  if (pump_due() || (!found_none && x11::input_waiting(display.window))) take_events();
}

void handle_event(const SDL_Event& event) {
  presenter_event(display.presenter, event);
  if (display.settings.borrowed) {
    handle_borrowed_event(event);
  } else if (event.type == SDL_KEYDOWN) {
    host_backend::key_typed(keys::console_key(key_press_of(event.key.keysym.sym, event.key.keysym.mod)));
    display.typed = true;
  } else if (event.type == SDL_QUIT) {
    host_backend::key_typed(keys::escape_key());
    display.typed = true;
  }
}

// Sets an environment variable for this process unless the user gave it a
// value of their own.
void set_unless_given(const char* name, const char* value) {
  const char* given = SDL_getenv(name);
  if (given == nullptr || *given == '\0') SDL_setenv(name, value, 1);
}

}  // namespace

void configure(const Settings& settings) {
  display.settings = settings;
  // A screen saver daemon stops its hack with SIGTERM, whatever it handed
  // down; the borrowed window is the daemon's, nothing to give back.
  if (settings.borrowed) stop_signals::end_on_stop_signals();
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
  // SDL's D-Bus use (screen saver inhibition, input methods) would make
  // libdbus launch a bus daemon that outlives us where the session bus
  // address is unset, empty or asks for one (autolaunch:). Nothing could
  // listen on a bus we started, so start none; the user's own bus is kept.
  const std::string user_bus = sdl::user_bus_socket();
  SDL_setenv("DBUS_SESSION_BUS_ADDRESS",
             sdl::bus_address_without_launch(SDL_getenv("DBUS_SESSION_BUS_ADDRESS"), user_bus.c_str()).c_str(), 1);
  // SDL opens an X input method as it starts, which reads the locale's whole
  // Compose table, about a third of the time to the first frame, for composed
  // text that is never read here (keys are taken as keys).
  sdl::set_unless_given("XCOMPOSEFILE", "/dev/null");
  // Writing to a server that went away would raise SIGPIPE and end the
  // process before Xlib can report it.
  display.sigpipe_action = std::signal(SIGPIPE, SIG_IGN);
  const bool started = sdl::choose_video_drivers() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  x11::let_go_of_server();
  if (!started) {
    x11::end_if_server_lost();
    sdl::close_all();
    return false;
  }
  const bool on_x11 = SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
  if (borrowed) x11::take_over_errors(display.settings.borrowed_window, true);
  display.window = borrowed ? sdl::create_borrowed_window(display.settings.borrowed_window)
                            : sdl::create_window(display.settings.window);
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
  // borrowed window going away, ends the run at once. On X11 the wait is for
  // the server's input, up to the frame's time; elsewhere it goes in short
  // sleeps. Never SDL_WaitEventTimeout, whose wake-up message to the window
  // can reach X after the window is gone.
  constexpr std::uint32_t SLICE_MS = 10;
  display.typed = false;
  display.found_none = false;
  for (;;) {
    const std::uint32_t wait = pacing::pacer_wait_ms(display.pacer, sdl::now());
    if (wait == 0 || display.window == nullptr) return;
    const x11::Waited waited = x11::wait_for_input(display.window, wait);
    display.found_none = waited == x11::Waited::NO_INPUT;
    if (waited == x11::Waited::NOT_X11) {
      SDL_Delay(wait < SLICE_MS ? wait : SLICE_MS);
      sdl::take_events();
    } else if (waited == x11::Waited::INPUT || sdl::pump_due()) {
      sdl::take_events();
    }
    if (display.typed) return;
  }
}

bool present(const vga::Framebuffer& screen, const vga::Damage& damage) {
  if (display.settings.fps) frame_rate::meter_frame(display.meter, sdl::now());
  // The frame rate goes over the shown pixels, not the VGA screen, so the
  // screen stays the animation's own.
  const char* overlay = display.settings.fps ? display.meter.text : nullptr;
  const bool shown = sdl::presenter_show(display.presenter, screen, damage, overlay);
  pacing::pacer_presented(display.pacer, sdl::now());
  return shown;
}

void poll_keys() {
  if (display.window != nullptr) sdl::take_events_if_any();
}

bool wait_keys() {
  if (display.window == nullptr) return false;
  SDL_Event event;
  if (SDL_WaitEvent(&event) == 0) return false;
  sdl::handle_event(event);
  return true;
}

void end_process(std::int32_t status) {
  if (display.window != nullptr) sdl::close_all();
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace host
