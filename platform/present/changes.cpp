#include "platform/present/changes.hpp"

namespace vga {

namespace {

std::int32_t smaller(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
std::int32_t larger(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
std::int64_t area(const Rect& r) { return std::int64_t{r.right - r.left} * (r.bottom - r.top); }

// The pixels of a rectangle and of a box it would take in: what taking it in
// adds that is neither (negative when they overlap).
std::int64_t added_waste(const Rect& rect, const Rect& box) {
  return area(rect_union(rect, box)) - area(rect) - area(box);
}

// The box around the pixels of cell (c, r) that differ from shown: their
// index, or their register's colour (recoloured: bit i for register i).
Rect changed_in_cell(const Framebuffer& screen, const ShownScreen& shown, std::int32_t c, std::int32_t r,
                     std::uint32_t recoloured) {
  const std::int32_t left = c * DAMAGE_CELL_WIDTH;
  const std::int32_t top = r * DAMAGE_CELL_HEIGHT;
  Rect box{DAMAGE_CELL_WIDTH, DAMAGE_CELL_HEIGHT, 0, 0};  // within the cell while it is found
  for (std::int32_t y = 0; y < DAMAGE_CELL_HEIGHT; ++y) {
    const std::uint8_t* now = screen.pixels + (top + y) * WIDTH + left;
    const std::uint8_t* then = shown.pixels + (top + y) * WIDTH + left;
    std::uint64_t a;
    std::uint64_t b;
    __builtin_memcpy(&a, now, sizeof a);
    __builtin_memcpy(&b, then, sizeof b);
    if (a == b && recoloured == 0) continue;  // the usual row: one comparison
    for (std::int32_t x = 0; x < DAMAGE_CELL_WIDTH; ++x) {
      if (now[x] == then[x] && ((recoloured >> (now[x] & 0x0F)) & 1) == 0) continue;
      box.left = smaller(box.left, x);
      box.right = larger(box.right, x + 1);
      box.top = smaller(box.top, y);
      box.bottom = y + 1;
    }
  }
  if (rect_empty(box)) return Rect{0, 0, 0, 0};
  return Rect{left + box.left, top + box.top, left + box.right, top + box.bottom};
}

struct Collecting {
  Changes& changes;
  std::int32_t waste;
  std::int32_t last_row[CHANGE_RECTS];  // the cell row each rectangle last took a box from
  int open[CHANGE_RECTS];               // the rectangles that reach the cell row above or this one
  int open_count;
};

// A box of cell row r (the changed pixels of a run of its cells) into the
// rectangles: into an open one it lies beside or under when that wastes
// little, else one of its own; when all are in use, into the one it grows
// least.
void add_box(Collecting& k, std::int32_t r, const Rect& box) {
  Changes& changes = k.changes;
  for (int o = 0; o < k.open_count; ++o) {
    const int i = k.open[o];
    Rect& rect = changes.rects[i];
    if (box.left > rect.right || box.right < rect.left || added_waste(rect, box) > k.waste) continue;
    rect = rect_union(rect, box);
    k.last_row[i] = r;
    return;
  }
  if (changes.count < CHANGE_RECTS) {
    k.last_row[changes.count] = r;
    k.open[k.open_count++] = changes.count;
    changes.rects[changes.count++] = box;
    return;
  }
  int best = 0;
  for (int i = 1; i < changes.count; ++i) {
    if (added_waste(changes.rects[i], box) < added_waste(changes.rects[best], box)) best = i;
  }
  changes.rects[best] = rect_union(changes.rects[best], box);
}

// The marked cells of row r, two words, into shown.
void take_cells(ShownScreen& shown, const Framebuffer& screen, std::int32_t r, std::uint64_t low, std::uint64_t high) {
  for (std::int32_t start = damage_next_cell(low, high, 0, true); start < DAMAGE_CELLS_ACROSS;) {
    const std::int32_t end = damage_next_cell(low, high, start, false);
    for (std::int32_t y = r * DAMAGE_CELL_HEIGHT; y < (r + 1) * DAMAGE_CELL_HEIGHT; ++y) {
      const std::int32_t at = y * WIDTH + start * DAMAGE_CELL_WIDTH;
      __builtin_memcpy(shown.pixels + at, screen.pixels + at, (end - start) * DAMAGE_CELL_WIDTH);
    }
    start = damage_next_cell(low, high, end, true);
  }
}

}  // namespace

void shown_take_whole(ShownScreen& shown, const Framebuffer& screen) {
  __builtin_memcpy(shown.pixels, screen.pixels, sizeof shown.pixels);
  __builtin_memcpy(shown.palette, screen.palette, sizeof shown.palette);
}

void collect_changes(const Framebuffer& screen, const Damage& damage, std::int32_t waste, ShownScreen& shown,
                     Changes& changes) {
  std::uint32_t recoloured = 0;
  for (int i = 0; i < COLORS; ++i) recoloured |= static_cast<std::uint32_t>(screen.palette[i] != shown.palette[i]) << i;
  Collecting k{changes, waste, {}, {}, 0};
  changes.count = 0;
  for (std::int32_t r = 0; r < DAMAGE_CELLS_DOWN; ++r) {
    const std::uint64_t low = damage.cells[r][0];
    const std::uint64_t high = damage.cells[r][1];
    if ((low | high) == 0) continue;
    int kept = 0;
    for (int o = 0; o < k.open_count; ++o) {
      if (k.last_row[k.open[o]] >= r - 1) k.open[kept++] = k.open[o];
    }
    k.open_count = kept;
    // Neighbouring cells' boxes go together while that wastes little.
    Rect run{0, 0, 0, 0};
    for (std::int32_t c = damage_next_cell(low, high, 0, true); c < DAMAGE_CELLS_ACROSS;
         c = damage_next_cell(low, high, c + 1, true)) {
      const Rect box = changed_in_cell(screen, shown, c, r, recoloured);
      if (rect_empty(box)) continue;
      if (!rect_empty(run) && added_waste(run, box) > waste) {
        add_box(k, r, run);
        run = box;
      } else {
        run = rect_union(run, box);
      }
    }
    if (!rect_empty(run)) add_box(k, r, run);
    take_cells(shown, screen, r, low, high);
  }
  __builtin_memcpy(shown.palette, screen.palette, sizeof shown.palette);
}

std::int32_t change_waste(std::int32_t rect_pixels, std::int32_t shown_width) {
  const std::int64_t waste = std::int64_t{rect_pixels} * WIDTH * WIDTH / (std::int64_t{shown_width} * shown_width);
  return waste < 1 ? 1 : static_cast<std::int32_t>(waste);
}

}  // namespace vga
