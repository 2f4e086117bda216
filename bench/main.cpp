// lumivex-bench: runs every benchmark, then prints how the line rasteriser
// compares with SDL's software renderer measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The console report, keeping each benchmark's pixels a second.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> pixel_rates;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto rate = run.counters.find("pixels/s");
      if (rate == run.counters.end()) continue;
      // One run, or with repetitions their median.
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        pixel_rates[run.run_name.function_name] = rate->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void print_ratio(const RateReporter& reporter, const char* ours, const char* peer) {
  const auto a = reporter.pixel_rates.find(ours);
  const auto b = reporter.pixel_rates.find(peer);
  if (a == reporter.pixel_rates.end() || b == reporter.pixel_rates.end() || b->second <= 0) return;
  std::printf("%-24s / %-24s %6.2fx  (%.0f vs %.0f Mpixels/s)\n", ours, peer, a->second / b->second, a->second / 1e6,
              b->second / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\nLine rasteriser against SDL2's software renderer, same lines, same run:\n");
  for (const char* ours : {"raster_ours", "raster_ours_into_bytes", "raster_ours_fb_line_to"}) {
    for (const char* peer : {"raster_sdl_default", "raster_sdl_driver_lines"}) print_ratio(reporter, ours, peer);
  }
  return 0;
}
