// The screen's pixels as runs of one colour index, for a port that draws
// into its window with the display's own solid fills (an X server's
// rectangles) instead of sending pixels: a frame's segments drawn again, the
// pixels of recoloured registers, a whole area. Plain C++, freestanding.
#pragma once
#include <cstdint>

#include "platform/present/damage.hpp"
#include "platform/vga/framebuffer.hpp"

namespace vga {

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

// The pixels fb_line_to sets for line, in the line's colour, but for those
// it noted unchanged: along a mostly horizontal line one run per row it
// crosses, along a mostly vertical one one per column (split where a pixel
// was left as it was).
void line_runs(const DrawnLine& line, const RunSink& sink);

// The pixels of the cells marked in cells (bits as in Damage::cells) whose
// index is in indices (bit i for index i), in runs along the rows.
void index_runs(const Framebuffer& screen, const std::uint64_t (&cells)[DAMAGE_CELLS_DOWN][2], std::uint32_t indices,
                const RunSink& sink);

// Every pixel of rect, in runs along its rows.
void rect_runs(const Framebuffer& screen, const Rect& rect, const RunSink& sink);

}  // namespace vga
