// What the desktop port does with X11 itself, beside SDL: the server looked
// at before SDL starts and Xlib's error handlers (platform/x11/server.hpp),
// the events of a borrowed window, waiting for the server's input.
// Built where SDL has its X11 driver; elsewhere x11_absent.cpp stands in
// (no server, no hack mode).
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/x11/server.hpp"

namespace x11 {

// Whether this build can draw into windows it did not create (--root,
// --window-id).
bool can_borrow_windows();

// The X window id of an SDL window on X11, 0 elsewhere.
std::uint32_t window_id(SDL_Window* window);

// Waits for input from the X server on the connection of SDL's window, for
// at most ms milliseconds: returns at once when some is there to read or
// Xlib holds events already. NOT_X11, with nothing waited, where the window
// is not on X11.
enum class Waited { NOT_X11, INPUT, NO_INPUT };
Waited wait_for_input(SDL_Window* window, std::uint32_t ms);

// Whether the connection of SDL's window has input to read or Xlib holds
// events already; true where the window is not on X11.
bool input_waiting(SDL_Window* window);

// Asks for a borrowed window's structure events and exposures (SDL selects
// none on a window it did not create): SDL then follows its size, the
// SDL_SYSWMEVENT that window_destroyed looks at says when it is destroyed,
// and window_exposed's what is to be painted again.
bool watch_borrowed(SDL_Window* window);

// Whether an SDL_SYSWMEVENT reports the destruction of window.
bool window_destroyed(const SDL_Event& event, std::uint32_t window);

// Whether the event is an Expose of window (its area to be painted again),
// whose area it then puts in (x, y) and size.
bool window_exposed(const SDL_Event& event, std::uint32_t window, int& x, int& y, Size& size);

// Whether the event is a borrowed window's new size (a ConfigureNotify from
// watch_borrowed), which it then puts in size.
bool window_resized(const SDL_Event& event, std::uint32_t window, Size& size);

}  // namespace x11
