// The x11 way of showing the screen: each frame done again in a window
// with the X server's own fills (paint.hpp), from the record of what it
// drew (replay.hpp), as screen saver hacks draw their lines with X
// requests. At the window's whole factor the frame's segments go as runs of
// their colour (runs.hpp), then the pixels of the recoloured registers; in
// a window smaller than the screen (a preview), the shown pixels over them
// (shrunk_marks.hpp), each made from the screen and sent as a point. A
// frame that drew anything else, or a window to paint anew, paints the
// whole picture. Areas of the window exposed since the last frame are
// painted again from the screen. Used by the desktop port on X11 and by the
// hack; neither SDL nor any other toolkit here.
#pragma once
#include <cstdint>

#include "platform/present/damage.hpp"
#include "platform/present/downscale.hpp"
#include "platform/vga/framebuffer.hpp"
#include "platform/vga/geometry.hpp"
#include "platform/x11/replay.hpp"
#include "platform/x11/shrunk_marks.hpp"

namespace x11 {

struct Frame {
  bool redraw;                                               // the next frame paints the whole picture
  bool shrunk;                                               // the last frame was shown shrunk
  vga::Size small_size;                                      // its size then
  vga::Rect text_box;                                        // the pixels of the picture the last text covered
  std::uint32_t text_pixels[vga::CELL_HEIGHT * vga::WIDTH];  // the text, before it is painted
  Replay replay;                                             // what the frame drew
  vga::Shrink shrink;                                        // shrinking to small_size, a pixel at a time
  ShrunkMarks marks;                                         // the shrunk pixels a frame changed
};

// Starts watching the drawing into frame (the whole picture painted first).
void frame_open(Frame& frame);

// Stops watching.
void frame_close(Frame& frame);

// Paints the frame into the window painted (paint_open), width x height:
// the picture at the largest whole factor that fits, centred on black, or
// shrunk to fit when the window is smaller than the screen. exposed: count
// areas of the window to paint again. text, unless null or empty, goes over
// the picture one cell in from its top-left corner, white on black, at the
// picture's scale.
void frame_paint(Frame& frame, const vga::Framebuffer& screen, std::int32_t width, std::int32_t height,
                 const vga::Rect* exposed, int count, const char* text);

}  // namespace x11
