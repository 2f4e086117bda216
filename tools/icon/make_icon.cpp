// make_icon: turns a picture of the screen into a square icon at build time.
// The picture is cut into square blocks, each block becoming one icon pixel
// with the block's mean colour, brightened so that one-pixel lines do not
// fade into the black; the result is centred on a transparent square. A
// maskable icon (a web app's, which the system cuts to a circle or a rounded
// square of its own) is opaque black to its edges, the picture within the
// middle circle of 4/5 of its width that every such cut keeps.
// Usage: make_icon [--maskable] IN.png SIZE OUT.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<png_byte> rgba;  // 4 bytes a pixel, rows top to bottom
};

bool read_png(const char* path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path) == 0) return false;
  image.format = PNG_FORMAT_RGBA;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

bool write_png(const char* path, const Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path, 0, picture.rgba.data(), 0, nullptr) != 0;
}

// Thin lines cover a small part of a block; their mean is lifted by this
// much (and clipped) to keep them visible.
constexpr int GAIN = 2;

// The mean colour of the block of `factor` x `factor` pixels at (x0, y0),
// lifted by GAIN, into `out`.
void block_colour(const Picture& in, int x0, int y0, int factor, png_byte* out) {
  long sum[4] = {0, 0, 0, 0};
  for (int y = y0; y < y0 + factor; ++y) {
    for (int x = x0; x < x0 + factor; ++x) {
      const png_byte* p = &in.rgba[(static_cast<std::size_t>(y) * in.width + x) * 4];
      for (int c = 0; c < 4; ++c) sum[c] += p[c];
    }
  }
  const long count = static_cast<long>(factor) * factor;
  for (int c = 0; c < 3; ++c) {
    const long value = GAIN * sum[c] / count;
    out[c] = static_cast<png_byte>(value > 255 ? 255 : value);
  }
  out[3] = static_cast<png_byte>(sum[3] / count);
}

// The icon: the picture shrunk by the smallest whole factor that fits it in
// size x size (the few pixels left over at its edges cut off evenly),
// centred.
Picture make_icon(const Picture& in, int size) {
  const int longer = in.width > in.height ? in.width : in.height;
  const int factor = (longer + size - 1) / size;
  const int width = in.width / factor;
  const int height = in.height / factor;
  const int skip_x = (in.width - width * factor) / 2;
  const int skip_y = (in.height - height * factor) / 2;
  Picture out;
  out.width = out.height = size;
  out.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
  const int left = (size - width) / 2;
  const int top = (size - height) / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      block_colour(in, skip_x + x * factor, skip_y + y * factor, factor,
                   &out.rgba[(static_cast<std::size_t>(top + y) * size + left + x) * 4]);
    }
  }
  return out;
}

// The maskable icon: the plain icon of 16/25 of the size (a 4:3 picture in
// it has a diagonal of at most 4/5 of the size), centred on opaque black.
Picture make_maskable(const Picture& in, int size) {
  const Picture inner = make_icon(in, size * 16 / 25);
  Picture out;
  out.width = out.height = size;
  out.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
  const int offset = (size - inner.width) / 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      png_byte* p = &out.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      const int ix = x - offset;
      const int iy = y - offset;
      if (ix >= 0 && iy >= 0 && ix < inner.width && iy < inner.height) {
        const png_byte* q = &inner.rgba[(static_cast<std::size_t>(iy) * inner.width + ix) * 4];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<png_byte>(q[c] * q[3] / 255);
      }
      p[3] = 255;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool maskable = argc > 1 && std::string(argv[1]) == "--maskable";
  if (maskable) {
    --argc;
    ++argv;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_icon [--maskable] IN.png SIZE OUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  Picture picture;
  if (size < 1 || size > 1024) {
    std::fprintf(stderr, "make_icon: size must be 1 to 1024, not '%s'\n", argv[2]);
    return 2;
  }
  if (!read_png(argv[1], picture)) {
    std::fprintf(stderr, "make_icon: cannot read '%s'\n", argv[1]);
    return 1;
  }
  if (!write_png(argv[3], maskable ? make_maskable(picture, size) : make_icon(picture, size))) {
    std::fprintf(stderr, "make_icon: cannot write '%s'\n", argv[3]);
    return 1;
  }
  return 0;
}
