#include "platform/sdl/x11_paint.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11 {

namespace {

// Rectangles of one colour gathered before they are sent: a request of
// 4 KiB, a quarter of Xlib's request buffer.
constexpr int BATCH = 512;

struct Painter {
  Display* display;
  Window window;
  GC gc;
  int red_shift;  // where each 8-bit channel goes in a pixel
  int green_shift;
  int blue_shift;
  unsigned long pixels[PAINT_COLOURS];
  XRectangle rects[PAINT_COLOURS][BATCH];
  int counts[PAINT_COLOURS];
};

Painter painter;

void send_slot(int slot) {
  if (painter.counts[slot] == 0) return;
  XSetForeground(painter.display, painter.gc, painter.pixels[slot]);
  XFillRectangles(painter.display, painter.window, painter.gc, painter.rects[slot], painter.counts[slot]);
  painter.counts[slot] = 0;
}

// Where an 8-bit channel goes in a mask of 8 bits: its shift, or -1.
int channel_shift(unsigned long mask) {
  for (int shift = 0; shift + 8 <= 32; ++shift) {
    if (mask == 0xFFul << shift) return shift;
  }
  return -1;
}

}  // namespace

bool paint_open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return false;
  Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0 || attributes.visual == nullptr)
    return false;
  const Visual* visual = attributes.visual;
  const int red_shift = channel_shift(visual->red_mask);
  const int green_shift = channel_shift(visual->green_mask);
  const int blue_shift = channel_shift(visual->blue_mask);
  if ((visual->c_class != TrueColor && visual->c_class != DirectColor) || red_shift < 0 || green_shift < 0 ||
      blue_shift < 0)
    return false;
  XGCValues values;
  values.graphics_exposures = False;
  GC gc = XCreateGC(display, info.info.x11.window, GCGraphicsExposures, &values);
  if (gc == nullptr) return false;
  painter.display = display;
  painter.window = info.info.x11.window;
  painter.gc = gc;
  painter.red_shift = red_shift;
  painter.green_shift = green_shift;
  painter.blue_shift = blue_shift;
  for (int& count : painter.counts) count = 0;
  return true;
}

void paint_close() {
  if (painter.display != nullptr && painter.gc != nullptr) XFreeGC(painter.display, painter.gc);
  painter.display = nullptr;
  painter.gc = nullptr;
}

void paint_colour(int slot, std::uint32_t xrgb) {
  const unsigned long red = (xrgb >> 16) & 0xFF;
  const unsigned long green = (xrgb >> 8) & 0xFF;
  const unsigned long blue = xrgb & 0xFF;
  const unsigned long pixel = red << painter.red_shift | green << painter.green_shift | blue << painter.blue_shift;
  // A colour changed after some of its rectangles were gathered: those go
  // in the colour they were gathered for.
  if (pixel != painter.pixels[slot]) send_slot(slot);
  painter.pixels[slot] = pixel;
}

void paint_rect(int slot, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (painter.counts[slot] == BATCH) send_slot(slot);
  painter.rects[slot][painter.counts[slot]++] =
      XRectangle{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
                 static_cast<unsigned short>(height)};
}

void paint_send() {
  for (int slot = 0; slot < PAINT_COLOURS; ++slot) send_slot(slot);
}

void paint_flush() {
  paint_send();
  XFlush(painter.display);
}

}  // namespace x11
