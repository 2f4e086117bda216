// Over Xlib: SDL's X11 driver links the same libX11, so the error handlers
// set here are also the ones its connection uses.
#include "platform/x11/server.hpp"

#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/port_options.hpp"

namespace x11 {

namespace {

const char GONE_LINE[] = "lumivex: the display went away\n";

struct Watch {
  XID window;
  bool borrowed;
};

Watch watch;

// Called by Xlib in the middle of a request; ends the process there, since
// Xlib holds the display's lock and nothing else may use the connection.
void end_now(const char* line, int status) {
  if (line != nullptr) {
    const ssize_t written = write(STDERR_FILENO, line, std::strlen(line));
    static_cast<void>(written);
  }
  _exit(status);
}

int on_error(Display*, XErrorEvent* error) {
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (gone && watch.window != 0 && error->resourceid == watch.window) {
    end_now(watch.borrowed ? nullptr : "lumivex: the window went away\n", watch.borrowed ? 0 : DISPLAY_GONE_STATUS);
  }
  return 0;
}

int on_io_error(Display*) {
  end_now(GONE_LINE, DISPLAY_GONE_STATUS);
  return 0;
}

// The connection for looking at the server before SDL has one.
Display* lookout;
bool connected;  // a connection to the server was made once

// While it is in use: writing to a server that went away would raise
// SIGPIPE and end the process before Xlib can report it.
struct QuietPipe {
  void (*before)(int) = std::signal(SIGPIPE, SIG_IGN);
  ~QuietPipe() { std::signal(SIGPIPE, before); }
};

Display* open_lookout() {
  if (lookout != nullptr) return lookout;
  // The server going away from here on is reported as it is once SDL runs,
  // not by Xlib's own message.
  XSetIOErrorHandler(on_io_error);
  lookout = XOpenDisplay(nullptr);
  connected = connected || lookout != nullptr;
  return lookout;
}

// Notes an error instead of ending the process, while looking at the server.
int lookup_error;
int note_error(Display*, XErrorEvent* error) {
  lookup_error = error->error_code;
  return 0;
}

}  // namespace

bool look_at_server(Server& server) {
  const QuietPipe quiet;
  Display* display = open_lookout();
  if (display == nullptr) return false;
  server.screens = ScreenCount(display);
  server.default_screen = DefaultScreen(display);
  return true;
}

Lookup find_window(std::uint32_t& window, Size& size) {
  const QuietPipe quiet;
  Display* display = open_lookout();
  if (display == nullptr) return Lookup::NO_SERVER;
  if (window == 0) window = static_cast<std::uint32_t>(DefaultRootWindow(display));
  lookup_error = 0;
  XErrorHandler previous = XSetErrorHandler(note_error);
  XWindowAttributes attributes;
  const Status found = XGetWindowAttributes(display, window, &attributes);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (found == 0 || lookup_error != 0) return Lookup::NO_WINDOW;
  size = Size{attributes.width, attributes.height};
  return Lookup::FOUND;
}

bool find_hack_window(bool has_window_id, std::uint32_t window_id, std::uint32_t& window) {
  window = has_window_id ? window_id : 0;
  const char* named = has_window_id ? nullptr : std::getenv("XSCREENSAVER_WINDOW");
  if (named != nullptr && *named != '\0' && !port_options::parse_window_id(named, window)) {
    std::fprintf(stderr, "lumivex: XSCREENSAVER_WINDOW is not a window id: '%s'\n", named);
    return false;
  }
  Size size;
  const Lookup found = find_window(window, size);
  if (found == Lookup::NO_WINDOW) {
    std::fprintf(stderr, "lumivex: there is no window 0x%lx on the display\n", static_cast<unsigned long>(window));
    return false;
  }
  return found != Lookup::FOUND || drawable_whole(window, size);
}

bool drawable_whole(std::uint32_t window, const Size& size) {
  if (static_cast<std::int64_t>(size.width) * size.height <= MAX_WINDOW_PIXELS) return true;
  std::fprintf(stderr, "lumivex: the window 0x%lx is %d x %d pixels, more than lumivex draws into (%lld at most)\n",
               static_cast<unsigned long>(window), size.width, size.height, static_cast<long long>(MAX_WINDOW_PIXELS));
  return false;
}

void let_go_of_server() {
  const QuietPipe quiet;
  if (lookout != nullptr) XCloseDisplay(lookout);
  lookout = nullptr;
}

void end_if_server_lost() {
  if (!connected) return;
  const QuietPipe quiet;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) end_now(GONE_LINE, DISPLAY_GONE_STATUS);
  XCloseDisplay(display);
}

void take_over_errors(std::uint32_t window, bool borrowed) {
  watch.window = window;
  watch.borrowed = borrowed;
  XSetErrorHandler(on_error);
  XSetIOErrorHandler(on_io_error);
}

_XDisplay* keep_server_connection() {
  Display* kept = lookout;
  lookout = nullptr;
  return kept;
}

bool input_within(_XDisplay* display, int ms) {
  // Events can wait already read from the socket, and then poll() would not
  // see them: in Xlib's queue, or in XCB's, which reads while a large batch
  // of requests waits for room in the socket. Asking Xlib for what is queued
  // after reading takes XCB's into its own, without blocking or flushing.
  if (XEventsQueued(display, QueuedAfterReading) > 0) return true;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  return poll(&connection, 1, ms) != 0;
}

}  // namespace x11
