// The X11 side of the desktop port where SDL has no X11 driver (Windows,
// macOS): no server to look at, no windows to borrow.
#include "platform/sdl/x11_paint.hpp"
#include "platform/sdl/x11_session.hpp"

namespace x11 {

bool can_borrow_windows() { return false; }
bool look_at_server(Server&) { return false; }
Lookup find_window(std::uint32_t&, Size&) { return Lookup::NO_SERVER; }
bool drawable_whole(std::uint32_t, const Size&) { return true; }
void let_go_of_server() {}
void end_if_server_lost() {}
void take_over_errors(std::uint32_t, bool) {}
std::uint32_t window_id(SDL_Window*) { return 0; }
bool watch_borrowed(SDL_Window*) { return false; }
Waited wait_for_input(SDL_Window*, std::uint32_t) { return Waited::NOT_X11; }
bool input_waiting(SDL_Window*) { return true; }
bool window_destroyed(const SDL_Event&, std::uint32_t) { return false; }
bool window_exposed(const SDL_Event&, std::uint32_t, int&, int&, Size&) { return false; }
bool window_resized(const SDL_Event&, std::uint32_t, Size&) { return false; }
bool paint_open(SDL_Window*) { return false; }
void paint_close() {}
void paint_colour(int, std::uint32_t) {}
void paint_rect(int, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void paint_point(std::uint32_t, std::int32_t, std::int32_t) {}
void paint_send() {}
void paint_flush() {}

}  // namespace x11
