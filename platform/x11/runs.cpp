/*
 * Cuts parts of the screen into runs of one colour index and hands them to a sink. line_runs
 * passes on runs already recorded, while the other two scan pixels and merge neighbours through a
 * RowRun. The Run given to take is reused or temporary, so a sink that needs it later must copy
 * it.
 */
#include "platform/x11/runs.hpp"

#include "platform/present/byte_lanes.hpp"

namespace x11 {

namespace {

// A row's run being gathered: a pixel joins it when it follows it with the
// same index, else the run goes to the sink and the pixel starts another.
struct RowRun {
  const RunSink& sink;
  Run open;
};

// The open run to the sink, if any.
void end_run(RowRun& row) {
  // Width 0 means no run is open, so ending twice sends nothing twice.
  if (row.open.width > 0) row.sink.take(row.sink.context, row.open);
  row.open.width = 0;
}

void add_pixel(RowRun& row, std::int32_t x, std::uint8_t index) {
  Run& open = row.open;
  // With index 4 at x 8, 9, 10 and 12, the first three make a run of width 3; 8 + 3 is not 12, so
  // another starts there.
  if (open.width > 0 && open.x + open.width == x && open.index == index) {
    ++open.width;
    return;
  }
  end_run(row);
  open.x = x;
  open.width = 1;
  open.index = index;
}

void start_row(RowRun& row, std::int32_t y) {
  // The open run still carries the previous row's y, so it goes out before that is overwritten.
  end_run(row);
  row.open = Run{0, y, 0, 1, 0};
}

}  // namespace

void line_runs(const Replay& replay, const DrawnLine& line, const RunSink& sink) {
  const auto index = static_cast<std::uint8_t>(line.colour & 0x0F);
  const LineRun* run = replay.runs + line.first;
  for (const LineRun* end = run + line.count; run != end; ++run)
    sink.take(sink.context, Run{run->x, run->y, run->width, run->height, index});
}

void index_runs(const vga::Framebuffer& screen, const vga::DamageCells& cells, std::uint32_t indices,
                const RunSink& sink) {
  RowRun row{sink, Run{0, 0, 0, 1, 0}};
  for (std::int32_t r = 0; r < vga::DAMAGE_CELLS_DOWN; ++r) {
    const std::uint64_t low = cells[r][0];
    const std::uint64_t high = cells[r][1];
    if ((low | high) == 0) continue;
    for (std::int32_t y = r * vga::DAMAGE_CELL_HEIGHT; y < (r + 1) * vga::DAMAGE_CELL_HEIGHT; ++y) {
      start_row(row, y);
      for (std::int32_t c = vga::damage_next_cell(low, high, 0, true); c < vga::DAMAGE_CELLS_ACROSS;
           c = vga::damage_next_cell(low, high, c + 1, true)) {
        const std::int32_t left = c * vga::DAMAGE_CELL_WIDTH;
        std::uint64_t pixels;
        // Loads eight pixels at once, so a cell without a wanted index is skipped by one test. A
        // run can still continue from one cell into the next, as add_pixel compares x alone.
        __builtin_memcpy(&pixels, screen.pixels + y * vga::WIDTH + left, sizeof pixels);
        const std::uint64_t found = vga::bytes_of_indices(pixels, indices);
        if (found == 0) continue;
        for (std::int32_t i = 0; i < vga::DAMAGE_CELL_WIDTH; ++i) {
          if ((found & vga::pixel_bit(i)) != 0)
            add_pixel(row, left + i, screen.pixels[y * vga::WIDTH + left + i] & 0x0F);
        }
      }
    }
  }
  // The last row has no start_row after it to send its open run.
  end_run(row);
}

void rect_runs(const vga::Framebuffer& screen, const vga::Rect& rect, const RunSink& sink) {
  RowRun row{sink, Run{0, 0, 0, 1, 0}};
  // Right and bottom are exclusive, and an empty rect sends nothing. The rect must lie within the
  // screen, as nothing here clips it.
  for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
    start_row(row, y);
    for (std::int32_t x = rect.left; x < rect.right; ++x) add_pixel(row, x, screen.pixels[y * vga::WIDTH + x] & 0x0F);
  }
  end_run(row);
}

}  // namespace x11
