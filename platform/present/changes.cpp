#include "platform/present/changes.hpp"

#include "platform/present/byte_lanes.hpp"

namespace vga {

namespace {

std::int64_t area(const Rect& r) { return std::int64_t{r.right - r.left} * (r.bottom - r.top); }

// The pixels of a rectangle and of a box it would take in: what taking it in
// adds that is neither (negative when they overlap).
std::int64_t added_waste(const Rect& rect, const Rect& box) {
  return area(rect_union(rect, box)) - area(rect) - area(box);
}

// The rectangle (the first of equals) that taking box in wastes least on.
int least_waste(const Changes& changes, const Rect& box) {
  int best = 0;
  std::int64_t best_waste = added_waste(changes.rects[0], box);
  for (int i = 1; i < changes.count; ++i) {
    const std::int64_t waste = added_waste(changes.rects[i], box);
    if (waste < best_waste) {
      best = i;
      best_waste = waste;
    }
  }
  return best;
}

// The box around the pixels of cell (c, r) that differ from shown: their
// index, or their register's colour (recoloured: bit i for register i); the
// rows that differ are taken into shown.
Rect changed_in_cell(const Framebuffer& screen, ShownScreen& shown, std::int32_t c, std::int32_t r,
                     std::uint32_t recoloured) {
  const std::int32_t left = c * DAMAGE_CELL_WIDTH;
  const std::int32_t top = r * DAMAGE_CELL_HEIGHT;
  std::uint64_t columns = 0;  // the high bit of each byte of a column that changed
  std::int32_t first_row = DAMAGE_CELL_HEIGHT;
  std::int32_t last_row = -1;
  for (std::int32_t y = 0; y < DAMAGE_CELL_HEIGHT; ++y) {
    const std::int32_t at = (top + y) * WIDTH + left;
    std::uint64_t now;
    std::uint64_t then;
    __builtin_memcpy(&now, screen.pixels + at, sizeof now);
    __builtin_memcpy(&then, shown.pixels + at, sizeof then);
    std::uint64_t changed = 0;
    if (now != then) {
      changed = nonzero_bytes(now ^ then);
      __builtin_memcpy(shown.pixels + at, &now, sizeof now);
    }
    changed |= bytes_of_indices(now, recoloured);
    if (changed == 0) continue;
    columns |= changed;
    if (first_row > y) first_row = y;
    last_row = y;
  }
  if (columns == 0) return Rect{0, 0, 0, 0};
  return Rect{left + first_pixel(columns), top + first_row, left + last_pixel(columns) + 1, top + last_row + 1};
}

// How many of the newest merged rectangles a box is tried against.
constexpr int MERGE_LOOKBACK = 24;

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
  const int best = least_waste(changes, box);
  changes.rects[best] = rect_union(changes.rects[best], box);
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
  }
  __builtin_memcpy(shown.palette, screen.palette, sizeof shown.palette);
}

void merge_changes(const Changes& changes, std::int32_t waste, Changes& merged) {
  merged.count = 0;
  for (int i = 0; i < changes.count; ++i) {
    const Rect& box = changes.rects[i];
    // The boxes come a cell row after another: those a box may join are
    // among the newest rectangles.
    int into = -1;
    const int oldest = merged.count > MERGE_LOOKBACK ? merged.count - MERGE_LOOKBACK : 0;
    for (int k = merged.count - 1; k >= oldest && into < 0; --k) {
      if (added_waste(merged.rects[k], box) <= waste) into = k;
    }
    if (into < 0 && merged.count < CHANGE_RECTS) {
      merged.rects[merged.count++] = box;
      continue;
    }
    if (into < 0) into = least_waste(merged, box);
    merged.rects[into] = rect_union(merged.rects[into], box);
  }
}

std::int32_t change_waste(std::int32_t rect_pixels, std::int32_t shown_width) {
  const std::int64_t waste = std::int64_t{rect_pixels} * WIDTH * WIDTH / (std::int64_t{shown_width} * shown_width);
  return waste < 1 ? 1 : static_cast<std::int32_t>(waste);
}

}  // namespace vga
