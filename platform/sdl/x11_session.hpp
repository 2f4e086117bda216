// What the desktop port does with X11 itself, beside SDL: looking at the
// server before SDL starts (its screens, the window a hack is to draw into),
// Xlib's error handlers, and the structure events of a borrowed window.
// Built where SDL has its X11 driver; elsewhere x11_absent.cpp stands in
// (no server, no hack mode).
#pragma once
#include <SDL.h>

#include <cstdint>

namespace x11 {

// Exit status when the X server goes away under the program.
constexpr int DISPLAY_GONE_STATUS = 3;

// Whether this build can draw into windows it did not create (--root,
// --window-id).
bool can_borrow_windows();

struct Server {
  int screens;
  int default_screen;  // the one DISPLAY names (:N.S)
};

// Looks at the server DISPLAY names, over a connection of its own. False
// when there is none.
bool look_at_server(Server& server);

enum class Lookup { NO_SERVER, NO_WINDOW, FOUND };

struct Size {
  int width = 0;
  int height = 0;
};

// Whether window exists on that server (over the same connection), and its
// size; window 0 stands for the root window of the default screen, whose id
// is then put in window.
Lookup find_window(std::uint32_t& window, Size& size);

// The most pixels of a window drawn into: 2 GiB of 32-bit pixels. Beyond
// that the sizes of one picture overflow in SDL and Xlib, and a window of
// 32767 x 32767 aborted in libxcb.
constexpr std::int64_t MAX_WINDOW_PIXELS = std::int64_t{1} << 29;

// Whether a window of that size can be drawn into; when not, says so on
// standard error in one line naming the window.
bool drawable_whole(std::uint32_t window, const Size& size);

// Closes that connection; called once SDL has made its own. Held open till
// then, since a server whose last client leaves resets itself and refuses
// connections meanwhile (Xvfb does), which SDL's would then be. From the
// first look on, a lost connection ends the process as take_over_errors says.
void let_go_of_server();

// Where the server was looked at and now takes no connection (it went away
// while SDL started), ends the process as a lost connection does.
void end_if_server_lost();

// From here on, an X error saying that `window` is gone (BadWindow,
// BadDrawable) ends the process at once: silently with status 0 when the
// window is borrowed (a hack whose window went away), with a line on
// standard error and DISPLAY_GONE_STATUS otherwise; other X errors are
// ignored. A lost connection to the server ends it with a line on standard
// error and DISPLAY_GONE_STATUS. Both replace SDL's handlers, which can
// deadlock there; call again after SDL has made the renderer, as it sets
// handlers of its own while making one. For SDL on X11 only.
void take_over_errors(std::uint32_t window, bool borrowed);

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
