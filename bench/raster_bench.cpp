// The line rasteriser against SDL2's software renderer on an 8-bit indexed
// surface, on the same seeded set of lines, many of them clipped. Pixels a
// second are counted from the pixels each side actually sets.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/vga/framebuffer.hpp"
#include "platform/vga/colors.hpp"
#include "platform/vga/raster.hpp"

namespace {

struct Segment {
  std::int16_t x0, y0, x1, y1;
};

// Endpoints up to half a screen beyond each edge: most lines are clipped at
// one end or both, some miss the screen.
const std::vector<Segment>& segments() {
  static const std::vector<Segment> lines = [] {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> x(-vga::WIDTH / 2, vga::WIDTH * 3 / 2 - 1);
    std::uniform_int_distribution<int> y(-vga::HEIGHT / 2, vga::HEIGHT * 3 / 2 - 1);
    std::vector<Segment> result(4096);
    for (Segment& s : result) {
      s = Segment{static_cast<std::int16_t>(x(random)), static_cast<std::int16_t>(y(random)),
                  static_cast<std::int16_t>(x(random)), static_cast<std::int16_t>(y(random))};
    }
    return result;
  }();
  return lines;
}

std::uint64_t our_pixels() {
  std::uint64_t count = 0;
  for (const Segment& s : segments())
    vga::raster_line(s.x0, s.y0, s.x1, s.y1, [&](std::int32_t, std::int32_t) { ++count; });
  return count;
}

void report_pixels(benchmark::State& state, std::uint64_t pixels) {
  state.counters["pixels/s"] = benchmark::Counter(double(pixels) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["pixels"] = double(pixels);
}

// vga::raster_line through a plot callback into a byte a pixel.
void raster_ours(benchmark::State& state) {
  static std::uint8_t pixels[vga::WIDTH * vga::HEIGHT];
  const std::vector<Segment>& lines = segments();
  std::uint8_t color = 1;
  for (auto _ : state) {
    const std::uint8_t c = color;
    for (const Segment& s : lines) {
      vga::raster_line(s.x0, s.y0, s.x1, s.y1, [c](std::int32_t x, std::int32_t y) { pixels[y * vga::WIDTH + x] = c; });
    }
    color = static_cast<std::uint8_t>(color % 15 + 1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(pixels);
  report_pixels(state, our_pixels());
}

// vga::raster_line_into: the same walk stepping a pointer into a byte a pixel.
void raster_ours_into_bytes(benchmark::State& state) {
  static std::uint8_t pixels[vga::WIDTH * vga::HEIGHT];
  const std::vector<Segment>& lines = segments();
  std::uint8_t color = 1;
  for (auto _ : state) {
    for (const Segment& s : lines) vga::raster_line_into(pixels, vga::WIDTH, color, s.x0, s.y0, s.x1, s.y1);
    color = static_cast<std::uint8_t>(color % 15 + 1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(pixels);
  report_pixels(state, our_pixels());
}

// The path the backends draw through: move_to, line_to on the in-memory VGA.
void raster_ours_fb_line_to(benchmark::State& state) {
  static vga::Framebuffer fb;
  vga::fb_enter_graphics(fb);
  const std::vector<Segment>& lines = segments();
  std::int16_t color = 1;
  for (auto _ : state) {
    vga::fb_set_color(fb, color);
    for (const Segment& s : lines) {
      vga::fb_move_to(fb, s.x0, s.y0);
      vga::fb_line_to(fb, s.x1, s.y1);
    }
    color = static_cast<std::int16_t>(color % 15 + 1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(fb.pixels);
  report_pixels(state, our_pixels());
}

struct SdlTarget {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  ~SdlTarget() {
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_FreeSurface(surface);
  }
};

// An 8-bit indexed 640 x 480 surface with the VGA's 16 colours and a
// software renderer drawing on it; method is SDL's line method hint.
bool make_sdl_target(SdlTarget& target, const char* method) {
  SDL_SetHint(SDL_HINT_RENDER_LINE_METHOD, method);
  target.surface = SDL_CreateRGBSurfaceWithFormat(0, vga::WIDTH, vga::HEIGHT, 8, SDL_PIXELFORMAT_INDEX8);
  if (target.surface == nullptr) return false;
  SDL_Color colors[vga::COLORS];
  for (int i = 0; i < vga::COLORS; ++i) {
    colors[i] = SDL_Color{vga::red_of(vga::DEFAULT_COLORS[i]), vga::green_of(vga::DEFAULT_COLORS[i]),
                          vga::blue_of(vga::DEFAULT_COLORS[i]), 255};
  }
  SDL_SetPaletteColors(target.surface->format->palette, colors, 0, vga::COLORS);
  SDL_FillRect(target.surface, nullptr, 0);
  target.renderer = SDL_CreateSoftwareRenderer(target.surface);
  return target.renderer != nullptr;
}

// The pixels SDL sets for the lines, each drawn alone on a cleared surface.
std::uint64_t sdl_pixels(SdlTarget& target) {
  SDL_Surface* surface = target.surface;
  std::uint64_t count = 0;
  SDL_SetRenderDrawColor(target.renderer, 255, 255, 255, 255);
  for (const Segment& s : segments()) {
    SDL_RenderDrawLine(target.renderer, s.x0, s.y0, s.x1, s.y1);
    SDL_RenderFlush(target.renderer);
    // Only the segment's box, on screen, can hold its pixels.
    const int left = std::max(0, std::min<int>(s.x0, s.x1));
    const int right = std::min(vga::WIDTH - 1, std::max<int>(s.x0, s.x1));
    const int top = std::max(0, std::min<int>(s.y0, s.y1));
    const int bottom = std::min(vga::HEIGHT - 1, std::max<int>(s.y0, s.y1));
    for (int y = top; y <= bottom; ++y) {
      auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
      for (int x = left; x <= right; ++x) {
        if (row[x] != 0) {
          ++count;
          row[x] = 0;
        }
      }
    }
  }
  return count;
}

void raster_sdl(benchmark::State& state, const char* method) {
  SdlTarget target;
  if (!make_sdl_target(target, method)) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const std::uint64_t pixels = sdl_pixels(target);
  const std::vector<Segment>& lines = segments();
  int color = 1;
  for (auto _ : state) {
    const SDL_Color& c = target.surface->format->palette->colors[color];
    SDL_SetRenderDrawColor(target.renderer, c.r, c.g, c.b, 255);
    for (const Segment& s : lines) SDL_RenderDrawLine(target.renderer, s.x0, s.y0, s.x1, s.y1);
    SDL_RenderFlush(target.renderer);
    color = color % 15 + 1;
  }
  report_pixels(state, pixels);
}

// SDL's default: its own Bresenham, drawn as points.
void raster_sdl_default(benchmark::State& state) { raster_sdl(state, "0"); }
// SDL's driver line API: the software renderer's clipped line routine.
void raster_sdl_driver_lines(benchmark::State& state) { raster_sdl(state, "2"); }

}  // namespace

BENCHMARK(raster_ours);
BENCHMARK(raster_ours_into_bytes);
BENCHMARK(raster_ours_fb_line_to);
BENCHMARK(raster_sdl_default);
BENCHMARK(raster_sdl_driver_lines);
