// The display operations on a real VGA in mode 12h (640 x 480, 16 colours).
//
// Targets IBM-compatible PCs with a VGA; without one (INT 10h AX=1A00h does
// not report a VGA display) mode 18 fails and nothing changes. Pixels go into
// the four planes at segment A000h through the Graphics Controller: set/reset
// holds the colour, the bit mask picks the pixel, and one read-modify-write
// of the byte loads the latches and writes. Mode 12h routes pixel values
// through the attribute controller's palette to the DAC; entering the mode
// sets that palette to identity so that DAC register i is index i's colour,
// then loads the default colours into DAC 0..15. Lines and text come from the
// shared rasteriser and font, so they have the same pixels as the in-memory
// model. Restoring gives back the recorded mode and text rows (25, 28, 43 or
// 50 on a VGA); other row counts come back as the mode's default.
// Depends on: platform/vga (pen, rasteriser, font, default colours).
#include "platform/dos/display.hpp"

#include "platform/dos/real_mode.hpp"
#include "platform/platform.hpp"
#include "platform/vga/draw.hpp"
#include "platform/vga/colors.hpp"

namespace {

constexpr std::uint8_t MODE_12H = 0x12;
constexpr std::uint16_t VIDEO_SEGMENT = 0xA000;
constexpr std::uint16_t BYTES_PER_ROW = vga::WIDTH / 8;

constexpr std::uint16_t GC_PORT = 0x3CE;
constexpr std::uint8_t GC_SET_RESET = 0;
constexpr std::uint8_t GC_ENABLE_SET_RESET = 1;
constexpr std::uint8_t GC_FUNCTION = 3;
constexpr std::uint8_t GC_MODE = 5;
constexpr std::uint8_t GC_BIT_MASK = 8;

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

// Write mode 0 with every plane taken from set/reset, replacing what is there.
void set_up_graphics_controller() {
  dos::port_out_indexed(GC_PORT, GC_ENABLE_SET_RESET, 0x0F);
  dos::port_out_indexed(GC_PORT, GC_FUNCTION, 0);
  dos::port_out_indexed(GC_PORT, GC_MODE, 0);
  display.set_reset = -1;
}

// The BIOS's own defaults, which its text output in mode 12h relies on.
void reset_graphics_controller() {
  dos::port_out_indexed(GC_PORT, GC_ENABLE_SET_RESET, 0);
  dos::port_out_indexed(GC_PORT, GC_SET_RESET, 0);
  dos::port_out_indexed(GC_PORT, GC_BIT_MASK, 0xFF);
}

struct PlanarPlot {
  void operator()(std::int32_t x, std::int32_t y, std::int16_t color) const {
    if (color != display.set_reset) {
      dos::port_out_indexed(GC_PORT, GC_SET_RESET, static_cast<std::uint8_t>(color));
      display.set_reset = color;
    }
    dos::port_out_indexed(GC_PORT, GC_BIT_MASK, static_cast<std::uint8_t>(0x80 >> (x & 7)));
    const std::uint32_t offset = static_cast<std::uint32_t>(y) * BYTES_PER_ROW + (static_cast<std::uint32_t>(x) >> 3);
    asm volatile(
        "movw %w0, %%gs\n\t"
        "orb $0xFF, %%gs:(%k1)"
        :
        : "r"(VIDEO_SEGMENT), "r"(offset)
        : "memory");
  }
};

bool enter_graphics() {
  if (!has_vga()) return false;
  bios_set_mode(MODE_12H);
  set_attribute_palette_identity();
  for (std::uint8_t i = 0; i < vga::COLORS; ++i) load_dac(i, vga::DEFAULT_PALETTE[i]);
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
  vga::pen_line_to(display.pen, x, y, PlanarPlot{});
}

void set_text_position(std::int16_t row, std::int16_t column) { vga::pen_set_text_position(display.pen, row, column); }

void out_text(const char* text) {
  if (!display.graphics) return;
  vga::pen_out_text(display.pen, text, PlanarPlot{});
}

}  // namespace platform
