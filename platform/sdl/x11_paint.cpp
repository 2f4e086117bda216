#include "platform/sdl/x11_paint.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11 {

namespace {

// Rectangles of one colour gathered before they are sent: a request of
// 4 KiB, a quarter of Xlib's request buffer.
constexpr int BATCH = 512;

// Points, each of a colour of its own (a shrunk picture's), gathered before
// they are sent by colour: POINTS at most, of POINT_COLOURS colours at most,
// found through a hash table of COLOUR_TABLE entries.
constexpr int POINTS = 4096;
constexpr int POINT_COLOURS = 256;
constexpr int COLOUR_TABLE = 512;

struct Points {
  XPoint at[POINTS];
  std::uint16_t group[POINTS];  // the point's colour, as an index into colours
  int count;
  std::uint32_t colours[POINT_COLOURS];
  int sizes[POINT_COLOURS];
  int groups;
  std::int16_t table[COLOUR_TABLE];  // a colour's index, or -1
  XPoint sorted[POINTS];             // the points, colour by colour, as they are sent
};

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
Points points;

unsigned long pixel_of(std::uint32_t xrgb) {
  const unsigned long red = (xrgb >> 16) & 0xFF;
  const unsigned long green = (xrgb >> 8) & 0xFF;
  const unsigned long blue = xrgb & 0xFF;
  return red << painter.red_shift | green << painter.green_shift | blue << painter.blue_shift;
}

void clear_points() {
  points.count = 0;
  points.groups = 0;
  for (std::int16_t& entry : points.table) entry = -1;
}

// The points gathered, one request of points a colour.
void send_points() {
  if (points.count == 0) return;
  int starts[POINT_COLOURS];
  int start = 0;
  for (int g = 0; g < points.groups; ++g) {
    starts[g] = start;
    start += points.sizes[g];
  }
  for (int i = 0; i < points.count; ++i) points.sorted[starts[points.group[i]]++] = points.at[i];
  for (int g = 0; g < points.groups; ++g) {
    XSetForeground(painter.display, painter.gc, pixel_of(points.colours[g]));
    XDrawPoints(painter.display, painter.window, painter.gc, points.sorted + starts[g] - points.sizes[g],
                points.sizes[g], CoordModeOrigin);
  }
  clear_points();
}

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
  clear_points();
  return true;
}

void paint_close() {
  if (painter.display != nullptr && painter.gc != nullptr) XFreeGC(painter.display, painter.gc);
  painter.display = nullptr;
  painter.gc = nullptr;
}

void paint_colour(int slot, std::uint32_t xrgb) {
  const unsigned long pixel = pixel_of(xrgb);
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

// Where a colour's search in the table starts: Fibonacci hashing into its
// 9 bits (COLOUR_TABLE entries), then the entries after.
std::uint32_t first_entry(std::uint32_t xrgb) { return (xrgb * 2654435769u) >> 23; }

void paint_point(std::uint32_t xrgb, std::int32_t x, std::int32_t y) {
  if (points.count == POINTS) send_points();
  std::uint32_t entry = first_entry(xrgb);
  while (points.table[entry] >= 0 && points.colours[points.table[entry]] != xrgb) entry = (entry + 1) % COLOUR_TABLE;
  if (points.table[entry] < 0) {
    if (points.groups == POINT_COLOURS) {
      send_points();
      entry = first_entry(xrgb);
    }
    points.table[entry] = static_cast<std::int16_t>(points.groups);
    points.colours[points.groups] = xrgb;
    points.sizes[points.groups++] = 0;
  }
  const int group = points.table[entry];
  ++points.sizes[group];
  points.group[points.count] = static_cast<std::uint16_t>(group);
  points.at[points.count++] = XPoint{static_cast<short>(x), static_cast<short>(y)};
}

void paint_send() {
  for (int slot = 0; slot < PAINT_COLOURS; ++slot) send_slot(slot);
  send_points();
}

void paint_flush() {
  paint_send();
  XFlush(painter.display);
}

}  // namespace x11
