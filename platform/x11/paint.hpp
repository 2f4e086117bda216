// Drawing into a window with the X server's own solid fills, for the x11
// way (frame.hpp): the pixels that changed go as rectangles of one colour
// each, gathered by colour and sent in a few requests a frame; the server
// fills them itself, so the program neither scales pixels nor shares an
// image with the server. Over XCB, on an Xlib connection.
#pragma once
#include <cstdint>

// Xlib's connection (Display), named without Xlib's header and its macros.
struct _XDisplay;

namespace x11 {

// The colours a frame paints with: the 16 palette registers and two more
// (the text's ink and paper).
constexpr int PAINT_COLOURS = 18;

// Whether window on display can be painted: its visual is TrueColor (or
// DirectColor, which SDL picks for the windows it makes, with a colormap of
// its own) with 8-bit red, green and blue channels, so that a pixel shows
// just as the same pixel of a 32-bit picture put into the window does. Sets
// up painting into it. Says nothing when not.
bool paint_open(_XDisplay* display, unsigned long window);

void paint_close();

// The colour of slot: 0x00RRGGBB (a pixel of vga::PixelFormat::XRGB8888).
void paint_colour(int slot, std::uint32_t xrgb);

// A rectangle of the window to fill in slot's colour, sent with the others
// of its colour by paint_send (or sooner, when a colour has many).
void paint_rect(int slot, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

// A pixel of the window to set to xrgb (0x00RRGGBB), a colour of its own
// rather than a slot's (a shrunk picture's), sent with the others of its
// colour by paint_send (or sooner, when many are gathered).
void paint_point(std::uint32_t xrgb, std::int32_t x, std::int32_t y);

// Puts the rectangles and points gathered so far into the requests to the
// server, the ones gathered later to be drawn over them. What is gathered
// between two sends is drawn in no particular order.
void paint_send();

// The same, and the requests go to the server now.
void paint_flush();

}  // namespace x11
