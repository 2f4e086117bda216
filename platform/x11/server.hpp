// An X server as a program drawing into it sees it, over Xlib: looking at it
// (its screens, the window a hack is to draw into) over a connection that
// is then kept or closed, Xlib's error handlers. Shared by the desktop port
// on X11 and the hack.
#pragma once
#include <cstdint>

struct _XDisplay;

namespace x11 {

// Exit status when the X server goes away under the program.
constexpr int DISPLAY_GONE_STATUS = 3;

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

// The window a hack draws into, found on the server (the connection above):
// window_id when given (has_window_id); else the one XSCREENSAVER_WINDOW
// names, or the root window when it is unset or empty, as XScreenSaver's
// hacks take --window-id and --root. False, with the reason said on
// standard error in one line, when it is no window of the server or one too
// large to draw into; true with window 0 when there is no server (the run
// then says there is no display, as it does anywhere).
bool find_hack_window(bool has_window_id, std::uint32_t window_id, std::uint32_t& window);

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

// That connection, kept open from here on for a program that draws over it
// itself; null when there is none.
_XDisplay* keep_server_connection();

// Whether input from the server is there within ms milliseconds (0: now),
// or events were read from it already.
bool input_within(_XDisplay* display, int ms);

}  // namespace x11
