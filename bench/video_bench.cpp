// The recorder's videos: a 600-frame run of seed 7 written as each kind to a
// temporary file, as lumivex-record --seed 7 --frames 600 --video does, with
// its size against the GIF of the same run, and how much the resident memory
// grows from frame 300 to the last (flat: the frames are not kept). The time
// beside the ffmpeg program encoding the same frames: video_vs_ffmpeg.py.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "anim/main_flow.hpp"
#include "platform/headless/headless_backend.hpp"
#include "tools/record/gif_writer.hpp"
#include "tools/record/video_writer.hpp"

namespace {

constexpr std::int32_t FRAMES = 600;
constexpr std::int32_t SETTLED = 300;  // the encoders and the allocator have settled by then

// The resident memory now, in bytes.
long resident() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long in_memory = 0;
  statm >> pages >> in_memory;
  return in_memory * sysconf(_SC_PAGESIZE);
}

struct Recording {
  recorder::VideoWriter writer;
  recorder::GifWriter* gif = nullptr;
  long at_settled = 0;
  long at_last = 0;
};

void add_frame(const vga::Framebuffer& screen, std::int32_t frames_done, void* context) {
  auto& recording = *static_cast<Recording*>(context);
  if (!recorder::gif_keeps(frames_done, FRAMES, 1)) return;
  if (recording.gif != nullptr) {
    recorder::gif_add_screen(*recording.gif, screen);
    return;
  }
  recorder::video_add_screen(recording.writer, screen);
  if (frames_done == SETTLED) recording.at_settled = resident();
  if (frames_done == FRAMES) recording.at_last = resident();
}

void run_frames(Recording& recording) {
  headless::Script script;
  script.clock = 7;
  script.frames = FRAMES;
  script.on_frame = add_frame;
  script.hook_context = &recording;
  headless::run(script, anim::main_flow);
}

// The size of the same run's GIF, made once.
long gif_bytes() {
  static long bytes = [] {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return 0L;
    recorder::GifWriter writer;
    Recording recording;
    recording.gif = &writer;
    const bool opened = recorder::gif_open(writer, file, recorder::gif_delay_for(1));
    run_frames(recording);
    const bool ok = recorder::gif_close(writer) && opened && std::fflush(file) == 0;
    const long size = ok ? std::ftell(file) : 0L;
    std::fclose(file);
    return size;
  }();
  return bytes;
}

void video_600_frames(benchmark::State& state, recorder::VideoFormat format) {
  long bytes = 0;
  long growth = 0;
  for (auto _ : state) {
    std::FILE* file = std::tmpfile();  // open for reading and writing, as the MP4 muxer needs
    if (file == nullptr) {
      state.SkipWithError("no temporary file");
      return;
    }
    recorder::FdStream out;
    out.fd = fileno(file);
    recorder::VideoSettings settings;
    settings.format = format;
    settings.scale = recorder::video_default_scale(format);
    Recording recording;
    std::string reason;
    bool ok = recorder::video_open(recording.writer, out, true, settings, reason);
    if (ok) run_frames(recording);
    ok = recorder::video_close(recording.writer) && ok && recording.writer.frames == FRAMES;
    bytes = static_cast<long>(lseek(out.fd, 0, SEEK_END));
    growth = recording.at_last - recording.at_settled;
    std::fclose(file);
    if (!ok) {
      state.SkipWithError(("the video could not be written: " + reason).c_str());
      return;
    }
  }
  state.counters["bytes"] = double(bytes);
  state.counters["MiB"] = double(bytes) / (1 << 20);
  const long gif = gif_bytes();
  state.counters["x_gif_bytes"] = gif > 0 ? double(bytes) / double(gif) : -1;
  state.counters["rss_growth_MiB"] = double(growth) / (1 << 20);
}

}  // namespace

BENCHMARK_CAPTURE(video_600_frames, mkv, recorder::VideoFormat::MKV)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(video_600_frames, mp4, recorder::VideoFormat::MP4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(video_600_frames, webm, recorder::VideoFormat::WEBM)->Unit(benchmark::kMillisecond)->Iterations(3);
