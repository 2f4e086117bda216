// lumivex-record: replays a run of the animation by its seed on the headless
// backend and writes its trace, a picture of its screen and an animation of
// its frames.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "anim/main_flow.hpp"
#include "platform/record/record_backend.hpp"
#include "tools/record/gif_writer.hpp"
#include "tools/record/options.hpp"
#include "tools/record/output_file.hpp"
#include "tools/record/png_writer.hpp"
#include "tools/record/progress.hpp"

namespace {

constexpr int BAD_USAGE = 2;

int fail(const std::string& message) {
  std::fprintf(stderr, "lumivex-record: %s\n", message.c_str());
  return BAD_USAGE;
}

struct Recording {
  recorder::GifWriter* gif = nullptr;  // null for no animation
  std::int32_t frames = 0;
  std::int32_t every = 1;
  recorder::Progress progress;
};

void on_frame(const vga::Framebuffer& screen, std::int32_t frames_done, void* context) {
  Recording& recording = *static_cast<Recording*>(context);
  if (recording.gif != nullptr && recorder::gif_keeps(frames_done, recording.frames, recording.every)) {
    recorder::gif_add_screen(*recording.gif, screen);
  }
  recorder::progress_update(recording.progress, frames_done, recorder::ProgressClock::now());
}

}  // namespace

int main(int argc, char** argv) {
  recorder::Options options;
  std::string error;
  if (!recorder::parse_options(argc, argv, options, error)) {
    return fail(error + " (see --help)");
  }
  if (options.help) {
    std::fputs(recorder::USAGE, stdout);
    return 0;
  }

  recorder::OutputFile trace_file;
  recorder::OutputFile png_file;
  const bool trace_to_stdout = options.trace_path == "-";
  if (!options.trace_path.empty() && !trace_to_stdout &&
      !recorder::open_output(trace_file, options.trace_path, error)) {
    return fail(error);
  }
  if (!options.png_path.empty() && !recorder::open_output(png_file, options.png_path, error)) {
    recorder::discard_output(trace_file);
    return fail(error);
  }
  recorder::OutputFile gif_file;
  recorder::GifWriter gif;
  if (!options.gif_path.empty()) {
    if (!recorder::open_output(gif_file, options.gif_path, error)) {
      recorder::discard_output(trace_file);
      recorder::discard_output(png_file);
      return fail(error);
    }
    if (!recorder::gif_open(gif, gif_file.stream, recorder::gif_delay_for(options.every))) {
      recorder::gif_close(gif);
      recorder::discard_output(trace_file);
      recorder::discard_output(png_file);
      recorder::discard_output(gif_file);
      return fail("cannot write '" + options.gif_path + "': the GIF could not be started");
    }
  }

  std::int32_t clock = static_cast<std::int32_t>(std::time(nullptr));
  if (options.has_seed) {
    clock = options.seed;
  } else {
    std::fprintf(stderr, "lumivex-record: seed %u (replay with --seed %u)\n", clock & 0xFFFFu, clock & 0xFFFFu);
  }

  record::Script script;
  script.has_display = !options.no_display;
  script.clock = clock;
  script.frames = options.frames;
  script.trace = trace_to_stdout ? stdout : trace_file.stream;
  script.output = trace_to_stdout ? nullptr : stdout;
  Recording recording;
  recording.gif = gif_file.stream != nullptr ? &gif : nullptr;
  recording.frames = options.frames;
  recording.every = options.every;
  recorder::progress_start(recording.progress, isatty(STDERR_FILENO) == 1 ? stderr : nullptr, options.frames,
                           recorder::ProgressClock::now());
  if (recording.gif != nullptr || recording.progress.stream != nullptr) {
    script.on_frame = on_frame;
    script.hook_context = &recording;
  }
  const int status = record::run(script, anim::main_flow);
  recorder::progress_finish(recording.progress, options.frames, recorder::ProgressClock::now());

  bool ok = record::writes_ok();
  if (!ok) error = trace_to_stdout ? "cannot write the trace to standard output" : "cannot write standard output";
  if (trace_file.stream != nullptr) {
    if (ok) {
      ok = recorder::commit_output(trace_file, error);
    } else {
      error = "cannot write '" + options.trace_path + "': the write failed";
      recorder::discard_output(trace_file);
    }
  }
  if (png_file.stream != nullptr) {
    if (!ok) {
      recorder::discard_output(png_file);
    } else if (!record::snapshot_taken()) {
      recorder::discard_output(png_file);
      std::fprintf(stderr, "lumivex-record: no picture written: the graphics mode was never entered\n");
    } else if (!recorder::write_png(png_file.stream, record::snapshot())) {
      recorder::discard_output(png_file);
      ok = false;
      error = "cannot write '" + options.png_path + "': the PNG could not be encoded";
    } else {
      ok = recorder::commit_output(png_file, error);
    }
  }
  if (gif_file.stream != nullptr) {
    const bool encoded = recorder::gif_close(gif);
    if (!ok) {
      recorder::discard_output(gif_file);
    } else if (gif.images == 0) {
      recorder::discard_output(gif_file);
      std::fprintf(stderr, "lumivex-record: no animation written: the graphics mode was never entered\n");
    } else if (!encoded) {
      const bool write_failed = std::ferror(gif_file.stream) != 0;
      recorder::discard_output(gif_file);
      ok = false;
      error = "cannot write '" + options.gif_path +
              (write_failed ? "': the write failed" : "': the GIF could not be encoded");
    } else {
      ok = recorder::commit_output(gif_file, error);
    }
  }
  if (!ok) return fail(error);
  return status;
}
