// find_frame SEED MAX_FRAMES PICTURE.ppm [LEFT TOP RIGHT BOTTOM]: replays the
// run seeded SEED on the headless backend and prints the first frame count (0
// for the start-up screen, up to MAX_FRAMES) whose screen, through its
// palette, is exactly the binary PPM's picture: 640 x 480 pixel for pixel, or
// smaller for a screen shown shrunk in a small window (compared with
// vga::downscale's picture of that size, which is what the ports show
// there); the pixels left <= x < right, top <= y < bottom, if given (what a
// port draws over the picture), are not compared. Exit
// status 0 when found, 1 when not, 2 on bad arguments. The end-to-end tests
// use it to learn which frame a screenshot shows, then compare it with the
// recorder's picture of that frame.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "anim/main_flow.hpp"
#include "platform/headless/headless_backend.hpp"
#include "platform/present/downscale.hpp"
#include "platform/vga/colors.hpp"

namespace {

struct Search {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;    // the picture, 3 bytes a pixel
  std::vector<std::uint32_t> shown;  // a frame as it is shown at that size
  std::int32_t found = -1;
  int ignore[4] = {0, 0, 0, 0};  // left, top, right, bottom: pixels not compared
};

bool read_ppm(const char* path, Search& search) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  int depth = 0;
  const bool header =
      std::fscanf(file, "P6 %d %d %d", &search.width, &search.height, &depth) == 3 && std::fgetc(file) != EOF;
  const bool size =
      header && search.width >= 1 && search.width <= vga::WIDTH && search.height >= 1 && search.height <= vga::HEIGHT;
  if (size) search.rgb.resize(static_cast<std::size_t>(search.width) * search.height * 3);
  const bool ok =
      size && depth == 255 && std::fread(search.rgb.data(), 1, search.rgb.size(), file) == search.rgb.size();
  std::fclose(file);
  return ok;
}

void compare(const vga::Framebuffer& screen, std::int32_t frames_done, void* context) {
  Search& search = *static_cast<Search*>(context);
  if (search.found >= 0) return;
  const std::int32_t count = search.width * search.height;
  search.shown.resize(static_cast<std::size_t>(count));
  if (search.width == vga::WIDTH && search.height == vga::HEIGHT) {
    std::uint32_t colors[vga::COLORS];
    vga::expand_palette(screen.palette, vga::PixelFormat::XRGB8888, colors);
    for (std::int32_t i = 0; i < count; ++i) search.shown[i] = colors[screen.pixels[i] & 0x0F];
  } else {
    vga::downscale(screen.pixels, screen.palette, vga::PixelFormat::XRGB8888,
                   vga::PixelTarget{search.shown.data(), search.width, search.width, search.height});
  }
  const unsigned char* p = search.rgb.data();
  const int* ignore = search.ignore;
  for (std::int32_t i = 0; i < count; ++i, p += 3) {
    const std::int32_t x = i % search.width, y = i / search.width;
    if (ignore[0] <= x && x < ignore[2] && ignore[1] <= y && y < ignore[3]) continue;
    const std::uint32_t c = search.shown[i];
    if (p[0] != ((c >> 16) & 0xFF) || p[1] != ((c >> 8) & 0xFF) || p[2] != (c & 0xFF)) return;
  }
  search.found = frames_done;
}

}  // namespace

int main(int argc, char** argv) {
  Search search;
  if ((argc != 4 && argc != 8) || !read_ppm(argv[3], search)) {
    std::fprintf(stderr,
                 "usage: find_frame SEED MAX_FRAMES PICTURE.ppm [LEFT TOP RIGHT BOTTOM] (binary, 640 x 480 or "
                 "smaller)\n");
    return 2;
  }
  for (int i = 0; argc == 8 && i < 4; ++i) search.ignore[i] = std::atoi(argv[4 + i]);
  headless::Script script;
  script.clock = std::atoi(argv[1]);
  script.frames = std::atoi(argv[2]);
  script.on_frame = compare;
  script.hook_context = &search;
  headless::run(script, anim::main_flow);
  if (search.found < 0) return 1;
  std::printf("%d\n", search.found);
  return 0;
}
