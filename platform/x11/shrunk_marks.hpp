// The pixels of a shrunk picture (downscale.hpp) that a frame changed, found
// from what the frame did rather than by comparing screens: the shown pixels
// over its segments and over the pixels of its recoloured registers. For the
// x11 way, which paints those pixels alone, one by one. Plain C++: no X11
// here.
#pragma once
#include <cstdint>

#include "platform/present/downscale.hpp"
#include "platform/vga/framebuffer.hpp"
#include "platform/x11/replay.hpp"

namespace x11 {

constexpr std::int32_t SHRUNK_MARK_WORDS = (vga::WIDTH + 63) / 64;

struct ShrunkMarks {
  // The shown columns that show screen column sx: first_x[sx] to last_x[sx];
  // rows the same.
  std::int16_t first_x[vga::WIDTH];
  std::int16_t last_x[vga::WIDTH];
  std::int16_t first_y[vga::HEIGHT];
  std::int16_t last_y[vga::HEIGHT];
  std::uint64_t bits[vga::HEIGHT][SHRUNK_MARK_WORDS];  // shown pixel (x, y): bit x % 64 of bits[y][x / 64]
  std::int32_t top;                                    // marked rows lie in top <= y < bottom
  std::int32_t bottom;
};

// Prepares marks for pictures of size, nothing marked.
void shrunk_marks_size(ShrunkMarks& marks, const vga::Size& size);

// Marks the shown pixels that replay's segments and recoloured registers
// changed, as they now are on screen. Only for a lines_only replay: any
// other change is not known to it.
void shrunk_marks_add(ShrunkMarks& marks, const vga::Framebuffer& screen, const Replay& replay);

// take(context, x, y) for each marked pixel, row by row; the marks cleared.
void shrunk_marks_take(ShrunkMarks& marks, void (*take)(void* context, std::int32_t x, std::int32_t y), void* context);

}  // namespace x11
