// The 640 x 480 screen scaled by a whole factor into a 32-bit pixel buffer,
// for the ports that draw the window's pixels themselves (the desktop's
// window surface, a Win32 DIB section): where the picture goes in a window
// of a given size, and the scaling of a damaged rectangle into it, each
// screen pixel through the 16 palette registers expanded to 32-bit pixels
// (vga/colors.hpp). Plain C++, freestanding: <cstdint> only.
#pragma once
#include <cstdint>

#include "platform/present/damage.hpp"
#include "platform/present/pixel_target.hpp"
#include "platform/vga/framebuffer.hpp"

namespace vga {

// Each screen pixel becomes factor x factor target pixels, the screen's
// top-left pixel at (left, top); left and top are negative when the target
// is smaller than the screen, which is then cut on both sides.
struct Placement {
  std::int32_t factor;
  std::int32_t left;
  std::int32_t top;
};

// The largest whole factor at which the screen fits width x height, at least
// 1, the picture centred (the same place the desktop's GPU path puts it).
Placement place_screen(std::int32_t width, std::int32_t height);

// The target pixels that rect of the screen covers, cut to the target; empty
// (left >= right or top >= bottom) when none.
Rect scaled_rect(const Placement& placement, const Rect& rect, const PixelTarget& target);

// Writes the pixels of scaled_rect(placement, rect, target): each is the
// colour of its screen pixel's index in colours.
void scale_rect(const Framebuffer& screen, const std::uint32_t (&colours)[COLORS], const Rect& rect,
                const Placement& placement, const PixelTarget& target);

// The same for 32-bit pixels laid over the screen (text drawn over what is
// shown): pixels holds rect's pixels, rows pitch pixels apart.
void scale_pixels(const std::uint32_t* pixels, std::int32_t pitch, const Rect& rect, const Placement& placement,
                  const PixelTarget& target);

}  // namespace vga
