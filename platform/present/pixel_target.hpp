// An area of 32-bit pixels that a port presents from: a window surface, a
// locked texture, a buffer of its own. Every pitch in platform/present
// counts pixels, never bytes; a port whose system gives a pitch in bytes
// divides it once, where it gets the pixels. Freestanding: <cstdint> only.
#pragma once
#include <cstdint>

namespace vga {

struct PixelTarget {
  std::uint32_t* pixels;  // the top-left pixel
  std::int32_t pitch;     // pixels from the start of one row to the next
  std::int32_t width;
  std::int32_t height;
};

// The part of target from (left, top) on, width x height; the caller keeps
// it inside target.
inline PixelTarget pixel_target_part(const PixelTarget& target, std::int32_t left, std::int32_t top, std::int32_t width,
                                     std::int32_t height) {
  return PixelTarget{target.pixels + static_cast<std::int64_t>(top) * target.pitch + left, target.pitch, width, height};
}

}  // namespace vga
