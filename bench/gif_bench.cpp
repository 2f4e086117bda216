// The recorder's animation: a 600-frame run of seed 7 written as a GIF to a
// temporary file, as lumivex-record --seed 7 --frames 600 --gif does.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "anim/main_flow.hpp"
#include "bench/alloc_count.hpp"
#include "platform/headless/headless_backend.hpp"
#include "tools/record/gif_writer.hpp"

namespace {

constexpr std::int32_t FRAMES = 600;

struct Recording {
  recorder::GifWriter writer;
  std::uint64_t at_first = 0;
  std::uint64_t in_loop = 0;  // allocations from the first frame to the last
};

void add_frame(const vga::Framebuffer& screen, std::int32_t frames_done, void* context) {
  auto& recording = *static_cast<Recording*>(context);
  if (frames_done == 0) recording.at_first = bench::allocations();
  if (recorder::gif_keeps(frames_done, FRAMES, 1)) recorder::gif_add_screen(recording.writer, screen);
  if (frames_done == FRAMES) recording.in_loop = bench::allocations() - recording.at_first;
}

void gif_600_frames(benchmark::State& state) {
  long bytes = 0;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
      state.SkipWithError("no temporary file");
      return;
    }
    Recording recording;
    recorder::GifWriter& writer = recording.writer;
    bool ok = recorder::gif_open(writer, file, recorder::gif_delay_for(1));
    headless::Script script;
    script.clock = 7;
    script.frames = FRAMES;
    script.on_frame = add_frame;
    script.hook_context = &recording;
    headless::run(script, anim::main_flow);
    ok = recorder::gif_close(writer) && ok && writer.images == FRAMES && std::fflush(file) == 0;
    bytes = std::ftell(file);
    allocations = recording.in_loop;
    std::fclose(file);
    if (!ok) {
      state.SkipWithError("the GIF could not be written");
      return;
    }
  }
  state.counters["bytes"] = double(bytes);
  state.counters["MiB"] = double(bytes) / (1 << 20);
  // giflib allocates for every image: shows the counting at work.
  state.counters["allocs_in_loop"] = bench::allocations_counted() ? double(allocations) : -1;
}

}  // namespace

BENCHMARK(gif_600_frames)->Unit(benchmark::kMillisecond)->Iterations(3);
