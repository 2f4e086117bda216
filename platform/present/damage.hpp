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

// The part of a that lies in b (empty when none does).
inline Rect rect_within(const Rect& a, const Rect& b) {
  return Rect{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
              a.bottom < b.bottom ? a.bottom : b.bottom};
}

// Damage is marked in cells of 8 x 8 pixels (each pixel row of a cell is one
// 64-bit word of the screen): 80 cells across the screen, 60 down.
constexpr std::int32_t DAMAGE_CELL_WIDTH = 8;   // pixels
constexpr std::int32_t DAMAGE_CELL_HEIGHT = 8;  // pixels
constexpr std::int32_t DAMAGE_CELLS_ACROSS = WIDTH / DAMAGE_CELL_WIDTH;
constexpr std::int32_t DAMAGE_CELLS_DOWN = HEIGHT / DAMAGE_CELL_HEIGHT;

// The most rectangles a Damage holds.
constexpr int DAMAGE_RECTS = 64;

// Marks of cells: cell c of cell row r is bit c % 64 of cells[r][c / 64].
typedef std::uint64_t DamageCells[DAMAGE_CELLS_DOWN][2];

struct Damage {
  int count;  // rectangles in use; 0 when nothing changed
  Rect rects[DAMAGE_RECTS];
  // The marked cells the rectangles were made of. The rectangles also cover
  // cells that did not change: a host that keeps a copy of what it showed
  // redoes only these.
  DamageCells cells;
};

struct DamageTracker {
  DamageCells cells;
  std::int32_t top;  // marked cell rows lie in top <= r < bottom
  std::int32_t bottom;
  std::uint32_t recoloured;  // bit i: register i was loaded with another colour
};

// The whole screen as one rectangle and every cell.
void damage_whole_screen(Damage& damage);

// The whole screen, as when the mode is entered or left.
void damage_mark_all(DamageTracker& tracker);

// The cells of a rectangle, clipped to the screen (a change other than a
// segment).
void damage_mark_rect(DamageTracker& tracker, const Rect& rect);

// The cells of the pixels that fb_line_to sets for the segment
// (x0, y0)-(x1, y1).
void damage_mark_line(DamageTracker& tracker, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

// The cells of the text cells that fb_out_text draws text into from the
// pen's text position.
void damage_mark_text(DamageTracker& tracker, const Pen& pen, const char* text);

// The first cell from `from` on, in a row of cells given as its two words,
// that is marked (want_set) or not; DAMAGE_CELLS_ACROSS when there is none.
std::int32_t damage_next_cell(std::uint64_t low, std::uint64_t high, std::int32_t from, bool want_set);

// Register index now holds another colour: the cells holding its pixels,
// found on the screen now (those drawn in it from here on are marked as
// they are drawn), are to be shown anew. found, unless null, gets those
// cells added: every cell once more registers changed than are searched;
// none for a register loaded again since the last collect, whose pixels
// were found already.
void damage_mark_recoloured(DamageTracker& tracker, const Framebuffer& screen, std::int32_t index,
                            DamageCells* found = nullptr);

// Rectangles covering every marked cell, few and tight; the marks are
// cleared.
void damage_collect(DamageTracker& tracker, Damage& damage);

}  // namespace vga
