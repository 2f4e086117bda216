#include "platform/x11/paint.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

// The requests go through XCB, on the Xlib connection (Xlib hands over
// its own requests first, so all keep their order): flushing through Xlib
// would also try to read the connection, twice a frame, for events nobody
// waits for here.
namespace x11 {

namespace {

// Rectangles of one colour gathered before they are sent: a request of
// 4 KiB at most.
constexpr int BATCH = 512;

// Points, each of a colour of its own (a shrunk picture's), gathered before
// they are sent by colour: POINTS at most, of POINT_COLOURS colours at most,
// found through a hash table of COLOUR_TABLE entries.
constexpr int POINTS = 4096;
constexpr int POINT_COLOURS = 256;
constexpr int COLOUR_TABLE = 512;

struct Points {
  xcb_point_t at[POINTS];
  std::uint16_t group[POINTS];  // the point's colour, as an index into colours
  int count;
  std::uint32_t colours[POINT_COLOURS];
  int sizes[POINT_COLOURS];
  int groups;
  std::int16_t table[COLOUR_TABLE];  // a colour's index, or -1
  xcb_point_t sorted[POINTS];        // the points, colour by colour, as they are sent
};

struct Painter {
  xcb_connection_t* connection;  // nullptr when closed
  xcb_window_t window;
  xcb_gcontext_t gc;
  int red_shift;  // where each 8-bit channel goes in a pixel
  int green_shift;
  int blue_shift;
  std::uint32_t pixels[PAINT_COLOURS];
  xcb_rectangle_t rects[PAINT_COLOURS][BATCH];
  int counts[PAINT_COLOURS];
};

Painter painter;
Points points;

void set_foreground(std::uint32_t pixel) { xcb_change_gc(painter.connection, painter.gc, XCB_GC_FOREGROUND, &pixel); }

std::uint32_t pixel_of(std::uint32_t xrgb) {
  const std::uint32_t red = (xrgb >> 16) & 0xFF;
  const std::uint32_t green = (xrgb >> 8) & 0xFF;
  const std::uint32_t blue = xrgb & 0xFF;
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
    set_foreground(pixel_of(points.colours[g]));
    xcb_poly_point(painter.connection, XCB_COORD_MODE_ORIGIN, painter.window, painter.gc,
                   static_cast<std::uint32_t>(points.sizes[g]), points.sorted + starts[g] - points.sizes[g]);
  }
  clear_points();
}

void send_slot(int slot) {
  if (painter.counts[slot] == 0) return;
  set_foreground(painter.pixels[slot]);
  xcb_poly_fill_rectangle(painter.connection, painter.window, painter.gc,
                          static_cast<std::uint32_t>(painter.counts[slot]), painter.rects[slot]);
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

bool paint_open(_XDisplay* display, unsigned long window) {
  XWindowAttributes attributes;
  if (display == nullptr || XGetWindowAttributes(display, window, &attributes) == 0 || attributes.visual == nullptr)
    return false;
  const Visual* visual = attributes.visual;
  const int red_shift = channel_shift(visual->red_mask);
  const int green_shift = channel_shift(visual->green_mask);
  const int blue_shift = channel_shift(visual->blue_mask);
  if ((visual->c_class != TrueColor && visual->c_class != DirectColor) || red_shift < 0 || green_shift < 0 ||
      blue_shift < 0)
    return false;
  xcb_connection_t* connection = XGetXCBConnection(display);
  const auto window_id = static_cast<xcb_window_t>(window);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  const std::uint32_t no_exposures = 0;
  xcb_create_gc(connection, gc, window_id, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
  painter.connection = connection;
  painter.window = window_id;
  painter.gc = gc;
  painter.red_shift = red_shift;
  painter.green_shift = green_shift;
  painter.blue_shift = blue_shift;
  for (int& count : painter.counts) count = 0;
  clear_points();
  return true;
}

void paint_close() {
  if (painter.connection != nullptr) xcb_free_gc(painter.connection, painter.gc);
  painter.connection = nullptr;
}

void paint_colour(int slot, std::uint32_t xrgb) {
  const std::uint32_t pixel = pixel_of(xrgb);
  // A colour changed after some of its rectangles were gathered: those go
  // in the colour they were gathered for.
  if (pixel != painter.pixels[slot]) send_slot(slot);
  painter.pixels[slot] = pixel;
}

void paint_rect(int slot, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (painter.counts[slot] == BATCH) send_slot(slot);
  painter.rects[slot][painter.counts[slot]++] =
      xcb_rectangle_t{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height)};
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
  points.at[points.count++] = xcb_point_t{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

void paint_send() {
  for (int slot = 0; slot < PAINT_COLOURS; ++slot) send_slot(slot);
  send_points();
}

void paint_flush() {
  paint_send();
  xcb_flush(painter.connection);
}

}  // namespace x11
