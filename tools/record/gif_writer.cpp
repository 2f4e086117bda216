/*
 * Encodes screens as GIF images that redraw only what differs from a model of the canvas kept in
 * the writer. gif_open resets that model and writes the header; gif_add_screen finds the changed
 * rectangle, chooses a transparent index and updates the model as it emits rows. After a failed
 * write ok stays false and later screens are refused, but gif_close must still run to release
 * giflib's state.
 */
#include "tools/record/gif_writer.hpp"

#include <gif_lib.h>

#include "platform/vga/colors.hpp"

namespace recorder {

namespace {

constexpr int PIXELS = vga::WIDTH * vga::HEIGHT;

int write_to_stream(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* stream = static_cast<std::FILE*>(gif->UserData);
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), stream));
}

// The NETSCAPE2.0 application extension with a loop count of 0: forever.
bool put_endless_loop(GifFileType* gif) {
  static const GifByteType NAME[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // The 1 identifies the sub-block; the two zero bytes are the 16-bit loop count.
  static const GifByteType LOOP[] = {1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof NAME, NAME) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof LOOP, LOOP) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

struct Rect {
  int left, top, right, bottom;  // inclusive; empty when right < left
};

}  // namespace

bool gif_open(GifWriter& writer, std::FILE* stream, int delay) {
  int error = 0;
  writer.gif = EGifOpen(stream, write_to_stream, &error);
  writer.delay = delay;
  writer.images = 0;
  writer.ok = writer.gif != nullptr;
  if (!writer.ok) return false;
  writer.shown_index.assign(PIXELS, 0);
  writer.shown_rgb.assign(PIXELS, 0);
  writer.row.assign(vga::WIDTH, 0);
  // Extension blocks need GIF89a, and the version has to be chosen before EGifPutScreenDesc writes
  // the header.
  EGifSetGifVersion(writer.gif, true);
  writer.ok =
      EGifPutScreenDesc(writer.gif, vga::WIDTH, vga::HEIGHT, 8, 0, nullptr) == GIF_OK && put_endless_loop(writer.gif);
  return writer.ok;
}

bool gif_add_screen(GifWriter& writer, const vga::Framebuffer& screen) {
  if (!writer.ok) return false;
  std::uint32_t rgb[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XRGB8888, rgb);
  GifColorType colors[vga::COLORS];
  for (int i = 0; i < vga::COLORS; ++i) {
    // The casts keep the low byte: 0x123456 gives 0x12, 0x34 and 0x56.
    colors[i].Red = static_cast<GifByteType>(rgb[i] >> 16);
    colors[i].Green = static_cast<GifByteType>(rgb[i] >> 8);
    colors[i].Blue = static_cast<GifByteType>(rgb[i]);
  }
  const std::uint8_t* pixels = screen.pixels;
  std::uint8_t* shown_index = writer.shown_index.data();
  std::uint32_t* shown_rgb = writer.shown_rgb.data();
  const bool first = writer.images == 0;
  // For the first image every pixel counts as changed, whatever the zeroed model says. Later calls
  // compare the colour as well as the index, so a palette change alone forces a redraw of the
  // pixels that use it.
  auto changed = [&](int i) {
    const std::uint8_t index = pixels[i] & 0x0F;
    return first || shown_index[i] != index || shown_rgb[i] != rgb[index];
  };

  // The rectangle of pixels to redraw and the indices they need.
  Rect rect{vga::WIDTH, vga::HEIGHT, -1, -1};
  unsigned used = 0;
  for (int y = 0; y < vga::HEIGHT; ++y) {
    for (int x = 0; x < vga::WIDTH; ++x) {
      const int i = y * vga::WIDTH + x;
      if (!changed(i)) continue;
      used |= 1u << (pixels[i] & 0x0F);
      if (x < rect.left) rect.left = x;
      if (x > rect.right) rect.right = x;
      if (y < rect.top) rect.top = y;
      // Rows are visited top to bottom, so the latest changed row is the lowest and needs no
      // comparison.
      rect.bottom = y;
    }
  }
  // In this case used is still 0, so index 0 is picked as transparent below and the single pixel
  // leaves the canvas alone.
  if (rect.right < 0) rect = Rect{0, 0, 0, 0};  // nothing changed: one pixel, redrawn as it is

  // A free index marks the pixels inside the rectangle that stay as they are.
  int transparent = NO_TRANSPARENT_COLOR;
  // Picks the lowest index no changed pixel needs: with indices 0 and 3 in use, used is 0b1001 and
  // index 1 is taken. When all 16 are in use there is no transparency, and unchanged pixels in the
  // rectangle are drawn again in their own colour.
  for (int i = 0; i < vga::COLORS && !first; ++i) {
    if ((used & (1u << i)) == 0) {
      transparent = i;
      break;
    }
  }

  GraphicsControlBlock control;
  // The model in shown_index and shown_rgb holds only because each image stays on the canvas.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = writer.delay;
  control.TransparentColor = transparent;
  GifByteType extension[4];
  const size_t extension_length = EGifGCBToExtension(&control, extension);

  ColorMapObject* map = GifMakeMapObject(vga::COLORS, colors);
  const int width = rect.right - rect.left + 1;
  const int height = rect.bottom - rect.top + 1;
  bool ok =
      map != nullptr &&
      EGifPutExtension(writer.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_length), extension) == GIF_OK &&
      EGifPutImageDesc(writer.gif, rect.left, rect.top, width, height, false, map) == GIF_OK;
  // Freed on failure too; giflib works from its own copy of the map.
  GifFreeMapObject(map);
  GifPixelType* row = writer.row.data();
  for (int y = rect.top; ok && y <= rect.bottom; ++y) {
    for (int x = rect.left; x <= rect.right; ++x) {
      const int i = y * vga::WIDTH + x;
      const std::uint8_t index = pixels[i] & 0x0F;
      if (transparent != NO_TRANSPARENT_COLOR && !changed(i)) {
        row[x - rect.left] = static_cast<GifPixelType>(transparent);
        continue;
      }
      row[x - rect.left] = index;
      // The model follows the pixels as they are drawn. Each pixel is visited once per image, so
      // this cannot upset a later changed() test in the same pass.
      shown_index[i] = index;
      shown_rgb[i] = rgb[index];
    }
    ok = EGifPutLine(writer.gif, row, width) == GIF_OK;
  }
  writer.ok = ok;
  if (ok) ++writer.images;
  return ok;
}

bool gif_close(GifWriter& writer) {
  if (writer.gif == nullptr) return false;
  int error = 0;
  const bool closed = EGifCloseFile(writer.gif, &error) == GIF_OK;
  writer.gif = nullptr;
  // An earlier write failure survives a successful close.
  writer.ok = writer.ok && closed;
  return writer.ok;
}

// With frames 10 and every 4, frames 4 and 8 are kept; with frames 3 and every 4, only frame 3.
bool gif_keeps(std::int32_t frames_done, std::int32_t frames, std::int32_t every) {
  if (frames < every) return frames_done == frames;
  return frames_done >= 1 && frames_done % every == 0;
}

}  // namespace recorder
