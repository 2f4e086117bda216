// The recorder's animation: a 600-frame run of seed 7 written as a GIF to a
// temporary file, as lumivex-record --seed 7 --frames 600 --gif does.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "anim/main_flow.hpp"
#include "platform/record/record_backend.hpp"
#include "tools/record/gif_writer.hpp"

namespace {

constexpr std::int32_t FRAMES = 600;

void add_frame(const vga::Framebuffer& screen, std::int32_t frames_done, void* context) {
  if (recorder::gif_keeps(frames_done, FRAMES, 1))
    recorder::gif_add_screen(*static_cast<recorder::GifWriter*>(context), screen);
}

void gif_600_frames(benchmark::State& state) {
  long bytes = 0;
  for (auto _ : state) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
      state.SkipWithError("no temporary file");
      return;
    }
    recorder::GifWriter writer;
    bool ok = recorder::gif_open(writer, file, recorder::gif_delay_for(1));
    record::Script script;
    script.clock = 7;
    script.frames = FRAMES;
    script.on_frame = add_frame;
    script.hook_context = &writer;
    record::run(script, anim::main_flow);
    ok = recorder::gif_close(writer) && ok && writer.images == FRAMES && std::fflush(file) == 0;
    bytes = std::ftell(file);
    std::fclose(file);
    if (!ok) {
      state.SkipWithError("the GIF could not be written");
      return;
    }
  }
  state.counters["bytes"] = double(bytes);
  state.counters["MiB"] = double(bytes) / (1 << 20);
}

}  // namespace

BENCHMARK(gif_600_frames)->Unit(benchmark::kMillisecond)->Iterations(3);
