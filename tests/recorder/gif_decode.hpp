// Test helpers: a GIF written to memory through the writer, decoded back
// with giflib and composed image by image as a viewer shows it.
#pragma once
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/vga/colors.hpp"
#include "platform/vga/framebuffer.hpp"

namespace giftest {

using Rgb = std::vector<std::uint32_t>;  // 0xRRGGBB per pixel, 640 x 480

// Looks each pixel's index up in the palette the screen holds now, so two screens with different
// indices but the same colours come out equal. The tests compare in this form because a viewer
// sees colours, not indices.
inline Rgb rgb_of(const vga::Framebuffer& screen) {
  Rgb rgb(vga::WIDTH * vga::HEIGHT);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    const std::uint32_t value = screen.palette[screen.pixels[i]];
    rgb[i] =
        (std::uint32_t{vga::red_of(value)} << 16) | (std::uint32_t{vga::green_of(value)} << 8) | vga::blue_of(value);
  }
  return rgb;
}

// A memory buffer that a FILE* writes into.
struct MemoryFile {
  // Owned by this struct: open_memstream allocates the buffer with malloc and may move it as it
  // grows, so a pointer read here goes stale after a later write.
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = nullptr;
  // The stream keeps the addresses of data and size, so the object has to stay where it was built.
  MemoryFile() { stream = open_memstream(&data, &size); }
  // The stream is closed before the free because fclose still flushes into the buffer.
  ~MemoryFile() {
    if (stream != nullptr) std::fclose(stream);
    std::free(data);
  }
  // data and size are only brought up to date by a flush or a close, hence the fflush first. The
  // result is a copy of everything written since the start, and the stream stays open for more.
  std::vector<std::uint8_t> bytes() {
    std::fflush(stream);
    return std::vector<std::uint8_t>(data, data + size);
  }
};

struct Image {
  GifImageDesc desc;
  // Says which index is transparent, how long the image stays and what becomes of it afterwards.
  GraphicsControlBlock control;
  std::vector<std::uint32_t> colors;  // the local colour table as 0xRRGGBB
};

struct Decoded {
  // Set only at the very end of decode; on a failure it stays false and error says which step
  // failed.
  bool ok = false;
  std::string error;
  int width = 0, height = 0;
  bool has_global_colors = false;
  bool loops_forever = false;
  std::vector<Image> images;
  std::vector<Rgb> frames;  // the canvas after each image; only when kept
  // One per image, each over the whole canvas and not just the image's rectangle.
  std::vector<std::uint64_t> frame_hashes;
};

// Mixes in one whole pixel at a time, so the order of pixels counts; the multiplication wraps
// modulo 2^64, which is defined for unsigned values. Both sides of a comparison must come from
// this function.
inline std::uint64_t hash_of(const Rgb& rgb) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint32_t v : rgb) {
    h = (h ^ v) * 1099511628211ull;
  }
  return h;
}

// Decodes the whole file and composes it; keep_frames keeps every canvas,
// otherwise only their hashes.
inline Decoded decode(const std::vector<std::uint8_t>& bytes, bool keep_frames) {
  struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
  } reader{&bytes, 0};
  auto read = [](GifFileType* gif, GifByteType* out, int length) -> int {
    auto* r = static_cast<Reader*>(gif->UserData);
    int n = 0;
    // At the end of the bytes fewer than length are copied and that count is returned, which
    // giflib takes as a failed read, so a truncated file ends in an error.
    for (; n < length && r->at < r->bytes->size(); ++n) out[n] = (*r->bytes)[r->at++];
    return n;
  };
  Decoded result;
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read, &error);
  if (gif == nullptr) {
    result.error = "DGifOpen failed";
    return result;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    // The error text is taken before DGifCloseFile, which frees gif.
    result.error = std::string("DGifSlurp: ") + GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return result;
  }
  result.width = gif->SWidth;
  result.height = gif->SHeight;
  result.has_global_colors = gif->SColorMap != nullptr;
  // The canvas starts black and lives through all images: each one paints over what the earlier
  // ones left.
  Rgb canvas(static_cast<std::size_t>(gif->SWidth) * gif->SHeight, 0);
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& saved = gif->SavedImages[k];
    for (int e = 0; e < saved.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = saved.ExtensionBlocks[e];
      // The looping extension is an application block of 11 bytes followed by a sub-block of 3: a
      // 1, then the repeat count, low byte first. A count of 0 means forever.
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0" &&
          e + 1 < saved.ExtensionBlockCount) {
        const ExtensionBlock& loop = saved.ExtensionBlocks[e + 1];
        result.loops_forever = loop.ByteCount == 3 && loop.Bytes[0] == 1 && loop.Bytes[1] == 0 && loop.Bytes[2] == 0;
      }
    }
    Image image;
    image.desc = saved.ImageDesc;
    image.control = GraphicsControlBlock{};
    // A zeroed block would name index 0 as transparent, which is a valid colour.
    image.control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, k, &image.control);
    // An image's own table takes precedence over the file's global one.
    const ColorMapObject* map = saved.ImageDesc.ColorMap != nullptr ? saved.ImageDesc.ColorMap : gif->SColorMap;
    if (map != nullptr) {
      for (int c = 0; c < map->ColorCount; ++c) {
        const GifColorType& color = map->Colors[c];
        image.colors.push_back((std::uint32_t{color.Red} << 16) | (std::uint32_t{color.Green} << 8) | color.Blue);
      }
    }
    const GifImageDesc& d = saved.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = saved.RasterBits[y * d.Width + x];
        // A transparent pixel keeps the canvas as it was. Disposal modes are not acted on, so the
        // composition holds for images that are left in place, as expect_run_exact checks.
        if (index == image.control.TransparentColor) continue;
        const int cx = d.Left + x;
        const int cy = d.Top + y;
        if (cx >= gif->SWidth || cy >= gif->SHeight) continue;
        // Raster positions are relative to the image: a 1x1 image at (321, 123) writes canvas
        // entry 123 * 640 + 321 = 79041. An index past the colour table paints 0xDEAD00 instead of
        // reading beyond its end.
        canvas[static_cast<std::size_t>(cy) * gif->SWidth + cx] =
            index < static_cast<int>(image.colors.size()) ? image.colors[index] : 0xDEAD00;
      }
    }
    result.images.push_back(image);
    result.frame_hashes.push_back(hash_of(canvas));
    // A 640 x 480 canvas takes 1,228,800 bytes, so keeping 600 of them would need over 700 MB;
    // long runs rely on the hashes.
    if (keep_frames) result.frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  result.ok = true;
  return result;
}

}  // namespace giftest
