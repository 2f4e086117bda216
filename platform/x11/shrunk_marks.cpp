/*
 * Keeps a bitmap of the shown pixels a frame touched. shrunk_marks_size comes first, as it fills
 * the tables that mark_run uses to turn screen runs into shown rectangles. Marks from several adds
 * pile up, a pixel marked twice counting once, until shrunk_marks_take reports and clears them.
 */
#include "platform/x11/shrunk_marks.hpp"

#include "platform/x11/runs.hpp"

namespace x11 {

namespace {

// The shown pixels that show a run of screen pixels.
void mark_run(void* context, const Run& run) {
  ShrunkMarks& marks = *static_cast<ShrunkMarks*>(context);
  const std::int32_t left = marks.first_x[run.x];
  const std::int32_t right = marks.last_x[run.x + run.width - 1] + 1;
  const std::int32_t top = marks.first_y[run.y];
  const std::int32_t bottom = marks.last_y[run.y + run.height - 1] + 1;
  if (top < marks.top) marks.top = top;
  if (bottom > marks.bottom) marks.bottom = bottom;
  // The bits from left to right - 1, a word at a time.
  const auto first = static_cast<std::uint32_t>(left);
  const auto last = static_cast<std::uint32_t>(right - 1);
  const std::uint32_t first_word = first / 64;
  const std::uint32_t last_word = last / 64;
  // For shown columns 60 to 70, first_mask holds bits 60 to 63 of word 0 and last_mask bits 0 to 6
  // of word 1.
  const std::uint64_t first_mask = ~std::uint64_t{0} << (first % 64);
  const std::uint64_t last_mask = ~std::uint64_t{0} >> (63 - last % 64);
  if (first_word == last_word) {
    // Within one word the masks must be intersected; setting them one after the other would mark
    // columns outside the run.
    const std::uint64_t mask = first_mask & last_mask;
    for (std::int32_t y = top; y < bottom; ++y) marks.bits[y][first_word] |= mask;
    return;
  }
  for (std::int32_t y = top; y < bottom; ++y) {
    std::uint64_t* row = marks.bits[y];
    row[first_word] |= first_mask;
    for (std::uint32_t w = first_word + 1; w < last_word; ++w) row[w] = ~std::uint64_t{0};
    row[last_word] |= last_mask;
  }
}

// The shown pixels that show screen pixel i of `source` along an axis shown
// as `shown` (the spans of downscale.hpp, seen from the screen's side).
void shown_of(std::int32_t source, std::int32_t shown, std::int16_t* first, std::int16_t* last) {
  for (std::int32_t i = 0; i < source; ++i) {
    // With 8 screen pixels shown as 3, pixel 2 gets first 6 / 8 = 0 and last 8 / 8 = 1, so it
    // marks both shown pixels it straddles.
    first[i] = static_cast<std::int16_t>(i * shown / source);
    last[i] = static_cast<std::int16_t>(((i + 1) * shown - 1) / source);
  }
}

}  // namespace

void shrunk_marks_size(ShrunkMarks& marks, const vga::Size& size) {
  // The size must not exceed the screen's, which is what the bitmap has room for.
  shown_of(vga::WIDTH, size.width, marks.first_x, marks.last_x);
  shown_of(vga::HEIGHT, size.height, marks.first_y, marks.last_y);
  for (auto& row : marks.bits) {
    for (std::uint64_t& word : row) word = 0;
  }
  // An empty range: the first run marked pulls both ends in, and taking before that visits no row.
  marks.top = vga::HEIGHT;
  marks.bottom = 0;
}

void shrunk_marks_add(ShrunkMarks& marks, const vga::Framebuffer& screen, const Replay& replay) {
  const RunSink sink{mark_run, &marks};
  for (int i = 0; i < replay.line_count; ++i) line_runs(replay, replay.lines[i], sink);
  // Reads the indices from the screen as it is now, so this belongs after the frame's drawing.
  if (replay.recoloured != 0) index_runs(screen, replay.recoloured_cells, replay.recoloured, sink);
}

void shrunk_marks_take(ShrunkMarks& marks, void (*take)(void* context, std::int32_t x, std::int32_t y), void* context) {
  for (std::int32_t y = marks.top; y < marks.bottom; ++y) {
    for (std::int32_t w = 0; w < SHRUNK_MARK_WORDS; ++w) {
      std::uint64_t word = marks.bits[y][w];
      marks.bits[y][w] = 0;
      while (word != 0) {
        take(context, w * 64 + __builtin_ctzll(word), y);
        // Drops the lowest set bit, so columns come in rising order; bit 6 of word 1 is reported
        // as x 70.
        word &= word - 1;
      }
    }
  }
  // mark_run widens the range whenever it sets bits, so the rows outside it were clear already and
  // the whole bitmap is now empty.
  marks.top = vga::HEIGHT;
  marks.bottom = 0;
}

}  // namespace x11
