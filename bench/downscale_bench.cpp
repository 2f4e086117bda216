// Shrinking the screen for a small window (vga::downscale), at the sizes a
// screen saver's preview has, on a screen of seeded random colours. What it
// costs per shown frame, at 60 a second, is the time per iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/present/downscale.hpp"
#include "platform/vga/colors.hpp"

namespace {

void downscale(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  std::vector<std::uint8_t> screen(vga::WIDTH * vga::HEIGHT);
  std::mt19937 random(7);
  for (std::uint8_t& pixel : screen) pixel = static_cast<std::uint8_t>(random() & 0x0F);
  std::uint32_t registers[vga::COLORS];
  for (int i = 0; i < vga::COLORS; ++i) registers[i] = vga::DEFAULT_COLORS[i];
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
  for (auto _ : state) {
    vga::downscale(screen.data(), registers, vga::PixelFormat::XRGB8888,
                   vga::PixelTarget{out.data(), width, width, height});
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(downscale)->Args({320, 240})->Args({267, 200})->Args({423, 317})->Args({639, 479})->Args({32, 24});

}  // namespace
