// The screen's pixels as runs of one colour index, for the x11 way, which
// draws into its window with the X server's own solid fills (rectangles)
// instead of sending pixels: a frame's segments drawn again, the pixels of
// recoloured registers, a whole area. Plain C++: no X11 here.
#pragma once
#include <cstdint>

#include "platform/present/damage.hpp"
#include "platform/vga/framebuffer.hpp"
#include "platform/x11/replay.hpp"

namespace x11 {

// width x height screen pixels from (x, y), all of colour index `index`:
// one row (height 1) or one column (width 1) of the screen.
struct Run {
  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
  std::uint8_t index;
};

// Where runs go: take(context, run) for each.
struct RunSink {
  void (*take)(void* context, const Run& run);
  void* context;
};

// The runs of replay's segment line, in its colour.
void line_runs(const Replay& replay, const DrawnLine& line, const RunSink& sink);

// The pixels of the cells marked in cells whose index is in indices (bit i
// for index i), in runs along the rows.
void index_runs(const vga::Framebuffer& screen, const vga::DamageCells& cells, std::uint32_t indices,
                const RunSink& sink);

// Every pixel of rect, in runs along its rows.
void rect_runs(const vga::Framebuffer& screen, const vga::Rect& rect, const RunSink& sink);

}  // namespace x11
