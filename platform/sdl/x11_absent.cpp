// The X11 side of the desktop port where SDL has no X11 driver (Windows,
// macOS): no server to look at, no windows to borrow.
#include "platform/sdl/x11_present.hpp"
#include "platform/sdl/x11_session.hpp"

namespace x11 {

bool can_borrow_windows() { return false; }
bool look_at_server(Server&) { return false; }
Lookup find_window(std::uint32_t&, Size&) { return Lookup::NO_SERVER; }
bool drawable_whole(std::uint32_t, const Size&) { return true; }
bool find_hack_window(bool, std::uint32_t, std::uint32_t& window) {
  window = 0;
  return true;
}
void let_go_of_server() {}
_XDisplay* keep_server_connection() { return nullptr; }
bool input_within(_XDisplay*, int) { return true; }
void end_if_server_lost() {}
void take_over_errors(std::uint32_t, bool) {}
std::uint32_t window_id(SDL_Window*) { return 0; }
bool watch_borrowed(SDL_Window*) { return false; }
Waited wait_for_input(SDL_Window*, std::uint32_t) { return Waited::NOT_X11; }
bool input_waiting(SDL_Window*) { return true; }
bool window_destroyed(const SDL_Event&, std::uint32_t) { return false; }
bool window_exposed(const SDL_Event&, std::uint32_t, int&, int&, Size&) { return false; }
bool window_resized(const SDL_Event&, std::uint32_t, Size&) { return false; }

}  // namespace x11

namespace sdl {

bool open_x11(Presenter&) { return false; }
void close_x11(Presenter&) {}
bool show_x11(Presenter&, const vga::Framebuffer&, const char*) { return false; }

}  // namespace sdl
