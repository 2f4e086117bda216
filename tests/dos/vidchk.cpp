// VIDCHK.COM: a DOS-side probe for the DOS end-to-end tests. Writes one line
// to standard output, "mode=MM rows=RR mark=yes|no", for the video mode in
// force, the BIOS's text row count and whether the word LVXMARK is on the
// colour text screen (which a mode switch clears). With "50" on its command
// line it first switches to 80 x 50 text (mode 3 with the 8 x 8 font).
#include <cstdint>

#include "platform/dos/real_mode.hpp"

namespace {

constexpr char MARK[] = "LVXMARK";

bool command_line_asks_50_rows() {
  const std::uint16_t psp = dos::program_segment();
  const std::uint8_t length = dos::far_read(psp, 0x80);
  for (std::uint16_t i = 0; i + 1 < length; ++i) {
    if (dos::far_read(psp, 0x81 + i) == '5' && dos::far_read(psp, 0x82 + i) == '0') return true;
  }
  return false;
}

bool mark_on_screen(std::uint8_t rows) {
  const std::uint16_t cells = static_cast<std::uint16_t>(rows * 80);
  const std::uint16_t length = sizeof(MARK) - 1;
  for (std::uint16_t start = 0; start + length <= cells; ++start) {
    std::uint16_t i = 0;
    while (i < length && dos::far_read(0xB800, static_cast<std::uint16_t>(2 * (start + i))) == MARK[i]) ++i;
    if (i == length) return true;
  }
  return false;
}

char* put_number(char* out, std::uint8_t value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

char* put_text(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

}  // namespace

int main() {
  if (command_line_asks_50_rows()) {
    dos::Regs regs;
    regs.ax = 0x0003;
    dos::bios_video(regs);
    regs = dos::Regs{};
    regs.ax = 0x1112;
    dos::bios_video(regs);
  }
  dos::Regs regs;
  regs.ax = 0x0F00;
  dos::bios_video(regs);
  const std::uint8_t mode = static_cast<std::uint8_t>(dos::low_byte(regs.ax) & 0x7F);
  const std::uint8_t rows = dos::bios_text_rows();

  static char line[40];
  char* end = put_text(line, "mode=");
  end = put_number(end, mode);
  end = put_text(end, " rows=");
  end = put_number(end, rows);
  end = put_text(end, mode == 3 && mark_on_screen(rows) ? " mark=yes\r\n" : " mark=no\r\n");

  regs = dos::Regs{};
  regs.ax = 0x4000;
  regs.bx = 1;
  regs.cx = static_cast<std::uint32_t>(end - line);
  regs.dx = dos::offset_of(line);
  dos::dos_call(regs);
  return 0;
}
