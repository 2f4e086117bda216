// The hack's host functions over Xlib: the window it is given is watched for
// its size, its exposures and its going away; each frame is painted the
// x11 way (frame.hpp) as soon as it is drawn, then the next frame's turn is
// waited for on the connection, so that the window going away ends the run
// at once. It reads neither keys nor mouse (the daemon owns them), prints
// nothing and starts no process. Its window destroyed ends it with status 0;
// grown past what it draws into, with a line and status 2; the server gone,
// with a line and status 3 (server.hpp's handlers).
#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/host/frame_pacer.hpp"
#include "platform/host/frame_rate.hpp"
#include "platform/host/host.hpp"
#include "platform/host/stop_signals.hpp"
#include "platform/x11/frame.hpp"
#include "platform/x11/hack.hpp"
#include "platform/x11/paint.hpp"
#include "platform/x11/server.hpp"

// After the headers above: Xlib's macros (KeyPress, None) would replace names in them.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace hack {

namespace {

constexpr int EXPOSED_AREAS = 16;  // kept apart between two frames; more are merged

struct Hack {
  Settings settings;
  Display* display;  // null until the display is open
  x11::Frame frame;
  std::int32_t width;
  std::int32_t height;
  int exposed_count;
  vga::Rect exposed[EXPOSED_AREAS];
  pacing::FramePacer pacer;
  frame_rate::Meter meter;
  bool found_none;  // the wait's last look at the connection found nothing to read
};

Hack state;

std::int64_t now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void add_exposed(const vga::Rect& area) {
  if (vga::rect_empty(area)) return;
  if (state.exposed_count < EXPOSED_AREAS) {
    state.exposed[state.exposed_count++] = area;
  } else {
    state.exposed[EXPOSED_AREAS - 1] = vga::rect_union(state.exposed[EXPOSED_AREAS - 1], area);
  }
}

void take_event(const XEvent& event) {
  if (event.xany.window != state.settings.window) return;
  if (event.type == DestroyNotify) {
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (event.type == ConfigureNotify) {
    const x11::Size size{event.xconfigure.width, event.xconfigure.height};
    if (!x11::drawable_whole(state.settings.window, size)) {
      std::fflush(stdout);
      std::_Exit(2);
    }
    if (size.width != state.width || size.height != state.height) state.frame.redraw = true;
    state.width = size.width;
    state.height = size.height;
  } else if (event.type == Expose) {
    add_exposed(vga::Rect{event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                          event.xexpose.y + event.xexpose.height});
  }
}

void take_events() {
  while (XPending(state.display) > 0) {
    XEvent event;
    XNextEvent(state.display, &event);
    take_event(event);
  }
}

}  // namespace

void configure(const Settings& settings) {
  state.settings = settings;
  // A screen saver daemon stops its hack with SIGTERM, whatever it handed
  // down; the window is the daemon's, nothing to give back.
  stop_signals::end_on_stop_signals();
}

}  // namespace hack

namespace host {

using hack::state;

bool open_display() {
  if (state.display == nullptr) {
    state.display = x11::keep_server_connection();
    if (state.display == nullptr) return false;
    // Writing to a server that went away would raise SIGPIPE and end the
    // process before Xlib can report it.
    std::signal(SIGPIPE, SIG_IGN);
    x11::take_over_errors(state.settings.window, true);
  }
  const Window window = state.settings.window;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(state.display, window, &attributes) == 0) return false;
  // Adds to what this connection selects there: nothing else so far.
  XSelectInput(state.display, window, attributes.your_event_mask | StructureNotifyMask | ExposureMask);
  if (!x11::paint_open(state.display, window)) {
    std::fprintf(stderr, "lumivex: the window 0x%lx is not of 24-bit colour\n", static_cast<unsigned long>(window));
    return false;
  }
  state.width = attributes.width;
  state.height = attributes.height;
  state.exposed_count = 0;
  // Nothing here looks at the damage.
  x11::frame_open(state.frame, true);
  pacing::pacer_start(state.pacer, 1000000000, false, hack::now(), state.settings.delay_us);
  frame_rate::meter_start(state.meter, 1000000000, hack::now());
  return true;
}

void close_display() {
  if (state.display == nullptr) return;
  x11::frame_close(state.frame);
  x11::paint_close();
  XFlush(state.display);
}

void wait_frame() {
  state.found_none = false;
  for (;;) {
    const std::uint32_t wait = pacing::pacer_wait_ms(state.pacer, hack::now());
    if (wait == 0) return;
    const bool input = x11::input_within(state.display, static_cast<int>(wait));
    state.found_none = !input;
    if (input) hack::take_events();
  }
}

bool present(const vga::Framebuffer& screen, const vga::Damage&) {
  if (state.settings.fps) frame_rate::meter_frame(state.meter, hack::now());
  // The frame rate goes over the shown pixels, not the VGA screen, so the
  // screen stays the animation's own.
  x11::frame_paint(state.frame, screen, state.width, state.height, state.exposed, state.exposed_count,
                   state.settings.fps ? state.meter.text : nullptr);
  state.exposed_count = 0;
  pacing::pacer_presented(state.pacer, hack::now());
  return true;
}

// Right after a wait that found nothing the connection is not looked at
// again: what comes in between is taken at the next frame's wait.
void poll_keys() {
  const bool found_none = state.found_none;
  state.found_none = false;
  if (state.display != nullptr && !found_none && x11::input_within(state.display, 0)) hack::take_events();
}

// No key comes to a hack: its events are taken until the process ends.
bool wait_keys() {
  if (state.display == nullptr) return false;
  XEvent event;
  XNextEvent(state.display, &event);
  hack::take_event(event);
  return true;
}

void end_process(std::int32_t status) {
  if (state.display != nullptr) XCloseDisplay(state.display);
  state.display = nullptr;
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace host
