// The display operations on a real VGA in mode 12h (640 x 480, 16 colours).
//
// Targets IBM-compatible PCs with a VGA; without one (INT 10h AX=1A00h does
// not report a VGA display) mode 18 fails and nothing changes. Pixels go into
// the four planes at segment A000h in write mode 3: the set/reset register
// holds the colour for every plane, and the byte the CPU writes is the mask
// of pixels that take it (the bit mask register stays at FFh). Read mode 1
// with no plane compared makes every read return FFh, so one AND of the
// pixel's bit into its byte reads the byte (loading the latches, which keep
// the other seven pixels) and writes exactly that bit: one instruction and
// no port write a pixel. Lines step through video memory (byte offset and
// bit) along the shared rasteriser's walk, so they have the same pixels as
// the in-memory model; text plots the shared font pixel by pixel.
// Mode 12h routes pixel values through the attribute controller's palette
// to the DAC; entering the mode sets that palette to identity so that DAC
// register i is index i's colour, then loads the default colours into DAC
// 0..15. Restoring puts the graphics controller back as the BIOS sets it,
// then gives back the recorded mode and text rows (25, 28, 43 or 50 on a
// VGA); other row counts come back as the mode's default.
// Depends on: platform/vga (pen, rasteriser, font, default colours).
#include "platform/dos/display.hpp"

#include "platform/dos/real_mode.hpp"
#include "platform/platform.hpp"
#include "platform/vga/colors.hpp"
#include "platform/vga/draw.hpp"
#include "platform/vga/raster.hpp"

namespace {

constexpr std::uint8_t MODE_12H = 0x12;
constexpr std::uint16_t VIDEO_SEGMENT = 0xA000;
constexpr std::uint16_t BYTES_PER_ROW = vga::WIDTH / 8;

constexpr std::uint16_t GC_PORT = 0x3CE;
constexpr std::uint8_t GC_SET_RESET = 0;
constexpr std::uint8_t GC_ENABLE_SET_RESET = 1;
constexpr std::uint8_t GC_FUNCTION = 3;
constexpr std::uint8_t GC_MODE = 5;
constexpr std::uint8_t GC_COLOR_DONT_CARE = 7;
constexpr std::uint8_t GC_BIT_MASK = 8;
constexpr std::uint8_t GC_MODE_WRITE_3_READ_1 = 0x0B;

constexpr std::uint16_t DAC_WRITE_INDEX_PORT = 0x3C8;
constexpr std::uint16_t DAC_DATA_PORT = 0x3C9;

struct Display {
  std::uint8_t start_mode;
  std::uint8_t start_rows;
  bool graphics;
  std::int16_t set_reset;  // colour in the set/reset register, -1 unknown
  vga::Pen pen;
};

Display display;

bool has_vga() {
  dos::Regs regs;
  regs.ax = 0x1A00;
  dos::bios_video(regs);
  const std::uint8_t active = dos::low_byte(regs.bx);
  return dos::low_byte(regs.ax) == 0x1A && (active == 0x07 || active == 0x08);
}

void bios_set_mode(std::uint8_t mode) {
  dos::Regs regs;
  regs.ax = mode;
  dos::bios_video(regs);
}

// Loads the ROM font whose height gives the row count (text modes only).
void bios_load_font(std::uint16_t function) {
  dos::Regs regs;
  regs.ax = function;
  dos::bios_video(regs);
}

void set_attribute_palette_identity() {
  // 16 palette registers, then the overscan colour.
  static const std::uint8_t identity[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
  dos::Regs regs;
  regs.ax = 0x1002;
  regs.dx = dos::offset_of(identity);
  dos::bios_video(regs);
}

void load_dac(std::uint8_t index, std::uint32_t value) {
  dos::port_out(DAC_WRITE_INDEX_PORT, index);
  dos::port_out(DAC_DATA_PORT, static_cast<std::uint8_t>(value & 0x3F));
  dos::port_out(DAC_DATA_PORT, static_cast<std::uint8_t>((value >> 8) & 0x3F));
  dos::port_out(DAC_DATA_PORT, static_cast<std::uint8_t>((value >> 16) & 0x3F));
}

// Write mode 3, read mode 1 comparing no plane, replacing what is there.
void set_up_graphics_controller() {
  dos::port_out_indexed(GC_PORT, GC_FUNCTION, 0);
  dos::port_out_indexed(GC_PORT, GC_BIT_MASK, 0xFF);
  dos::port_out_indexed(GC_PORT, GC_COLOR_DONT_CARE, 0);
  dos::port_out_indexed(GC_PORT, GC_MODE, GC_MODE_WRITE_3_READ_1);
  display.set_reset = -1;
}

// The BIOS's own mode 12h settings, which its text output relies on: write
// and read mode 0, set/reset off, every plane compared, every bit written.
void reset_graphics_controller() {
  dos::port_out_indexed(GC_PORT, GC_MODE, 0);
  dos::port_out_indexed(GC_PORT, GC_COLOR_DONT_CARE, 0x0F);
  dos::port_out_indexed(GC_PORT, GC_ENABLE_SET_RESET, 0);
  dos::port_out_indexed(GC_PORT, GC_SET_RESET, 0);
  dos::port_out_indexed(GC_PORT, GC_FUNCTION, 0);
  dos::port_out_indexed(GC_PORT, GC_BIT_MASK, 0xFF);
}

void use_color(std::int16_t color) {
  if (color == display.set_reset) return;
  dos::port_out_indexed(GC_PORT, GC_SET_RESET, static_cast<std::uint8_t>(color));
  display.set_reset = color;
}

// GS addresses video memory for the writes below; loaded before each line or
// text, since nothing promises that interrupt handlers keep it.
void address_video_memory() { asm volatile("movw %w0, %%gs" : : "r"(VIDEO_SEGMENT)); }

// Sets the pixels of bits in the byte at offset to the set/reset colour.
inline void write_pixels(std::uint32_t offset, std::uint8_t bits) {
  asm volatile("andb %b0, %%gs:(%k1)" : : "q"(bits), "r"(offset) : "memory");
}

// One pixel to the right (RIGHTWARD) or left: the bit rotates, and the carry
// out of the byte's edge moves the offset to the next byte.
template <bool RIGHTWARD>
inline void step_column(std::uint32_t& offset, std::uint8_t& bit) {
  if (RIGHTWARD) {
    asm("rorb $1, %b0\n\tadcl $0, %k1" : "+q"(bit), "+r"(offset) : : "cc");
  } else {
    asm("rolb $1, %b0\n\tsbbl $0, %k1" : "+q"(bit), "+r"(offset) : : "cc");
  }
}

// The walk of vga::raster_line, stepping the pixel's byte offset and bit
// instead of computing them: a row step adds row_delta to the offset.
template <bool X_MAJOR, bool RIGHTWARD>
void walk_planar(const vga::RasterWalk& w, std::uint32_t offset, std::uint8_t bit, std::int32_t row_delta) {
  std::int32_t error = w.error;
  for (std::int32_t left = w.steps;; --left) {
    write_pixels(offset, bit);
    if (left == 0) return;
    if (X_MAJOR) {
      step_column<RIGHTWARD>(offset, bit);
    } else {
      offset += row_delta;
    }
    error += w.up;
    if (error >= 0) {
      error -= w.down;
      if (X_MAJOR) {
        offset += row_delta;
      } else {
        step_column<RIGHTWARD>(offset, bit);
      }
    }
  }
}

std::uint32_t pixel_offset(std::int32_t x, std::int32_t y) {
  return static_cast<std::uint32_t>(y) * BYTES_PER_ROW + (static_cast<std::uint32_t>(x) >> 3);
}

std::uint8_t pixel_bit(std::int32_t x) { return static_cast<std::uint8_t>(0x80 >> (x & 7)); }

void planar_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  vga::RasterWalk w;
  if (!vga::clip_line(x0, y0, x1, y1, w)) return;
  const std::int32_t x = w.x_major ? w.major : w.minor;
  const std::int32_t y = w.x_major ? w.minor : w.major;
  const bool rightward = (w.x_major ? w.major_step : w.minor_step) > 0;
  const std::int32_t row_delta = (w.x_major ? w.minor_step : w.major_step) * BYTES_PER_ROW;
  const std::uint32_t offset = pixel_offset(x, y);
  const std::uint8_t bit = pixel_bit(x);
  if (w.x_major) {
    if (rightward) {
      walk_planar<true, true>(w, offset, bit, row_delta);
    } else {
      walk_planar<true, false>(w, offset, bit, row_delta);
    }
  } else if (rightward) {
    walk_planar<false, true>(w, offset, bit, row_delta);
  } else {
    walk_planar<false, false>(w, offset, bit, row_delta);
  }
}

struct PlanarPlot {
  void operator()(std::int32_t x, std::int32_t y, std::int16_t color) const {
    use_color(color);
    write_pixels(pixel_offset(x, y), pixel_bit(x));
  }
};

bool enter_graphics() {
  if (!has_vga()) return false;
  bios_set_mode(MODE_12H);
  set_attribute_palette_identity();
  for (std::uint8_t i = 0; i < vga::COLORS; ++i) load_dac(i, vga::DEFAULT_COLORS[i]);
  set_up_graphics_controller();
  vga::pen_reset(display.pen);
  display.graphics = true;
  return true;
}

void restore_start_mode() {
  if (display.graphics) reset_graphics_controller();
  bios_set_mode(display.start_mode);
  const bool text = display.start_mode <= 3 || display.start_mode == 7;
  if (text && display.start_rows != dos::bios_text_rows()) {
    if (display.start_rows == 43 || display.start_rows == 50) bios_load_font(0x1112);
    if (display.start_rows == 28) bios_load_font(0x1111);
  }
  display.graphics = false;
}

}  // namespace

namespace dos {

void record_start_display() {
  dos::Regs regs;
  regs.ax = 0x0F00;
  dos::bios_video(regs);
  display.start_mode = static_cast<std::uint8_t>(low_byte(regs.ax) & 0x7F);
  display.start_rows = dos::bios_text_rows();
}

}  // namespace dos

namespace platform {

std::int16_t set_video_mode(std::int16_t mode) {
  if (mode == MODE_640X480X16) return enter_graphics() ? 1 : 0;
  if (mode == MODE_RESTORE) {
    restore_start_mode();
    return 1;
  }
  return 0;
}

std::int16_t remap_palette(std::int16_t index, std::uint32_t value) {
  if (!display.graphics || !vga::palette_load_valid(index, value)) return 0;
  load_dac(static_cast<std::uint8_t>(index), value);
  return 1;
}

void set_color(std::int16_t index) { vga::pen_set_color(display.pen, index); }

void move_to(std::int16_t x, std::int16_t y) { vga::pen_move_to(display.pen, x, y); }

void line_to(std::int16_t x, std::int16_t y) {
  if (!display.graphics) {
    vga::pen_move_to(display.pen, x, y);
    return;
  }
  use_color(display.pen.color);
  address_video_memory();
  planar_line(display.pen.x, display.pen.y, x, y);
  vga::pen_move_to(display.pen, x, y);
}

void set_text_position(std::int16_t row, std::int16_t column) { vga::pen_set_text_position(display.pen, row, column); }

void out_text(const char* text) {
  if (!display.graphics) return;
  address_video_memory();
  vga::pen_out_text(display.pen, text, PlanarPlot{});
}

}  // namespace platform
