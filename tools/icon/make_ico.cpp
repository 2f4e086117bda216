// make_ico: packs square PNG icons into one Windows icon file (.ico), each
// image kept as PNG, as Windows reads them since Vista. Run at build time
// only, never installed.
// Usage: make_ico OUT.ico IN.png...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<char> png;
};

std::uint32_t big_endian(const char* p) {
  const auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Reads a PNG file whole and its size from the IHDR chunk, which a PNG
// always starts with.
bool read_image(const char* path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  image.png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  static const char SIGNATURE[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
  if (image.png.size() < 24 || !std::equal(SIGNATURE, SIGNATURE + 16, image.png.begin())) return false;
  image.width = big_endian(&image.png[16]);
  image.height = big_endian(&image.png[20]);
  return image.width >= 1 && image.width <= 256 && image.height >= 1 && image.height <= 256;
}

void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// ICONDIR, one ICONDIRENTRY per image (a size of 256 is written as 0), then
// the images.
std::string icon_file(const std::vector<Image>& images) {
  std::string out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const Image& image : images) {
    out += static_cast<char>(image.width & 0xFF);
    out += static_cast<char>(image.height & 0xFF);
    out += '\0';  // no palette
    out += '\0';
    put16(out, 1);   // colour planes
    put16(out, 32);  // bits a pixel
    put32(out, static_cast<std::uint32_t>(image.png.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(image.png.size());
  }
  for (const Image& image : images) out.append(image.png.begin(), image.png.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_ico OUT.ico IN.png...\n");
    return 2;
  }
  std::vector<Image> images(static_cast<std::size_t>(argc - 2));
  for (int i = 2; i < argc; ++i) {
    if (!read_image(argv[i], images[static_cast<std::size_t>(i - 2)])) {
      std::fprintf(stderr, "make_ico: '%s' is not a PNG of 1 to 256 pixels a side\n", argv[i]);
      return 1;
    }
  }
  const std::string data = icon_file(images);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_ico: cannot write '%s'\n", argv[1]);
    return 1;
  }
  return 0;
}
