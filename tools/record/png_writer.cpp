/*
 * Encodes one framebuffer as a palette PNG onto a stdio stream that the caller opened and still
 * has to close. libpng reports an error by calling stop_silently, which jumps back to the setjmp
 * in write_png; that branch frees both libpng structs and returns false.
 */
#include "tools/record/png_writer.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdint>

#include "platform/vga/colors.hpp"

namespace recorder {

namespace {

// libpng's own handlers print to standard error; the caller reports the
// failure itself, once.
void stop_silently(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore_warning(png_structp, png_const_charp) {}

}  // namespace

bool write_png(std::FILE* stream, const vga::Framebuffer& screen) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_silently, ignore_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Two pixels a byte, four bits each: the indices are 0..15.
  static png_byte row[vga::WIDTH / 2];
  // png and info are set before this point and stay unchanged until they are freed, so their
  // values still hold after a jump back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, stream);
  png_set_IHDR(png, info, vga::WIDTH, vga::HEIGHT, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colors[vga::COLORS];
  for (int i = 0; i < vga::COLORS; ++i) {
    colors[i].red = vga::red_of(screen.palette[i]);
    colors[i].green = vga::green_of(screen.palette[i]);
    colors[i].blue = vga::blue_of(screen.palette[i]);
  }
  png_set_PLTE(png, info, colors, vga::COLORS);
  png_write_info(png, info);
  for (int y = 0; y < vga::HEIGHT; ++y) {
    const std::uint8_t* pixels = screen.pixels + y * vga::WIDTH;
    for (int x = 0; x < vga::WIDTH; x += 2) {
      // PNG wants the left pixel in the high four bits: indices 3 and 10 pack to 0x3A. The mask
      // keeps high bits of the right pixel out of its neighbour.
      row[x / 2] = static_cast<png_byte>((pixels[x] << 4) | (pixels[x + 1] & 0x0F));
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace recorder
