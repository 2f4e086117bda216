// What a frame did, as the x11 way does it again with the X server's fills
// (sdl_present.hpp): the segments it drew, in order, each with the pixels it
// found in its colour already (drawing them changed nothing, so they need
// not be painted), and the registers it recoloured with the cells that held
// their pixels. Gathered by watching the drawing (host_backend's
// DrawingWatch) from one present to the next. Plain C++: no X11 here.
#pragma once
#include <cstdint>

#include "platform/host/host.hpp"
#include "platform/present/damage.hpp"
#include "platform/vga/framebuffer.hpp"

namespace x11 {

// The most pixels a segment has on screen, one per step along its major
// axis, and the 64-bit words of a bit for each.
constexpr std::int32_t MAX_STEPS = vga::WIDTH > vga::HEIGHT ? vga::WIDTH : vga::HEIGHT;
constexpr int STEP_WORDS = (MAX_STEPS + 63) / 64;

// A segment drawn with fb_line_to in colour index colour. unchanged: bit i
// (of word i / 64) is set when its i-th pixel on screen, in drawing order,
// held that colour already.
struct DrawnLine {
  std::int16_t x0;
  std::int16_t y0;
  std::int16_t x1;
  std::int16_t y1;
  std::uint8_t colour;
  std::uint64_t unchanged[STEP_WORDS];
};

// The most segments a frame lists; a frame that draws more is not lines_only.
constexpr int REPLAY_LINES = 32;

struct Replay {
  // Nothing but the segments in lines and the recoloured registers' pixels
  // changed since the last replay_clear.
  bool lines_only;
  int line_count;
  DrawnLine lines[REPLAY_LINES];
  std::uint32_t recoloured;  // bit i: register i was loaded with another colour
  // The cells that held pixels of a recoloured register when it was loaded
  // (its pixels drawn after lie on the segments).
  vga::DamageCells recoloured_cells;
  host_backend::DrawingWatch watch;
};

// Starts watching the drawing into replay, cleared, which is not lines_only
// until the next replay_clear (what was drawn before is not known).
void replay_watch(Replay& replay);

// Stops watching.
void replay_unwatch();

// After a present: nothing listed, lines_only.
void replay_clear(Replay& replay);

// What replay_watch calls before a segment is drawn: the segment listed (not
// lines_only when the list is full) and its pixels that hold colour noted.
void replay_segment(Replay& replay, const vga::Framebuffer& screen, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                    std::int32_t y1, std::uint8_t colour);

}  // namespace x11
