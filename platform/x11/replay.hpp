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
// axis.
constexpr std::int32_t MAX_STEPS = vga::WIDTH > vga::HEIGHT ? vga::WIDTH : vga::HEIGHT;

// Pixels of a segment that its drawing changed, in a row (height 1, along a
// mostly horizontal segment) or a column (width 1, along a mostly vertical
// one), from (x, y).
struct LineRun {
  std::int16_t x;
  std::int16_t y;
  std::int16_t width;
  std::int16_t height;
};

// A segment drawn with fb_line_to in colour index colour: the runs of the
// pixels it changed are runs[first] to runs[first + count - 1] of its
// Replay, in drawing order: one per row (or column) it crosses, split where
// a pixel held that colour already.
struct DrawnLine {
  std::int16_t x0;
  std::int16_t y0;
  std::int16_t x1;
  std::int16_t y1;
  std::uint8_t colour;
  std::int32_t first;
  std::int32_t count;
};

// The most segments a frame lists; a frame that draws more is not lines_only.
constexpr int REPLAY_LINES = 32;
// A segment has at most a run per pixel.
constexpr int REPLAY_RUNS = REPLAY_LINES * MAX_STEPS;

struct Replay {
  // Nothing but the segments in lines and the recoloured registers' pixels
  // changed since the last replay_clear.
  bool lines_only;
  int line_count;
  DrawnLine lines[REPLAY_LINES];
  int run_count;
  LineRun runs[REPLAY_RUNS];
  std::uint32_t recoloured;  // bit i: register i was loaded with another colour
  // The cells that held pixels of a recoloured register when it was loaded
  // (its pixels drawn after lie on the segments).
  vga::DamageCells recoloured_cells;
  host_backend::DrawingWatch watch;
};

// Starts watching the drawing into replay, cleared, which is not lines_only
// until the next replay_clear (what was drawn before is not known).
// damage_unused: nothing else in the port looks at the damage, so the
// drawing marks none for its segments and text.
void replay_watch(Replay& replay, bool damage_unused);

// Stops watching.
void replay_unwatch();

// After a present: nothing listed, lines_only.
void replay_clear(Replay& replay);

// What replay_watch calls before a segment is drawn: the segment listed (not
// lines_only when the list is full) with the runs of its pixels that do not
// hold colour yet.
void replay_segment(Replay& replay, const vga::Framebuffer& screen, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                    std::int32_t y1, std::uint8_t colour);

}  // namespace x11
