// The X11 side of the desktop port, over Xlib: SDL's X11 driver links the
// same libX11, so the error handlers set here are the ones its connection
// uses.
#include "platform/sdl/x11_session.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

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

bool on_x11(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

bool can_borrow_windows() { return true; }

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

std::uint32_t window_id(SDL_Window* window) {
  SDL_SysWMinfo info;
  return on_x11(window, info) ? static_cast<std::uint32_t>(info.info.x11.window) : 0;
}

namespace {

// Whether input is there within ms milliseconds (0: now).
bool input_within(Display* display, int ms) {
  if (XQLength(display) > 0) return true;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  return poll(&connection, 1, ms) != 0;
}

}  // namespace

Waited wait_for_input(SDL_Window* window, std::uint32_t ms) {
  SDL_SysWMinfo info;
  if (!on_x11(window, info)) return Waited::NOT_X11;
  return input_within(info.info.x11.display, static_cast<int>(ms)) ? Waited::INPUT : Waited::NO_INPUT;
}

bool input_waiting(SDL_Window* window) {
  SDL_SysWMinfo info;
  return !on_x11(window, info) || input_within(info.info.x11.display, 0);
}

bool watch_borrowed(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!on_x11(window, info)) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return false;
  // Adds to what this connection already selects there (SDL selects on the
  // root window too).
  XSelectInput(info.info.x11.display, info.info.x11.window,
               attributes.your_event_mask | StructureNotifyMask | ExposureMask);
  XFlush(info.info.x11.display);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return true;
}

bool window_destroyed(const SDL_Event& event, std::uint32_t window) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  return x_event.type == DestroyNotify && x_event.xdestroywindow.window == window;
}

bool window_exposed(const SDL_Event& event, std::uint32_t window, int& x, int& y, Size& size) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  if (x_event.type != Expose || x_event.xexpose.window != window) return false;
  x = x_event.xexpose.x;
  y = x_event.xexpose.y;
  size = Size{x_event.xexpose.width, x_event.xexpose.height};
  return true;
}

bool window_resized(const SDL_Event& event, std::uint32_t window, Size& size) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  if (x_event.type != ConfigureNotify || x_event.xconfigure.window != window) return false;
  size = Size{x_event.xconfigure.width, x_event.xconfigure.height};
  return true;
}

}  // namespace x11
