// lumivex-record: replays a run of the animation by its seed on the headless
// backend and writes its trace, a picture of its screen and an animation of
// its frames.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "anim/main_flow.hpp"
#include "platform/headless/headless_backend.hpp"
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

// The files a run writes; each is open (under a temporary name) when asked for.
struct Outputs {
  recorder::OutputFile trace;
  recorder::OutputFile png;
  recorder::OutputFile gif;
  recorder::GifWriter gif_writer;
};

void discard_all(Outputs& out) {
  recorder::discard_output(out.trace);
  recorder::discard_output(out.png);
  recorder::discard_output(out.gif);
}

// Opens every output asked for before anything runs, so a bad path costs
// nothing and leaves nothing behind.
bool open_outputs(const recorder::Options& options, Outputs& out, std::string& error) {
  const bool ok = (options.trace_path.empty() || options.trace_path == "-" ||
                   recorder::open_output(out.trace, options.trace_path, error)) &&
                  (options.png_path.empty() || recorder::open_output(out.png, options.png_path, error)) &&
                  (options.gif_path.empty() || recorder::open_output(out.gif, options.gif_path, error));
  if (ok && out.gif.stream != nullptr &&
      !recorder::gif_open(out.gif_writer, out.gif.stream, recorder::gif_delay_for(options.every))) {
    recorder::gif_close(out.gif_writer);
    error = "cannot write '" + options.gif_path + "': the GIF could not be started";
    discard_all(out);
    return false;
  }
  if (!ok) discard_all(out);
  return ok;
}

// Puts each output in place once the run is over; the first failure discards
// the rest.
bool finish_outputs(const recorder::Options& options, Outputs& out, std::string& error) {
  bool ok = headless::writes_ok();
  if (!ok) {
    error = out.trace.stream != nullptr ? "cannot write '" + options.trace_path + "': the write failed"
            : options.trace_path == "-" ? "cannot write the trace to standard output"
                                        : "cannot write standard output";
  }
  if (out.trace.stream != nullptr) {
    ok = ok && recorder::commit_output(out.trace, error);
    recorder::discard_output(out.trace);
  }
  if (out.png.stream != nullptr) {
    if (ok && !headless::snapshot_taken()) {
      std::fprintf(stderr, "lumivex-record: no picture written: the graphics mode was never entered\n");
    } else if (ok && !recorder::write_png(out.png.stream, headless::snapshot())) {
      ok = false;
      error = "cannot write '" + options.png_path + "': the PNG could not be encoded";
    } else if (ok) {
      ok = recorder::commit_output(out.png, error);
    }
    recorder::discard_output(out.png);
  }
  if (out.gif.stream != nullptr) {
    const bool encoded = recorder::gif_close(out.gif_writer);
    if (ok && out.gif_writer.images == 0) {
      std::fprintf(stderr, "lumivex-record: no animation written: the graphics mode was never entered\n");
    } else if (ok && !encoded) {
      const bool write_failed = std::ferror(out.gif.stream) != 0;
      ok = false;
      error = "cannot write '" + options.gif_path +
              (write_failed ? "': the write failed" : "': the GIF could not be encoded");
    } else if (ok) {
      ok = recorder::commit_output(out.gif, error);
    }
    recorder::discard_output(out.gif);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  recorder::Options options;
  std::string error;
  if (!recorder::parse_options(argc, argv, options, error)) return fail(error + " (see --help)");
  if (options.help) {
    std::fputs(recorder::USAGE, stdout);
    return 0;
  }
  Outputs out;
  if (!open_outputs(options, out, error)) return fail(error);

  std::int32_t clock = static_cast<std::int32_t>(std::time(nullptr));
  if (options.has_seed) {
    clock = options.seed;
  } else {
    std::fprintf(stderr, "lumivex-record: seed %u (replay with --seed %u)\n", clock & 0xFFFFu, clock & 0xFFFFu);
  }

  const bool trace_to_stdout = options.trace_path == "-";
  headless::Script script;
  script.has_display = !options.no_display;
  script.clock = clock;
  script.frames = options.frames;
  script.trace = trace_to_stdout ? stdout : out.trace.stream;
  script.output = trace_to_stdout ? nullptr : stdout;
  Recording recording;
  recording.gif = out.gif.stream != nullptr ? &out.gif_writer : nullptr;
  recording.frames = options.frames;
  recording.every = options.every;
  recorder::progress_start(recording.progress, isatty(STDERR_FILENO) == 1 ? stderr : nullptr, options.frames,
                           recorder::ProgressClock::now());
  if (recording.gif != nullptr || recording.progress.stream != nullptr) {
    script.on_frame = on_frame;
    script.hook_context = &recording;
  }
  const int status = headless::run(script, anim::main_flow);
  recorder::progress_finish(recording.progress, options.frames, recorder::ProgressClock::now());

  if (!finish_outputs(options, out, error)) return fail(error);
  return status;
}
