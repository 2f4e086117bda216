// The colours the VGA's 16-colour mode starts with, and the one mapping from
// its 6-bit DAC levels to 8-bit channels.
#pragma once
#include <cstdint>

namespace vga {

// 0x00BBGGRR with 6-bit channels, for indices 0..15.
constexpr std::uint32_t DEFAULT_COLORS[16] = {
    0x00000000, 0x002A0000, 0x00002A00, 0x002A2A00, 0x0000002A, 0x002A002A, 0x0000152A, 0x002A2A2A,
    0x00151515, 0x003F1515, 0x00153F15, 0x003F3F15, 0x0015153F, 0x003F153F, 0x00153F3F, 0x003F3F3F,
};

constexpr std::uint8_t dac6_to_8(std::uint32_t level) {
  return static_cast<std::uint8_t>(((level & 0x3F) << 2) | ((level & 0x3F) >> 4));
}

constexpr std::uint8_t red_of(std::uint32_t value) { return dac6_to_8(value); }
constexpr std::uint8_t green_of(std::uint32_t value) { return dac6_to_8(value >> 8); }
constexpr std::uint8_t blue_of(std::uint32_t value) { return dac6_to_8(value >> 16); }

// A palette register load the VGA takes: index 0..15, 6-bit channels, top byte 0.
constexpr bool palette_load_valid(std::int32_t index, std::uint32_t value) {
  return index >= 0 && index < 16 && (value & 0xFFC0C0C0u) == 0;
}

// How a 32-bit pixel holds its channels: XRGB8888 is 0xFFRRGGBB (SDL's
// ARGB8888, Windows DIBs), XBGR8888 is 0xFFBBGGRR (RGBA bytes in
// little-endian memory: a canvas's ImageData).
enum class PixelFormat { XRGB8888, XBGR8888 };

// An opaque pixel of 8-bit channels.
constexpr std::uint32_t pack_pixel(std::uint32_t r, std::uint32_t g, std::uint32_t b, PixelFormat format) {
  return 0xFF000000u | (format == PixelFormat::XRGB8888 ? (r << 16 | g << 8 | b) : (b << 16 | g << 8 | r));
}

constexpr std::uint32_t pixel_of(std::uint32_t value, PixelFormat format) {
  return pack_pixel(red_of(value), green_of(value), blue_of(value), format);
}

// The 16 palette registers as pixels, for a lookup per screen pixel.
inline void expand_palette(const std::uint32_t (&registers)[16], PixelFormat format, std::uint32_t (&pixels)[16]) {
  for (int i = 0; i < 16; ++i) pixels[i] = pixel_of(registers[i], format);
}

}  // namespace vga
