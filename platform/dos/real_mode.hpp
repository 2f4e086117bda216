// Real-mode services of the DOS backend: software interrupts into the BIOS
// and DOS, I/O ports, reads from other segments and the BIOS data area.
//
// Targets a 386 or later in real mode, code from g++ -m16 (32-bit registers
// with size prefixes); a .COM program, so DS = ES = SS = CS and a near
// pointer is an offset in that segment. Depends on nothing but <cstdint>.
#pragma once
#include <cstdint>

namespace dos {

// Register values in and out of an interrupt; only the low 16 bits matter.
struct Regs {
  std::uint32_t ax = 0;
  std::uint32_t bx = 0;
  std::uint32_t cx = 0;
  std::uint32_t dx = 0;
  std::uint32_t si = 0;
  std::uint32_t di = 0;
};

// Raises INT vector with regs; returns the carry flag (set on a DOS error).
// Every general register may change, BP is kept.
template <std::uint8_t VECTOR>
inline bool interrupt(Regs& regs) {
  bool carry;
  asm volatile(
      "pushl %%ebp\n\t"
      "int %[vector]\n\t"
      "popl %%ebp"
      : "=@ccc"(carry), "+a"(regs.ax), "+b"(regs.bx), "+c"(regs.cx), "+d"(regs.dx), "+S"(regs.si), "+D"(regs.di)
      : [vector] "i"(VECTOR)
      : "memory", "cc");
  return carry;
}

inline bool bios_video(Regs& regs) { return interrupt<0x10>(regs); }
inline bool dos_call(Regs& regs) { return interrupt<0x21>(regs); }

inline std::uint8_t low_byte(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
inline std::uint8_t high_byte(std::uint32_t value) { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }

// The program's segment, which is also its PSP's (a .COM program).
inline std::uint16_t program_segment() {
  std::uint16_t segment;
  asm volatile("movw %%ds, %w0" : "=r"(segment));
  return segment;
}

// The offset of a near pointer in the program's segment.
inline std::uint32_t offset_of(const void* pointer) { return reinterpret_cast<std::uint32_t>(pointer) & 0xFFFF; }

inline void port_out(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

// Writes index to port and value to port + 1 in one 16-bit out.
inline void port_out_indexed(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  const std::uint16_t word = static_cast<std::uint16_t>(index | (value << 8));
  asm volatile("outw %w0, %w1" : : "a"(word), "Nd"(port));
}

inline std::uint8_t far_read(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile(
      "movw %w1, %%fs\n\t"
      "movb %%fs:(%k2), %b0"
      : "=q"(value)
      : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
      : "memory");
  return value;
}

// The text row count the BIOS keeps for the current mode (EGA and VGA); 25
// where the BIOS keeps none.
inline std::uint8_t bios_text_rows() {
  const std::uint8_t rows_minus_one = far_read(0x40, 0x84);
  return rows_minus_one == 0 ? 25 : static_cast<std::uint8_t>(rows_minus_one + 1);
}

}  // namespace dos
