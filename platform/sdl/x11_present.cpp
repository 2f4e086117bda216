/*
 * Passes a presenter's window size, exposed areas and redraw request to the X11 frame painter,
 * which paints over SDL's own display connection.
 */
#include "platform/sdl/x11_present.hpp"

#include <SDL_syswm.h>

#include "platform/x11/paint.hpp"

namespace sdl {

bool open_x11(Presenter& p) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(p.window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
      !x11::paint_open(info.info.x11.display, info.info.x11.window))
    return false;
  x11::frame_open(p.frame);
  return true;
}

void close_x11(Presenter& p) {
  x11::frame_close(p.frame);
  x11::paint_close();
}

bool show_x11(Presenter& p, const vga::Framebuffer& screen, const char* text) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(p.window, &width, &height);
  // The request is handed on once; a redraw already pending in the frame stays set.
  if (p.redraw) p.frame.redraw = true;
  p.redraw = false;
  x11::frame_paint(p.frame, screen, width, height, p.exposed, p.exposed_count, text);
  return true;
}

}  // namespace sdl
