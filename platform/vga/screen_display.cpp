// The contract's drawing operations on the shared in-memory screen.
#include "platform/platform.hpp"
#include "platform/vga/screen.hpp"

namespace vga {
// Static storage starts zeroed, so graphics is false: lines and text draw nothing and palette
// loads return 0 until fb_enter_graphics runs on it.
Framebuffer screen;
}  // namespace vga

namespace platform {

std::int16_t remap_palette(std::int16_t index, std::uint32_t value) {
  return vga::fb_remap_palette(vga::screen, index, value);
}
void set_color(std::int16_t index) { vga::fb_set_color(vga::screen, index); }
void move_to(std::int16_t x, std::int16_t y) { vga::fb_move_to(vga::screen, x, y); }
void line_to(std::int16_t x, std::int16_t y) { vga::fb_line_to(vga::screen, x, y); }
void set_text_position(std::int16_t row, std::int16_t column) { vga::fb_set_text_position(vga::screen, row, column); }
// Text reaching the right edge leaves the column at 81, so further text is dropped until the
// position is set again.
void out_text(const char* text) { vga::fb_out_text(vga::screen, text); }

}  // namespace platform
