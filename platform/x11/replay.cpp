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
  replay.recoloured |= 1u << (index & 0x0F);
  for (std::int32_t r = 0; r < vga::DAMAGE_CELLS_DOWN; ++r) {
    replay.recoloured_cells[r][0] |= cells[r][0];
    replay.recoloured_cells[r][1] |= cells[r][1];
  }
}

void on_other(void* context) { static_cast<Replay*>(context)->lines_only = false; }

}  // namespace

void replay_watch(Replay& replay) {
  replay_clear(replay);
  replay.lines_only = false;
  replay.watch = host_backend::DrawingWatch{on_segment, on_recoloured, on_other, &replay};
  host_backend::watch_drawing(&replay.watch);
}

void replay_unwatch() { host_backend::watch_drawing(nullptr); }

void replay_clear(Replay& replay) {
  replay.lines_only = true;
  replay.line_count = 0;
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
                   {}};
  // The segment's pixels, as the screen holds them before it is drawn.
  std::int32_t step = 0;
  vga::raster_line(x0, y0, x1, y1, [&](std::int32_t x, std::int32_t y) {
    if (screen.pixels[y * vga::WIDTH + x] == colour) line.unchanged[step >> 6] |= std::uint64_t{1} << (step & 63);
    ++step;
  });
}

}  // namespace x11
