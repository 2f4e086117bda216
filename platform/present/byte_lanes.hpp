// Eight screen pixels loaded as one 64-bit word, a byte each: which of them
// are zero, differ, or hold given colour indices, as the high bits of their
// bytes. Freestanding: <cstdint> only.
#pragma once
#include <cstdint>

namespace vga {

constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;
constexpr std::uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;

// The high bit of each byte of v that is zero.
inline std::uint64_t zero_bytes(std::uint64_t v) { return ~(((v & LOW_SEVEN) + LOW_SEVEN) | v | LOW_SEVEN); }

// The high bit of each byte of v that is not zero.
inline std::uint64_t nonzero_bytes(std::uint64_t v) { return zero_bytes(v) ^ HIGH_BITS; }

// The high bit of the bytes of pixels whose index (0..15) is in indices
// (bit i for index i).
inline std::uint64_t bytes_of_indices(std::uint64_t pixels, std::uint32_t indices) {
  std::uint64_t found = 0;
  for (std::uint32_t rest = indices; rest != 0; rest &= rest - 1) {
    const auto index = static_cast<std::uint64_t>(__builtin_ctz(rest));
    found |= zero_bytes((pixels & (EVERY_BYTE * 0x0F)) ^ (EVERY_BYTE * index));
  }
  return found;
}

// The high bit of pixel i's byte.
inline std::uint64_t pixel_bit(std::int32_t i) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return std::uint64_t{0x80} << (8 * i);
#else
  return std::uint64_t{0x80} << (8 * (7 - i));
#endif
}

// The first and last of the pixels whose bytes' high bits are set in mask
// (not zero).
inline std::int32_t first_pixel(std::uint64_t mask) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_ctzll(mask) >> 3;
#else
  return __builtin_clzll(mask) >> 3;
#endif
}

inline std::int32_t last_pixel(std::uint64_t mask) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return (63 - __builtin_clzll(mask)) >> 3;
#else
  return (63 - __builtin_ctzll(mask)) >> 3;
#endif
}

}  // namespace vga
