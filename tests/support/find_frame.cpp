// find_frame SEED MAX_FRAMES PICTURE.ppm: replays the run seeded SEED on the
// headless backend and prints the first frame count (0 for the start-up
// screen, up to MAX_FRAMES) whose screen, through its palette, is exactly the
// binary PPM's picture. A picture of 640 x 480 is compared pixel for pixel;
// one of 640/K x 480/K (K a whole number) with the screen scaled down by K,
// each pixel the mean of a K x K block, each channel rounded half up. Exit
// status 0 when found, 1 when not, 2 on bad arguments. The end-to-end tests
// use it to learn which frame a screenshot shows, then compare it with the
// recorder's picture of that frame.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "anim/main_flow.hpp"
#include "platform/headless/headless_backend.hpp"
#include "platform/vga/colors.hpp"

namespace {

struct Search {
  std::vector<unsigned char> rgb;  // the picture, 3 bytes a pixel
  int factor = 1;                  // screen pixels per picture pixel, each way
  std::int32_t found = -1;
};

bool read_ppm(const char* path, Search& search) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  int width = 0, height = 0, depth = 0;
  bool ok = std::fscanf(file, "P6 %d %d %d", &width, &height, &depth) == 3 && std::fgetc(file) != EOF && depth == 255 &&
            width > 0 && height > 0;
  if (ok) {
    search.factor = vga::WIDTH / width;
    ok = width * search.factor == vga::WIDTH && height * search.factor == vga::HEIGHT;
  }
  if (ok) {
    search.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    ok = std::fread(search.rgb.data(), 1, search.rgb.size(), file) == search.rgb.size();
  }
  std::fclose(file);
  return ok;
}

// The rounded mean of one channel (shift 16, 8 or 0) over the K x K block at
// (x, y) of the picture.
unsigned block_mean(const vga::Framebuffer& screen, const std::uint32_t* colors, int factor, int x, int y, int shift) {
  unsigned total = 0;
  for (int sy = y * factor; sy < (y + 1) * factor; ++sy) {
    for (int sx = x * factor; sx < (x + 1) * factor; ++sx) {
      total += (colors[screen.pixels[sy * vga::WIDTH + sx] & 0x0F] >> shift) & 0xFF;
    }
  }
  const auto count = static_cast<unsigned>(factor * factor);
  return (total + count / 2) / count;
}

void compare(const vga::Framebuffer& screen, std::int32_t frames_done, void* context) {
  Search& search = *static_cast<Search*>(context);
  if (search.found >= 0) return;
  std::uint32_t colors[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XRGB8888, colors);
  const int k = search.factor;
  const unsigned char* p = search.rgb.data();
  for (int y = 0; y < vga::HEIGHT / k; ++y) {
    for (int x = 0; x < vga::WIDTH / k; ++x, p += 3) {
      if (p[0] != block_mean(screen, colors, k, x, y, 16) || p[1] != block_mean(screen, colors, k, x, y, 8) ||
          p[2] != block_mean(screen, colors, k, x, y, 0)) {
        return;
      }
    }
  }
  search.found = frames_done;
}

}  // namespace

int main(int argc, char** argv) {
  Search search;
  if (argc != 4 || !read_ppm(argv[3], search)) {
    std::fprintf(stderr, "usage: find_frame SEED MAX_FRAMES PICTURE.ppm (binary, 640 x 480 or 640/K x 480/K)\n");
    return 2;
  }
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
