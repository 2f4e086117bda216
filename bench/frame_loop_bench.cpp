// The whole program on the headless backend: frames a second without and
// with the trace, and the heap allocations made between the first and the
// last frame's keyboard test.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "anim/main_flow.hpp"
#include "bench/alloc_count.hpp"
#include "platform/headless/headless_backend.hpp"

namespace {

constexpr std::int32_t FRAMES = 20000;

struct LoopProbe {
  std::int32_t frames;
  std::uint64_t at_first;
  std::uint64_t in_loop;  // allocations from the first frame hook to the last
};

void probe_frame(const vga::Framebuffer&, std::int32_t frames_done, void* context) {
  auto& probe = *static_cast<LoopProbe*>(context);
  if (frames_done == 0) probe.at_first = bench::allocations();
  if (frames_done == probe.frames) probe.in_loop = bench::allocations() - probe.at_first;
}

void frame_loop(benchmark::State& state) {
  const bool traced = state.range(0) != 0;
  std::FILE* sink = nullptr;
  if (traced) {
    sink = std::fopen("/dev/null", "wb");
    if (sink == nullptr) {
      state.SkipWithError("cannot open /dev/null");
      return;
    }
    // The backend buffers the trace itself; stdio's own buffer would be
    // allocated on the first write, inside the loop.
    std::setvbuf(sink, nullptr, _IONBF, 0);
  }
  LoopProbe probe{FRAMES, 0, 0};
  std::uint64_t worst = 0;
  for (auto _ : state) {
    headless::Script script;
    script.clock = 7;
    script.frames = FRAMES;
    script.trace = sink;
    script.on_frame = probe_frame;
    script.hook_context = &probe;
    benchmark::DoNotOptimize(headless::run(script, anim::main_flow));
    if (probe.in_loop > worst) worst = probe.in_loop;
  }
  if (sink != nullptr) std::fclose(sink);
  state.counters["frames/s"] = benchmark::Counter(double(FRAMES) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["allocs_in_loop"] = bench::allocations_counted() ? double(worst) : -1;
}

}  // namespace

BENCHMARK(frame_loop)->ArgName("trace")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
