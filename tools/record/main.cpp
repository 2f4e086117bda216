// lumivex-record: replays a run of the animation by its seed on the headless
// backend and writes its trace, a picture of its screen, and an animation and
// a video of its frames.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

#include "anim/main_flow.hpp"
#include "platform/headless/headless_backend.hpp"
#include "tools/record/gif_writer.hpp"
#include "tools/record/options.hpp"
#include "tools/record/output_file.hpp"
#include "tools/record/png_writer.hpp"
#include "tools/record/progress.hpp"
#include "tools/record/signal_cleanup.hpp"
#include "tools/record/video_writer.hpp"

namespace {

constexpr int BAD_USAGE = 2;

int fail(const std::string& message) {
  std::fprintf(stderr, "lumivex-record: %s\n", message.c_str());
  return BAD_USAGE;
}

struct Recording {
  recorder::GifWriter* gif = nullptr;      // null for no animation
  recorder::VideoWriter* video = nullptr;  // null for no video
  std::int32_t frames = 0;
  std::int32_t every = 1;
  recorder::Progress progress;
};

void on_frame(const vga::Framebuffer& screen, std::int32_t frames_done, void* context) {
  Recording& recording = *static_cast<Recording*>(context);
  if (recording.gif != nullptr && recorder::gif_keeps(frames_done, recording.frames, recording.every)) {
    recorder::gif_add_screen(*recording.gif, screen);
  }
  // The video keeps every frame as the GIF does with --every 1.
  if (recording.video != nullptr && recorder::gif_keeps(frames_done, recording.frames, 1)) {
    recorder::video_add_screen(*recording.video, screen);
  }
  // The line counts as open before the bar is drawn, so that a signal
  // arriving while it is written still ends the line.
  const recorder::ProgressClock::time_point now = recorder::ProgressClock::now();
  if (recorder::progress_due(recording.progress, now)) recorder::cleanup_line_open(true);
  recorder::progress_update(recording.progress, frames_done, now);
}

// The files a run writes; each is open (under a temporary name, or the
// target itself) when asked for.
struct Outputs {
  // The trace goes to standard output (`-`, or a name of it): the program's
  // own lines are left out, as the trace holds them.
  bool trace_to_stdout = false;
  // Another output goes to standard output: the program's own lines go to
  // standard error, so that the output holds the file alone.
  bool text_to_stderr = false;
  recorder::OutputFile trace;
  recorder::OutputFile png;
  recorder::OutputFile gif;
  recorder::GifWriter gif_writer;
  recorder::OutputFile video;
  recorder::VideoWriter video_writer;
};

// Standard output, through a stream that keeps the cause of a failed write.
// Static: it must outlive main, since exit flushes every stream.
recorder::FdStream standard_output;

void discard_all(Outputs& out) {
  recorder::discard_output(out.trace);
  recorder::discard_output(out.png);
  recorder::discard_output(out.gif);
  recorder::video_close(out.video_writer);
  recorder::discard_output(out.video);
}

// Descriptors 0, 1 and 2 closed by the caller are opened on /dev/null the
// wrong way round (0 for writing, 1 and 2 for reading): no file the recorder
// opens takes their numbers, and a write meant for standard output still
// fails as it would have.
bool open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY) != fd) return false;
  }
  return true;
}

std::string standard_output_error(bool trace_to_stdout) {
  return std::string(trace_to_stdout ? "cannot write the trace to standard output: "
                                     : "cannot write standard output: ") +
         std::strerror(standard_output.error != 0 ? standard_output.error : EIO);
}

// Whether the recorder's own messages, which go to standard error, would be
// mixed into an output: standard error is that output's file, pipe or socket.
// A terminal or another device only shows or drops what it gets.
bool messages_go_into(const recorder::OutputTarget& target) {
  struct stat info;
  return recorder::is_open_on(target, STDERR_FILENO) && fstat(STDERR_FILENO, &info) == 0 && !S_ISCHR(info.st_mode);
}

// Where each output goes, before anything is made: a bad path, two outputs
// naming one file, or an output that is standard error is a bad argument.
bool resolve_outputs(const recorder::Options& options, Outputs& out, std::string& error) {
  struct Named {
    const char* option;
    const std::string& path;
    recorder::OutputTarget* target;
  };
  const Named named[] = {{"--trace", options.trace_path, &out.trace.target},
                         {"--png", options.png_path, &out.png.target},
                         {"--gif", options.gif_path, &out.gif.target},
                         {"--video", options.video_path, &out.video.target}};
  for (const Named& n : named) {
    if (n.path.empty()) continue;
    if (n.path == "-") {
      recorder::standard_output_target(*n.target);
    } else if (!recorder::resolve_output(n.path, *n.target, error)) {
      return false;
    }
    if (messages_go_into(*n.target)) {
      error =
          (n.path == "-" ? std::string("cannot write the trace to standard output") : "cannot write '" + n.path + "'") +
          ": it is standard error too, where the recorder's messages go; send standard error elsewhere";
      return false;
    }
    if (recorder::is_open_on(*n.target, STDOUT_FILENO)) {
      if (n.target == &out.trace.target) {
        out.trace_to_stdout = true;
      } else {
        out.text_to_stderr = true;
      }
    }
  }
  for (std::size_t i = 0; i < std::size(named); ++i) {
    for (std::size_t j = i + 1; j < std::size(named); ++j) {
      if (named[i].path.empty() || named[j].path.empty()) continue;
      if (recorder::same_file(*named[i].target, *named[j].target)) {
        error = std::string(named[i].option) + " and " + named[j].option + " name the same file, '" + named[j].path +
                "' (see --help)";
        return false;
      }
    }
  }
  return true;
}

// The video's file, then its encoder and header.
bool open_video(const recorder::Options& options, Outputs& out, std::string& error) {
  // The MP4 muxer reads its frames back to put the index in front of them.
  out.video.readable = true;
  if (!recorder::open_output(out.video, error)) return false;
  recorder::VideoSettings settings;
  settings.format = recorder::video_format_for(options.video_path);
  settings.scale = options.scale;
  settings.crf = options.crf;
  const bool seekable = out.video.target.kind != recorder::OutputKind::DIRECT;
  std::string reason;
  if (recorder::video_open(out.video_writer, out.video.out, seekable, settings, reason)) return true;
  error = out.video.out.error != 0 ? recorder::write_error(out.video)
                                   : "cannot write '" + options.video_path + "': " + reason;
  return false;
}

// Opens every output asked for before anything runs, so a bad path costs
// nothing and leaves nothing behind.
bool open_outputs(const recorder::Options& options, Outputs& out, std::string& error) {
  const bool ok =
      (options.trace_path.empty() || options.trace_path == "-" || recorder::open_output(out.trace, error)) &&
      (options.png_path.empty() || recorder::open_output(out.png, error)) &&
      (options.gif_path.empty() || recorder::open_output(out.gif, error)) &&
      (options.video_path.empty() || open_video(options, out, error));
  if (ok && out.gif.out.stream != nullptr &&
      !recorder::gif_open(out.gif_writer, out.gif.out.stream, recorder::gif_delay_for(options.every))) {
    recorder::gif_close(out.gif_writer);
    error = "cannot write '" + options.gif_path + "': the GIF could not be started";
    discard_all(out);
    return false;
  }
  if (!ok) discard_all(out);
  for (const recorder::OutputFile* file : {&out.trace, &out.png, &out.gif, &out.video}) {
    for (const std::string& note : file->notes) std::fprintf(stderr, "lumivex-record: note: %s\n", note.c_str());
  }
  return ok;
}

// Puts each output in place once the run is over; the first failure discards
// the rest.
bool finish_outputs(const recorder::Options& options, Outputs& out, std::string& error) {
  bool ok = true;
  if (!recorder::fd_stream_flush(standard_output)) {
    ok = false;
    error = standard_output_error(options.trace_path == "-");
  } else if (!headless::writes_ok()) {
    // A trace file, or standard output, that failed fails the run; standard
    // error, which then has the program's lines, is no output.
    if (out.trace.out.stream != nullptr && (out.trace.out.error != 0 || std::ferror(out.trace.out.stream) != 0)) {
      ok = false;
      error = recorder::write_error(out.trace);
    } else if (!out.text_to_stderr) {
      ok = false;
      error = standard_output_error(false);
    }
  }
  if (out.trace.out.stream != nullptr) {
    ok = ok && recorder::commit_output(out.trace, error);
    recorder::discard_output(out.trace);
  }
  if (out.png.out.stream != nullptr) {
    if (ok && !headless::snapshot_taken()) {
      std::fprintf(stderr, "lumivex-record: no picture written: the graphics mode was never entered\n");
    } else if (ok && !recorder::write_png(out.png.out.stream, headless::snapshot())) {
      ok = false;
      recorder::fd_stream_flush(out.png.out);
      error = out.png.out.error != 0 ? recorder::write_error(out.png)
                                     : "cannot write '" + options.png_path + "': the PNG could not be encoded";
    } else if (ok) {
      ok = recorder::commit_output(out.png, error);
    }
    recorder::discard_output(out.png);
  }
  if (out.gif.out.stream != nullptr) {
    const bool encoded = recorder::gif_close(out.gif_writer);
    if (ok && out.gif_writer.images == 0) {
      std::fprintf(stderr, "lumivex-record: no animation written: the graphics mode was never entered\n");
    } else if (ok && !encoded) {
      ok = false;
      recorder::fd_stream_flush(out.gif.out);
      error = out.gif.out.error != 0 ? recorder::write_error(out.gif)
                                     : "cannot write '" + options.gif_path + "': the GIF could not be encoded";
    } else if (ok) {
      ok = recorder::commit_output(out.gif, error);
    }
    recorder::discard_output(out.gif);
  }
  if (out.video.out.stream != nullptr) {
    const std::int64_t frames = out.video_writer.frames;
    const bool encoded = recorder::video_close(out.video_writer);
    if (ok && frames == 0) {
      std::fprintf(stderr, "lumivex-record: no video written: the graphics mode was never entered\n");
    } else if (ok && !encoded) {
      ok = false;
      error = out.video.out.error != 0 ? recorder::write_error(out.video)
                                       : "cannot write '" + options.video_path + "': the video could not be encoded";
    } else if (ok) {
      ok = recorder::commit_output(out.video, error);
    }
    recorder::discard_output(out.video);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (!open_closed_standard_descriptors()) return BAD_USAGE;
  recorder::cleanup_on_signals();
  if (!recorder::fd_stream_open(standard_output, STDOUT_FILENO)) return fail(standard_output_error(false));
  recorder::Options options;
  std::string error;
  if (!recorder::parse_options(argc, argv, options, error)) return fail(error + " (see --help)");
  if (options.help || options.version) {
    if (options.help) {
      std::fputs(recorder::usage(recorder::video_built_in()).c_str(), standard_output.stream);
    } else {
      std::fprintf(standard_output.stream, "lumivex-record %s\n", LUMIVEX_VERSION);
    }
    return recorder::fd_stream_flush(standard_output) ? 0 : fail(standard_output_error(false));
  }
  if (!options.video_path.empty() && !recorder::video_built_in()) {
    return fail("--video: this lumivex-record was built without FFmpeg's libraries, so videos are not built in");
  }
  Outputs out;
  if (!resolve_outputs(options, out, error) || !open_outputs(options, out, error)) return fail(error);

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
  script.trace = trace_to_stdout ? standard_output.stream : out.trace.out.stream;
  script.output = out.trace_to_stdout ? nullptr : out.text_to_stderr ? stderr : standard_output.stream;
  Recording recording;
  recording.gif = out.gif.out.stream != nullptr ? &out.gif_writer : nullptr;
  recording.frames = options.frames;
  recording.video = out.video.out.stream != nullptr ? &out.video_writer : nullptr;
  recording.every = options.every;
  recorder::progress_start(recording.progress, isatty(STDERR_FILENO) == 1 ? stderr : nullptr, options.frames,
                           recorder::ProgressClock::now());
  if (recording.gif != nullptr || recording.video != nullptr || recording.progress.stream != nullptr) {
    script.on_frame = on_frame;
    script.hook_context = &recording;
  }
  const int status = headless::run(script, anim::main_flow);
  recorder::progress_finish(recording.progress, options.frames, recorder::ProgressClock::now());
  recorder::cleanup_line_open(false);

  if (!finish_outputs(options, out, error)) return fail(error);
  return status;
}
