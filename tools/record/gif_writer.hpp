// Writes a run as an animated GIF through giflib: one image per kept frame,
// each with the 16 colours loaded at that moment as its local colour table.
//
// Images are left in place (no disposal), so each image after the first only
// covers the rectangle of pixels whose shown colour or index differs from
// what the images before it left on the canvas; inside that rectangle the
// unchanged pixels are transparent when some index is free to mark them. A
// frame that changes nothing still gets an image (one unchanged pixel), so
// the timing holds. Decoding the file and composing its images gives exactly
// the RGB of every kept screen.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/vga/framebuffer.hpp"

struct GifFileType;

namespace recorder {

struct GifWriter {
  GifFileType* gif = nullptr;
  int delay = 2;    // hundredths of a second per image
  int images = 0;   // images written so far
  bool ok = false;  // false once any write has failed
  // What the images so far leave on the canvas, pixel by pixel.
  std::vector<std::uint8_t> shown_index;
  std::vector<std::uint32_t> shown_rgb;  // 0xRRGGBB
  std::vector<std::uint8_t> row;
};

// Hundredths of a second each image stays when one frame in every keeps.
constexpr int gif_delay_for(int every) { return 2 * every; }

// Starts the file on stream: header, 640 x 480 canvas, endless loop.
// False when giflib cannot start.
bool gif_open(GifWriter& writer, std::FILE* stream, int delay);

// Appends the screen as the next image. False when the write failed.
bool gif_add_screen(GifWriter& writer, const vga::Framebuffer& screen);

// Writes the trailer and releases giflib's state; the stream stays open.
// False when any write of the file failed. Safe to call after a failure.
bool gif_close(GifWriter& writer);

// Which screens a recording of frames frames keeps, one in every: frames_done
// = every, 2 * every, ... up to frames; when that is none (fewer frames than
// every), the last screen alone.
bool gif_keeps(std::int32_t frames_done, std::int32_t frames, std::int32_t every);

}  // namespace recorder
