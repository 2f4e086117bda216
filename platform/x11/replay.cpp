/*
 * Records what drawing does to the screen between two calls of replay_clear. replay_watch
 * registers three callbacks whose context is the Replay itself, so it must stay in place until
 * replay_unwatch. Segments go through replay_segment, recolourings gather as a register mask with
 * their cells, and other drawing just clears lines_only, which stays false until the next
 * replay_clear.
 */
#include "platform/x11/replay.hpp"

#include "platform/vga/raster.hpp"

namespace x11 {

namespace {

void on_segment(void* context, const vga::Framebuffer& screen, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                std::int32_t y1, std::uint8_t colour) {
  replay_segment(*static_cast<Replay*>(context), screen, x0, y0, x1, y1, colour);
}

void on_recoloured(void* context, std::int32_t index, const vga::DamageCells& cells) {
  Replay& replay = *static_cast<Replay*>(context);
  // The mask keeps the register within 0 to 15. Cells are merged below, so recolouring several
  // registers leaves the union of their cells.
  replay.recoloured |= 1u << (index & 0x0F);
  for (std::int32_t r = 0; r < vga::DAMAGE_CELLS_DOWN; ++r) {
    replay.recoloured_cells[r][0] |= cells[r][0];
    replay.recoloured_cells[r][1] |= cells[r][1];
  }
}

void on_other(void* context) { static_cast<Replay*>(context)->lines_only = false; }

}  // namespace

void replay_watch(Replay& replay, bool damage_unused) {
  replay_clear(replay);
  // Has to follow replay_clear, which sets it to true.
  replay.lines_only = false;
  replay.watch = host_backend::DrawingWatch{on_segment, on_recoloured, on_other, &replay, damage_unused};
  host_backend::watch_drawing(&replay.watch);
}

void replay_unwatch() { host_backend::watch_drawing(nullptr); }

void replay_clear(Replay& replay) {
  replay.lines_only = true;
  replay.line_count = 0;
  replay.run_count = 0;
  // Cells are marked only along with a bit in recoloured, so a zero mask means there is nothing to
  // wipe; hence the test comes before the reset.
  if (replay.recoloured != 0) __builtin_memset(replay.recoloured_cells, 0, sizeof replay.recoloured_cells);
  replay.recoloured = 0;
}

void replay_segment(Replay& replay, const vga::Framebuffer& screen, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                    std::int32_t y1, std::uint8_t colour) {
  if (replay.line_count == REPLAY_LINES) {
    replay.lines_only = false;
    return;
  }
  DrawnLine& line = replay.lines[replay.line_count++];
  line = DrawnLine{static_cast<std::int16_t>(x0),
                   static_cast<std::int16_t>(y0),
                   static_cast<std::int16_t>(x1),
                   static_cast<std::int16_t>(y1),
                   colour,
                   replay.run_count,
                   0};
  vga::RasterWalk w;
  // A segment wholly off the screen stays listed, with a count of 0.
  if (!vga::clip_line(x0, y0, x1, y1, w)) return;
  // The walk of raster_line over the screen as it is before the segment is
  // drawn: a run lasts while the minor coordinate stays and its pixels do
  // not hold colour; it covers `length` steps up to `major`.
  LineRun* runs = replay.runs + replay.run_count;
  LineRun* next = runs;
  const std::int32_t major_delta = w.x_major ? w.major_step : w.major_step * vga::WIDTH;
  const std::int32_t minor_delta = w.x_major ? w.minor_step * vga::WIDTH : w.minor_step;
  const std::uint8_t* p = screen.pixels + (w.x_major ? w.minor * vga::WIDTH + w.major : w.major * vga::WIDTH + w.minor);
  std::int32_t major = w.major;
  std::int32_t error = w.error;
  std::int32_t length = 0;
  std::int32_t minor = w.minor;
  const auto end_run = [&](std::int32_t last) {
    if (length == 0) return;
    // Walking left over 12, 11, 10 gives last 10, length 3 and step -1, so first is 12 and low is
    // 10.
    const std::int32_t first = last - (length - 1) * w.major_step;
    const auto low = static_cast<std::int16_t>(first < last ? first : last);
    const auto n = static_cast<std::int16_t>(length);
    const auto at = static_cast<std::int16_t>(minor);
    *next++ = w.x_major ? LineRun{low, at, n, 1} : LineRun{at, low, 1, n};
    length = 0;
  };
  for (std::int32_t left = w.steps;; --left) {
    if (*p == colour) {
      // The current pixel is not part of the run, which ended one step earlier.
      end_run(major - w.major_step);
    } else {
      ++length;
    }
    // Tested after the pixel is handled, so steps + 1 pixels are visited and p never moves past
    // the last.
    if (left == 0) {
      end_run(major);
      break;
    }
    p += major_delta;
    error += w.up;
    if (error >= 0) {
      error -= w.down;
      // Must come before minor and major move on, since the run is stored with the old minor and
      // ends at this major.
      end_run(major);
      minor += w.minor_step;
      p += minor_delta;
    }
    major += w.major_step;
  }
  line.count = static_cast<std::int32_t>(next - runs);
  replay.run_count += line.count;
}

}  // namespace x11
