// What the desktop port does with X11 itself beside the server
// (platform/x11/server.hpp): SDL's window on X11, its input and a borrowed
// window's events.
#include "platform/sdl/x11_session.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace x11 {

namespace {

// SDL checks the version in info, so it is filled in before the query. info.info.x11 holds
// meaningful values only after this returns true.
bool on_x11(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

bool can_borrow_windows() { return true; }

std::uint32_t window_id(SDL_Window* window) {
  SDL_SysWMinfo info;
  // X ids fit in 32 bits, though Xlib keeps them in an unsigned long.
  return on_x11(window, info) ? static_cast<std::uint32_t>(info.info.x11.window) : 0;
}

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
  // XSelectInput replaces this client's whole mask for the window, so the current one is read
  // first; on failure nothing has been changed.
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return false;
  // Adds to what this connection already selects there (SDL selects on the
  // root window too).
  XSelectInput(info.info.x11.display, info.info.x11.window,
               attributes.your_event_mask | StructureNotifyMask | ExposureMask);
  // XSelectInput only queues its request; the flush sends it without waiting for later traffic.
  XFlush(info.info.x11.display);
  // SDL drops these events by default, and the three tests below depend on them.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return true;
}

bool window_destroyed(const SDL_Event& event, std::uint32_t window) {
  // syswm.msg belongs to this event type alone, so the type is tested before the pointer is
  // followed.
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  return x_event.type == DestroyNotify && x_event.xdestroywindow.window == window;
}

// x, y and size are written only when the result is true. One exposure can arrive as several
// Expose events, each carrying one rectangle relative to the window.
bool window_exposed(const SDL_Event& event, std::uint32_t window, int& x, int& y, Size& size) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  if (x_event.type != Expose || x_event.xexpose.window != window) return false;
  x = x_event.xexpose.x;
  y = x_event.xexpose.y;
  size = Size{x_event.xexpose.width, x_event.xexpose.height};
  return true;
}

// ConfigureNotify also reports moves and restacking, so true does not mean that the size differs
// from the last one.
bool window_resized(const SDL_Event& event, std::uint32_t window, Size& size) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  if (x_event.type != ConfigureNotify || x_event.xconfigure.window != window) return false;
  size = Size{x_event.xconfigure.width, x_event.xconfigure.height};
  return true;
}

}  // namespace x11
