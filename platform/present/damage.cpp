#include "platform/present/damage.hpp"

#include "platform/vga/raster.hpp"

namespace vga {

namespace {

// How the marked cells become rectangles. Runs of marked cells in a cell row
// at most GAP_CELLS apart are one run; a rectangle takes a run of the next
// cell row that touches it as long as it then covers at most WASTE pixels
// that were not marked. A long diagonal line so becomes a chain of small
// squares rather than one box over most of the screen.
constexpr std::int32_t GAP_CELLS = 4;
constexpr std::int32_t WASTE = 2048;

// More palette registers than this changed at once: the whole screen is
// shown afresh rather than searched for each.
constexpr int SEARCHED_REGISTERS = 2;

constexpr std::int32_t CELL_PIXELS = DAMAGE_CELL_WIDTH * DAMAGE_CELL_HEIGHT;
constexpr std::uint64_t HIGH_CELLS = (std::uint64_t{1} << (DAMAGE_CELLS_ACROSS - 64)) - 1;

// Marks the cells of the box from (x0, y0) to (x1, y1), corners included.
void mark_box(DamageTracker& tracker, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  const std::int32_t first = (x0 < x1 ? x0 : x1) / DAMAGE_CELL_WIDTH;
  const std::int32_t last = (x0 < x1 ? x1 : x0) / DAMAGE_CELL_WIDTH;
  std::uint64_t bits[2] = {0, 0};
  for (std::int32_t c = first; c <= last; ++c) bits[c >> 6] |= std::uint64_t{1} << (c & 63);
  const std::int32_t top = (y0 < y1 ? y0 : y1) / DAMAGE_CELL_HEIGHT;
  const std::int32_t bottom = (y0 < y1 ? y1 : y0) / DAMAGE_CELL_HEIGHT;
  for (std::int32_t r = top; r <= bottom; ++r) {
    tracker.cells[r][0] |= bits[0];
    tracker.cells[r][1] |= bits[1];
  }
  if (top < tracker.top) tracker.top = top;
  if (bottom + 1 > tracker.bottom) tracker.bottom = bottom + 1;
}

// 16 pixels side by side, and what comparing two such gives: GCC and Clang
// build them from the target's SIMD instructions (SSE2, WebAssembly SIMD).
typedef std::uint8_t Pixels16 __attribute__((vector_size(16)));
typedef std::int8_t Matches16 __attribute__((vector_size(16)));

// Marks the cells where the screen holds index, also in found unless null:
// 16 pixels (two cells) of each of a cell row's 8 pixel rows at a time.
void mark_index(DamageTracker& tracker, const Framebuffer& screen, std::uint8_t index, DamageCells* found) {
  Pixels16 wanted;
  for (int i = 0; i < 16; ++i) wanted[i] = index;
  for (std::int32_t r = 0; r < DAMAGE_CELLS_DOWN; ++r) {
    const std::uint8_t* rows = screen.pixels + r * DAMAGE_CELL_HEIGHT * WIDTH;
    std::uint64_t bits[2] = {0, 0};
    for (std::int32_t c = 0; c < DAMAGE_CELLS_ACROSS; c += 2) {
      Matches16 found{};
      for (std::int32_t y = 0; y < DAMAGE_CELL_HEIGHT; ++y) {
        Pixels16 pixels;
        __builtin_memcpy(&pixels, rows + y * WIDTH + c * DAMAGE_CELL_WIDTH, sizeof pixels);
        found |= reinterpret_cast<Matches16>(pixels == wanted);
      }
      std::uint64_t halves[2];
      __builtin_memcpy(halves, &found, sizeof halves);
      bits[c >> 6] |= static_cast<std::uint64_t>(halves[0] != 0) << (c & 63);
      bits[(c + 1) >> 6] |= static_cast<std::uint64_t>(halves[1] != 0) << ((c + 1) & 63);
    }
    if ((bits[0] | bits[1]) == 0) continue;
    tracker.cells[r][0] |= bits[0];
    tracker.cells[r][1] |= bits[1];
    if (found != nullptr) {
      (*found)[r][0] |= bits[0];
      (*found)[r][1] |= bits[1];
    }
    if (r < tracker.top) tracker.top = r;
    if (r + 1 > tracker.bottom) tracker.bottom = r + 1;
  }
}

void mark_every_cell(DamageCells& cells) {
  for (auto& row : cells) {
    row[0] = ~std::uint64_t{0};
    row[1] = HIGH_CELLS;
  }
}

// Rectangles in cells while they are gathered.
std::int32_t area(const Rect& r) { return (r.right - r.left) * (r.bottom - r.top); }

struct Gathering {
  Damage& damage;
  std::int32_t marked[DAMAGE_RECTS];  // cells of the runs each rectangle took
  int open[DAMAGE_RECTS];             // the rectangles reaching the cell row above or this one
  int open_count;
};

// Rectangles that did not reach the cell row above row r are finished.
void start_row(Gathering& g, std::int32_t r) {
  int kept = 0;
  for (int k = 0; k < g.open_count; ++k) {
    if (g.damage.rects[g.open[k]].bottom >= r) g.open[kept++] = g.open[k];
  }
  g.open_count = kept;
}

// Adds the run of cells left <= c < right of cell row r: to an open
// rectangle that it touches, if that stays tight enough; else as a rectangle
// of its own; when all rectangles are in use, to the one that grows least.
void add_run(Gathering& g, std::int32_t r, std::int32_t left, std::int32_t right) {
  Damage& damage = g.damage;
  const Rect run{left, r, right, r + 1};
  for (int k = 0; k < g.open_count; ++k) {
    const int i = g.open[k];
    const Rect& rect = damage.rects[i];
    if (left > rect.right || right < rect.left) continue;
    const Rect grown = rect_union(rect, run);
    if ((area(grown) - g.marked[i] - (right - left)) * CELL_PIXELS > WASTE) continue;
    damage.rects[i] = grown;
    g.marked[i] += right - left;
    return;
  }
  if (damage.count < DAMAGE_RECTS) {
    damage.rects[damage.count] = run;
    g.marked[damage.count] = right - left;
    g.open[g.open_count++] = damage.count;
    ++damage.count;
    return;
  }
  int best = 0;
  std::int32_t best_growth = 0;
  for (int i = 0; i < damage.count; ++i) {
    const std::int32_t growth = area(rect_union(damage.rects[i], run)) - area(damage.rects[i]);
    if (i == 0 || growth < best_growth) {
      best = i;
      best_growth = growth;
    }
  }
  damage.rects[best] = rect_union(damage.rects[best], run);
  g.marked[best] += right - left;
  bool open = false;
  for (int k = 0; k < g.open_count; ++k) open = open || g.open[k] == best;
  if (!open) g.open[g.open_count++] = best;
}

}  // namespace

std::int32_t damage_next_cell(std::uint64_t low, std::uint64_t high, std::int32_t from, bool want_set) {
  if (!want_set) {
    low = ~low;
    high = ~high & HIGH_CELLS;
  }
  if (from < 64) {
    const std::uint64_t rest = low >> from << from;
    if (rest != 0) return __builtin_ctzll(rest);
    from = 64;
  }
  const std::uint64_t rest = high >> (from - 64) << (from - 64);
  return rest != 0 ? 64 + __builtin_ctzll(rest) : DAMAGE_CELLS_ACROSS;
}

void damage_whole_screen(Damage& damage) {
  damage.count = 1;
  damage.rects[0] = Rect{0, 0, WIDTH, HEIGHT};
  mark_every_cell(damage.cells);
}

void damage_mark_all(DamageTracker& tracker) {
  mark_every_cell(tracker.cells);
  tracker.top = 0;
  tracker.bottom = DAMAGE_CELLS_DOWN;
}

void damage_mark_rect(DamageTracker& tracker, const Rect& rect) {
  const std::int32_t left = rect.left < 0 ? 0 : rect.left;
  const std::int32_t top = rect.top < 0 ? 0 : rect.top;
  const std::int32_t right = rect.right > WIDTH ? WIDTH : rect.right;
  const std::int32_t bottom = rect.bottom > HEIGHT ? HEIGHT : rect.bottom;
  if (left < right && top < bottom) mark_box(tracker, left, top, right - 1, bottom - 1);
}

void damage_mark_line(DamageTracker& tracker, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  RasterWalk w;
  if (!clip_line(x0, y0, x1, y1, w)) return;
  // The pixels go in chunks of DAMAGE_CELL_WIDTH steps along the major axis; a
  // chunk's pixels lie in the box of its first and last pixel, at most two
  // cells each way. After k steps the minor coordinate has moved
  // (error + k up + down) / down times, as the walk's error term says.
  const std::int64_t error = static_cast<std::int64_t>(w.error) + w.down;
  const std::int64_t up = w.up;
  const std::int64_t down = w.down > 0 ? w.down : 1;  // a single point never moves
  for (std::int32_t first = 0; first <= w.steps; first += DAMAGE_CELL_WIDTH) {
    const std::int32_t last = first + DAMAGE_CELL_WIDTH - 1 < w.steps ? first + DAMAGE_CELL_WIDTH - 1 : w.steps;
    const std::int32_t major0 = w.major + first * w.major_step;
    const std::int32_t major1 = w.major + last * w.major_step;
    const std::int32_t minor0 = w.minor + static_cast<std::int32_t>((error + first * up) / down) * w.minor_step;
    const std::int32_t minor1 = w.minor + static_cast<std::int32_t>((error + last * up) / down) * w.minor_step;
    if (w.x_major) {
      mark_box(tracker, major0, minor0, major1, minor1);
    } else {
      mark_box(tracker, minor0, major0, minor1, major1);
    }
  }
}

void damage_mark_text(DamageTracker& tracker, const Pen& pen, const char* text) {
  std::int32_t length = 0;
  while (text[length] != '\0' && pen.column + length <= TEXT_COLUMNS) ++length;
  const std::int32_t left = (pen.column - 1) * CELL_WIDTH;
  const std::int32_t top = (pen.row - 1) * CELL_HEIGHT;
  damage_mark_rect(tracker, Rect{left, top, left + length * CELL_WIDTH, top + CELL_HEIGHT});
}

void damage_mark_recoloured(DamageTracker& tracker, const Framebuffer& screen, std::int32_t index, DamageCells* found) {
  if (index < 0 || index >= COLORS) return;
  const std::uint32_t bit = 1u << index;
  // Loaded again: its pixels are marked already, and those drawn since as
  // they were drawn.
  if ((tracker.recoloured & bit) != 0) return;
  tracker.recoloured |= bit;
  const int searched = __builtin_popcount(tracker.recoloured);
  if (searched <= SEARCHED_REGISTERS) {
    mark_index(tracker, screen, static_cast<std::uint8_t>(index), found);
    return;
  }
  // So many that their pixels may be anywhere: every cell.
  if (found != nullptr) mark_every_cell(*found);
  if (searched == SEARCHED_REGISTERS + 1) {
    mark_every_cell(tracker.cells);
    tracker.top = 0;
    tracker.bottom = DAMAGE_CELLS_DOWN;
  }
}

void damage_collect(DamageTracker& tracker, Damage& damage) {
  tracker.recoloured = 0;
  Gathering g{damage, {}, {}, 0};
  damage.count = 0;
  for (std::int32_t r = 0; r < DAMAGE_CELLS_DOWN; ++r) {
    const bool in_marked = r >= tracker.top && r < tracker.bottom;
    const std::uint64_t low = in_marked ? tracker.cells[r][0] : 0;
    const std::uint64_t high = in_marked ? tracker.cells[r][1] : 0;
    damage.cells[r][0] = low;
    damage.cells[r][1] = high;
    if ((low | high) == 0) continue;
    tracker.cells[r][0] = tracker.cells[r][1] = 0;
    start_row(g, r);
    std::int32_t start = damage_next_cell(low, high, 0, true);
    while (start < DAMAGE_CELLS_ACROSS) {
      std::int32_t end = damage_next_cell(low, high, start, false);
      std::int32_t next = damage_next_cell(low, high, end, true);
      while (next < DAMAGE_CELLS_ACROSS && next - end <= GAP_CELLS) {
        end = damage_next_cell(low, high, next, false);
        next = damage_next_cell(low, high, end, true);
      }
      add_run(g, r, start, end);
      start = next;
    }
  }
  // From cells to pixels.
  for (int i = 0; i < damage.count; ++i) {
    Rect& rect = damage.rects[i];
    rect = Rect{rect.left * DAMAGE_CELL_WIDTH, rect.top * DAMAGE_CELL_HEIGHT, rect.right * DAMAGE_CELL_WIDTH,
                rect.bottom * DAMAGE_CELL_HEIGHT};
  }
  tracker.top = DAMAGE_CELLS_DOWN;
  tracker.bottom = 0;
}

}  // namespace vga
