// What changed on the in-memory screen since it was last shown, as a few
// rectangles. A windowed port's drawing calls mark, in a DamageTracker, the
// cells they draw on and the palette registers they recolour; when the screen
// is shown, the marks become rectangles. The tracker reads the screen only to
// find the pixels of a recoloured register. Plain C++, freestanding: every
// windowed port builds it, WebAssembly included.
#pragma once
#include <cstdint>

#include "platform/vga/framebuffer.hpp"
#include "platform/vga/geometry.hpp"
#include "platform/vga/raster.hpp"

namespace vga {

// Pixels left <= x < right, top <= y < bottom.
struct Rect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

inline bool rect_empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The smallest rectangle holding both; an empty one adds nothing.
inline Rect rect_union(const Rect& a, const Rect& b) {
  if (rect_empty(a)) return b;
  if (rect_empty(b)) return a;
  return Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
              a.bottom > b.bottom ? a.bottom : b.bottom};
}

// Damage is marked in cells of 8 x 8 pixels (each pixel row of a cell is one
// 64-bit word of the screen): 80 cells across the screen, 60 down.
constexpr std::int32_t DAMAGE_CELL_WIDTH = 8;   // pixels
constexpr std::int32_t DAMAGE_CELL_HEIGHT = 8;  // pixels
constexpr std::int32_t DAMAGE_CELLS_ACROSS = WIDTH / DAMAGE_CELL_WIDTH;
constexpr std::int32_t DAMAGE_CELLS_DOWN = HEIGHT / DAMAGE_CELL_HEIGHT;

// The most rectangles a Damage holds.
constexpr int DAMAGE_RECTS = 64;

// A segment the frame drew with fb_line_to, in colour index color.
// unchanged: bit i (of word i / 64) is set when the segment's i-th pixel on
// screen, in drawing order, held that colour already, so drawing it changed
// nothing and a host doing the frame again may leave it out (noted by
// fb_line_to_noting; all clear, every pixel counts).
struct DrawnLine {
  std::int16_t x0;
  std::int16_t y0;
  std::int16_t x1;
  std::int16_t y1;
  std::uint8_t color;
  std::uint64_t unchanged[RASTER_STEP_WORDS];
};

// The most segments a Damage lists; a frame that draws more lists the first
// ones and is not lines_only.
constexpr int DAMAGE_LINES = 32;

struct Damage {
  int count;  // rectangles in use; 0 when nothing changed
  Rect rects[DAMAGE_RECTS];
  // The marked cells the rectangles were made of (cell c of cell row r: bit
  // c % 64 of cells[r][c / 64]). The rectangles also cover cells that did
  // not change: a host that keeps a copy of what it showed redoes only these.
  std::uint64_t cells[DAMAGE_CELLS_DOWN][2];
  // What the frame did, for a host that does it again on its display rather
  // than copy pixels: when lines_only, all that changed since the last show
  // is these segments, drawn in this order, and the pixels of the registers
  // in recoloured, which all lie in marked cells.
  bool lines_only;
  int line_count;
  DrawnLine lines[DAMAGE_LINES];
  std::uint32_t recoloured;  // bit i: register i was loaded with another colour
  // The marked cells that held pixels of a recoloured register when it was
  // loaded (bits as in cells; its pixels drawn after lie on the segments):
  // every cell when so many were recoloured that the whole screen was
  // marked.
  std::uint64_t recoloured_cells[DAMAGE_CELLS_DOWN][2];
};

struct DamageTracker {
  std::uint64_t cells[DAMAGE_CELLS_DOWN][2];  // cell c of cell row r: bit c % 64 of cells[r][c / 64]
  std::int32_t top;                           // marked cell rows lie in top <= r < bottom
  std::int32_t bottom;
  std::uint32_t recoloured;  // bit i: register i was loaded with another colour
  bool lines_only;           // nothing but the segments in lines was drawn since the last collect
  int line_count;
  DrawnLine lines[DAMAGE_LINES];
  std::uint64_t recoloured_cells[DAMAGE_CELLS_DOWN][2];  // as Damage's, while collecting
};

// The whole screen as one rectangle and every cell (not lines_only).
void damage_whole_screen(Damage& damage);

// The whole screen, as when the mode is entered or left.
void damage_mark_all(DamageTracker& tracker);

// The cells of a rectangle, clipped to the screen (a change other than a
// segment).
void damage_mark_rect(DamageTracker& tracker, const Rect& rect);

// The cells of the pixels that fb_line_to sets for the segment
// (x0, y0)-(x1, y1) in colour index color; the segment is listed, and
// returned for its unchanged pixels to be noted as it is drawn (nullptr when
// the list is full).
DrawnLine* damage_mark_line(DamageTracker& tracker, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                            std::uint8_t color);

// The cells of the text cells that fb_out_text draws text into from the
// pen's text position.
void damage_mark_text(DamageTracker& tracker, const Pen& pen, const char* text);

// The first cell from `from` on, in a row of cells given as its two words,
// that is marked (want_set) or not; DAMAGE_CELLS_ACROSS when there is none.
std::int32_t damage_next_cell(std::uint64_t low, std::uint64_t high, std::int32_t from, bool want_set);

// Register index now holds another colour: the cells holding its pixels,
// found on the screen now (those drawn in it from here on lie on the
// segments listed), are to be shown anew.
void damage_mark_recoloured(DamageTracker& tracker, const Framebuffer& screen, std::int32_t index);

// Rectangles covering every marked cell, and the cells of the screen whose
// register was recoloured, few and tight, with the segments drawn; the marks
// are cleared.
void damage_collect(DamageTracker& tracker, Damage& damage);

}  // namespace vga
