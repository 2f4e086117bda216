#include "tools/record/video_writer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/present/scale.hpp"
#include "platform/vga/colors.hpp"
#include "tools/record/signal_cleanup.hpp"

namespace recorder {

namespace {

constexpr int FRAME_RATE = 60;
constexpr int IO_BUFFER = 1 << 16;
// Frames converted ahead of the encoder: enough that neither side waits for
// the other's slower frames, few enough that memory stays flat.
constexpr int QUEUE = 3;

// What each kind is made of: muxer, encoder and the pixels it takes.
struct Kind {
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
};

// NONE gives a null muxer, which video_open tests before it allocates anything. The MKV encoder
// takes the RGB frame as it is, so that kind needs no conversion.
Kind kind_of(VideoFormat format) {
  switch (format) {
    case VideoFormat::MKV: return {"matroska", "libx264rgb", AV_PIX_FMT_BGR0};
    case VideoFormat::MP4: return {"mp4", "libx264", AV_PIX_FMT_YUV420P};
    case VideoFormat::WEBM: return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P};
    case VideoFormat::NONE: break;
  }
  return {nullptr, nullptr, AV_PIX_FMT_NONE};
}

// The file read back while it is written: the MP4 muxer moves its index to
// the front by reading the frames again and writing them further on.
struct ReadBack {
  int fd = -1;
  // Kept apart from the descriptor's own offset, which belongs to the writing side: both use the
  // same descriptor.
  std::int64_t position = 0;
};

}  // namespace

// The screen is scaled and converted on the caller's thread while an encoder
// thread of its own encodes and writes the frames before it: a ring of QUEUE
// frames in the encoder's pixel format, the oldest `waiting` of them (from
// `first` on) converted and not yet encoded. The encoder thread owns the
// codec and the file until it has been joined; the ring's counts, `ending`,
// `failed` and `raised` are shared under `lock`.
struct VideoState {
  FdStream* out = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* ring[QUEUE] = {};
  SwsContext* convert = nullptr;
  AVPacket* packet = nullptr;
  ReadBack read_back;
  int scale = 1;

  std::thread encoder;
  std::mutex lock;
  std::condition_variable changed;
  int first = 0;
  int waiting = 0;
  bool ending = false;  // no more frames come
  bool failed = false;  // the encoder thread failed to encode or write a frame
  int raised = 0;       // the signal a failed write raised on the encoder thread, or 0
};

namespace {

void quiet(void*, int, const char*, std::va_list) {}

// A short write counts as a failure: the muxer gets the error kept in out.error, not the smaller
// count.
int write_packet(void* opaque, std::uint8_t* data, int size) {
  FdStream& out = *static_cast<FdStream*>(opaque);
  const std::size_t written = fd_write_all(out.fd, data, static_cast<std::size_t>(size), out.error);
  return written == static_cast<std::size_t>(size) ? size : AVERROR(out.error);
}

std::int64_t size_of(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
}

std::int64_t seek_written(void* opaque, std::int64_t offset, int whence) {
  const FdStream& out = *static_cast<FdStream*>(opaque);
  // With AVSEEK_SIZE the library asks for the file's size and expects no move.
  if ((whence & AVSEEK_SIZE) != 0) return size_of(out.fd);
  // AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek, so it is masked out.
  const off_t at = lseek(out.fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

int read_packet(void* opaque, std::uint8_t* data, int size) {
  ReadBack& back = *static_cast<ReadBack*>(opaque);
  for (;;) {
    // pread leaves the descriptor's offset alone; a plain read would move the place where the
    // muxer writes next.
    const ssize_t got = pread(back.fd, data, static_cast<std::size_t>(size), static_cast<off_t>(back.position));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return AVERROR(errno);
    // Zero bytes is the end of the file, which FFmpeg expects as an error code, not as a count of
    // 0.
    if (got == 0) return AVERROR_EOF;
    back.position += got;
    return static_cast<int>(got);
  }
}

std::int64_t seek_read(void* opaque, std::int64_t offset, int whence) {
  ReadBack& back = *static_cast<ReadBack*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return size_of(back.fd);
  // The new position is computed, not asked of the system: in a file of 1000 bytes, SEEK_END with
  // offset -200 gives 800. A failed size_of is negative and is caught by the next test.
  const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? back.position : size_of(back.fd);
  if (base < 0 || base + offset < 0) return AVERROR(EINVAL);
  back.position = base + offset;
  return back.position;
}

// The muxer's way to open the file again, for reading only.
int open_read_back(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  VideoState& state = *static_cast<VideoState*>(format->opaque);
  // The descriptor is shared with the writer, so a request to open anything for writing is
  // refused.
  if (flags != AVIO_FLAG_READ) return AVERROR(EPERM);
  auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER));
  if (buffer == nullptr) return AVERROR(ENOMEM);
  state.read_back.position = 0;
  *pb = avio_alloc_context(buffer, IO_BUFFER, 0, &state.read_back, read_packet, nullptr, seek_read);
  if (*pb == nullptr) {
    // When the context cannot be made, the buffer still belongs to the caller.
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  return 0;
}

void free_io(AVIOContext*& pb) {
  if (pb == nullptr) return;
  // Frees the buffer the context holds now, since FFmpeg may have replaced the one it was given;
  // avio_context_free does not free it.
  av_freep(&pb->buffer);
  avio_context_free(&pb);
}

// Leaves the descriptor open, because the writing side still uses it.
int close_read_back(AVFormatContext*, AVIOContext* pb) {
  free_io(pb);
  return 0;
}

// Fails on a name the encoder does not know as well as on a value out of its range.
bool set_option(void* object, const char* name, const char* value) {
  return av_opt_set(object, name, value, AV_OPT_SEARCH_CHILDREN) >= 0;
}

// The encoder's settings for the kind; false when the encoder lacks one.
bool configure(AVCodecContext* codec, const VideoSettings& settings) {
  const CrfRange range = video_crf_range(settings.format);
  // 0 is a real setting, so only a negative value picks the default: -1 becomes 15 for MP4 and 12
  // for WebM. MKV does not use the text.
  const std::string crf = std::to_string(settings.crf >= 0 ? settings.crf : range.fallback);
  // Up to 8 threads: beyond that x264 gets little faster, and each of its
  // threads holds frames of its own.
  codec->thread_count = std::min(av_cpu_count(), 8);
  switch (settings.format) {
    case VideoFormat::MKV:
      codec->color_range = AVCOL_RANGE_JPEG;
      codec->colorspace = AVCOL_SPC_RGB;
      // At quantiser 0 nothing is lost, so the preset changes only speed and file size, not the
      // decoded colours.
      return set_option(codec->priv_data, "qp", "0") && set_option(codec->priv_data, "preset", "veryfast");
    case VideoFormat::MP4:
      return set_option(codec->priv_data, "crf", crf.c_str()) && set_option(codec->priv_data, "tune", "psnr");
    case VideoFormat::WEBM:
      // The real-time mode at speed 6 takes a third of the time of the
      // default mode's speed 4, for a file about a sixth larger.
      codec->bit_rate = 0;  // constant quality alone
      // tile-columns is a base-2 logarithm: 2 allows up to 4 columns, which with row-mt gives the
      // threads more to share.
      return set_option(codec->priv_data, "crf", crf.c_str()) && set_option(codec->priv_data, "deadline", "realtime") &&
             set_option(codec->priv_data, "cpu-used", "6") && set_option(codec->priv_data, "row-mt", "1") &&
             set_option(codec->priv_data, "tile-columns", "2");
    case VideoFormat::NONE: break;
  }
  return false;
}

// Takes packets until the encoder has none ready, so that it can accept the next frame. EAGAIN
// means it wants more input; AVERROR_EOF comes once a null frame has drained it.
bool send_and_write(VideoState& state, AVFrame* frame) {
  if (avcodec_send_frame(state.codec, frame) < 0) return false;
  for (;;) {
    const int got = avcodec_receive_packet(state.codec, state.packet);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return false;
    // The muxer may have chosen another time base in avformat_write_header. In Matroska's
    // milliseconds frame 3 goes from 3/60 to 50; in MP4 at 60 ticks a second it stays 3.
    av_packet_rescale_ts(state.packet, state.codec->time_base, state.stream->time_base);
    state.packet->stream_index = state.stream->index;
    const int written = av_interleaved_write_frame(state.format, state.packet);
    av_packet_unref(state.packet);
    if (written < 0) return false;
  }
}

// Sends frame (null: the end) and writes every packet the encoder gives back,
// on the caller's thread, once the encoder thread has ended. The handled
// signals are held meanwhile: threads the encoder starts then begin with
// them blocked, so a signal always reaches the main thread, which holds them
// back while a temporary file is made or renamed.
bool encode(VideoState& state, AVFrame* frame) {
  SignalsHeld held;
  hold_signals(held);
  const bool ok = send_and_write(state, frame);
  release_signals(held);
  return ok;
}

// A write that fails on a pipe with no reader, or past the size limit,
// raises SIGPIPE or SIGXFSZ on the thread that made it. On the encoder
// thread, where the handled signals stay blocked, it is taken off and kept,
// for the caller's thread to raise as its own write would have.
int take_raised_signal() {
  sigset_t raised;
  sigemptyset(&raised);
  sigaddset(&raised, SIGPIPE);
  sigaddset(&raised, SIGXFSZ);
  const timespec now{0, 0};
  const int sig = sigtimedwait(&raised, nullptr, &now);
  return sig > 0 ? sig : 0;
}

// The encoder thread: encodes the converted frames in order until the last
// has been given. After a failure it only hands the frames back.
void encode_frames(VideoState* state) {
  bool ok = true;
  for (;;) {
    AVFrame* frame = nullptr;
    {
      std::unique_lock<std::mutex> held(state->lock);
      state->changed.wait(held, [state] { return state->waiting > 0 || state->ending; });
      if (state->waiting == 0) return;
      frame = state->ring[state->first];
    }
    int raised = 0;
    if (ok) {
      ok = send_and_write(*state, frame);
      if (!ok) raised = take_raised_signal();
    }
    {
      const std::lock_guard<std::mutex> held(state->lock);
      state->first = (state->first + 1) % QUEUE;
      --state->waiting;
      if (!ok) state->failed = true;
      if (raised != 0) state->raised = raised;
    }
    state->changed.notify_all();
  }
}

// Raises on this thread the signal a write on the encoder thread raised.
void raise_kept_signal(VideoState& state) {
  int sig = 0;
  {
    const std::lock_guard<std::mutex> held(state.lock);
    std::swap(sig, state.raised);
  }
  if (sig != 0) raise(sig);
}

// Ends the encoder thread once it has encoded every frame given; whether all
// of them were.
bool join_encoder(VideoState& state) {
  if (!state.encoder.joinable()) return true;
  {
    const std::lock_guard<std::mutex> held(state.lock);
    state.ending = true;
  }
  state.changed.notify_all();
  state.encoder.join();
  raise_kept_signal(state);
  return !state.failed;
}

// Null on either failure, since av_frame_free also clears the pointer. Rows may be padded for
// alignment, so users have to go by linesize, not width.
AVFrame* make_frame(AVPixelFormat pixels, int width, int height) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return nullptr;
  frame->format = pixels;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame, 0) < 0) av_frame_free(&frame);
  return frame;
}

void release(VideoState* state) {
  if (state == nullptr) return;
  join_encoder(*state);
  if (state->format != nullptr) {
    free_io(state->format->pb);
    avformat_free_context(state->format);
  }
  avcodec_free_context(&state->codec);
  for (AVFrame*& frame : state->ring) av_frame_free(&frame);
  sws_freeContext(state->convert);
  av_packet_free(&state->packet);
  delete state;
}

// Leaves the writer without a state, so a later video_close just returns false.
bool fail_open(VideoWriter& writer, std::string& reason, const std::string& why) {
  release(writer.state);
  writer.state = nullptr;
  writer.ok = false;
  reason = why;
  return false;
}

// The screen scaled into frame, in its pixel format: for the lossy kinds
// swscale scales and converts the screen as it stands, an index a pixel and
// its palette, in one pass.
bool convert_screen(VideoState& state, const vga::Framebuffer& screen, AVFrame* frame) {
  if (av_frame_make_writable(frame) < 0) return false;
  std::uint32_t colours[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XRGB8888, colours);
  if (state.convert == nullptr) {
    const vga::PixelTarget target{reinterpret_cast<std::uint32_t*>(frame->data[0]),
                                  frame->linesize[0] / 4,  // bytes to pixels
                                  frame->width, frame->height};
    vga::scale_rect(screen, colours, vga::Rect{0, 0, vga::WIDTH, vga::HEIGHT}, vga::Placement{state.scale, 0, 0},
                    target);
    return true;
  }
  std::uint32_t palette[AVPALETTE_COUNT] = {};
  std::copy(std::begin(colours), std::end(colours), palette);
  const std::uint8_t* const source[4] = {screen.pixels, reinterpret_cast<const std::uint8_t*>(palette), nullptr,
                                         nullptr};
  const int strides[4] = {vga::WIDTH, 0, 0, 0};
  return sws_scale(state.convert, source, strides, 0, vga::HEIGHT, frame->data, frame->linesize) == frame->height;
}

}  // namespace

bool video_built_in() { return true; }

bool video_open(VideoWriter& writer, FdStream& out, bool seekable, const VideoSettings& settings, std::string& reason) {
  av_log_set_callback(quiet);
  writer = VideoWriter{};
  const Kind kind = kind_of(settings.format);
  if (kind.muxer == nullptr) return fail_open(writer, reason, "not a kind of video this program writes");
  if (!seekable && !video_streams(settings.format)) {
    return fail_open(writer, reason, "an MP4 file needs an output that can seek, not a pipe or device");
  }
  writer.state = new VideoState;
  VideoState& state = *writer.state;
  state.out = &out;
  state.scale = settings.scale;
  state.read_back.fd = out.fd;
  const int width = vga::WIDTH * settings.scale;
  const int height = vga::HEIGHT * settings.scale;

  const AVCodec* encoder = avcodec_find_encoder_by_name(kind.encoder);
  if (encoder == nullptr) {
    return fail_open(writer, reason, std::string("this FFmpeg has no ") + kind.encoder + " encoder");
  }
  const std::string cannot_start = std::string("the ") + kind.encoder + " encoder could not be started";
  if (avformat_alloc_output_context2(&state.format, nullptr, kind.muxer, nullptr) < 0) {
    return fail_open(writer, reason, cannot_start);
  }
  state.codec = avcodec_alloc_context3(encoder);
  state.packet = av_packet_alloc();
  if (state.codec == nullptr || state.packet == nullptr) return fail_open(writer, reason, cannot_start);
  for (AVFrame*& frame : state.ring) {
    frame = make_frame(kind.pixels, width, height);
    if (frame == nullptr) return fail_open(writer, reason, cannot_start);
  }
  if (kind.pixels != AV_PIX_FMT_BGR0) {
    // Point sampling and accurate rounding: the chroma of each 2 x 2 block
    // is that of its pixels when they share one colour.
    state.convert = sws_getContext(vga::WIDTH, vga::HEIGHT, AV_PIX_FMT_PAL8, width, height, kind.pixels,
                                   SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (state.convert == nullptr) return fail_open(writer, reason, cannot_start);
    state.codec->color_range = AVCOL_RANGE_MPEG;
    state.codec->colorspace = AVCOL_SPC_SMPTE170M;  // swscale's matrix: BT.601
    state.codec->color_primaries = AVCOL_PRI_BT709;
    state.codec->color_trc = AVCOL_TRC_IEC61966_2_1;
  }

  AVCodecContext* codec = state.codec;
  codec->width = width;
  codec->height = height;
  codec->pix_fmt = kind.pixels;
  codec->time_base = AVRational{1, FRAME_RATE};
  codec->framerate = AVRational{FRAME_RATE, 1};
  codec->sample_aspect_ratio = AVRational{1, 1};
  if ((state.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (!configure(codec, settings)) return fail_open(writer, reason, cannot_start);
  // The encoder's threads start with the handled signals blocked (see
  // encode).
  SignalsHeld held;
  hold_signals(held);
  const int opened = avcodec_open2(codec, encoder, nullptr);
  release_signals(held);
  if (opened < 0) return fail_open(writer, reason, cannot_start);

  state.stream = avformat_new_stream(state.format, nullptr);
  if (state.stream == nullptr || avcodec_parameters_from_context(state.stream->codecpar, codec) < 0) {
    return fail_open(writer, reason, cannot_start);
  }
  state.stream->time_base = codec->time_base;
  state.stream->avg_frame_rate = codec->framerate;
  state.stream->r_frame_rate = codec->framerate;
  state.stream->sample_aspect_ratio = codec->sample_aspect_ratio;

  auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER));
  state.format->pb = buffer == nullptr ? nullptr
                                       : avio_alloc_context(buffer, IO_BUFFER, 1, &out, nullptr, write_packet,
                                                            seekable ? seek_written : nullptr);
  if (state.format->pb == nullptr) {
    av_free(buffer);
    return fail_open(writer, reason, cannot_start);
  }
  state.format->pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  state.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  state.format->opaque = &state;
  state.format->io_open = open_read_back;
  state.format->io_close2 = close_read_back;
  AVDictionary* options = nullptr;
  if (settings.format == VideoFormat::MP4) {
    av_dict_set(&options, "movflags", "+faststart", 0);
    av_dict_set(&options, "video_track_timescale", "60", 0);  // one tick a frame; Matroska counts milliseconds
  }
  const int started = avformat_write_header(state.format, &options);
  av_dict_free(&options);
  if (started < 0) {
    return fail_open(writer, reason, out.error != 0 ? std::strerror(out.error) : "the file could not be started");
  }
  // The encoder thread starts with the handled signals blocked, as the
  // threads it starts in turn do.
  hold_signals(held);
  try {
    state.encoder = std::thread(encode_frames, &state);
  } catch (const std::system_error&) {
    release_signals(held);
    return fail_open(writer, reason, cannot_start);
  }
  release_signals(held);
  writer.ok = true;
  return true;
}

bool video_add_screen(VideoWriter& writer, const vga::Framebuffer& screen) {
  if (!writer.ok) return false;
  VideoState& state = *writer.state;
  AVFrame* frame = nullptr;
  {
    std::unique_lock<std::mutex> held(state.lock);
    state.changed.wait(held, [&state] { return state.waiting < QUEUE || state.failed; });
    if (!state.failed) frame = state.ring[(state.first + state.waiting) % QUEUE];
  }
  bool ok = frame != nullptr && convert_screen(state, screen, frame);
  if (ok) {
    frame->pts = writer.frames;
    {
      const std::lock_guard<std::mutex> held(state.lock);
      ++state.waiting;
    }
    state.changed.notify_all();
  }
  if (frame == nullptr) raise_kept_signal(state);
  writer.ok = ok;
  if (ok) ++writer.frames;
  return ok;
}

bool video_close(VideoWriter& writer) {
  if (writer.state == nullptr) return false;
  VideoState& state = *writer.state;
  bool ok = join_encoder(state) && writer.ok && encode(state, nullptr) && av_write_trailer(state.format) >= 0;
  if (ok) {
    avio_flush(state.format->pb);
    ok = state.format->pb->error >= 0;
  }
  ok = ok && state.out->error == 0;
  release(writer.state);
  writer.state = nullptr;
  writer.ok = ok;
  return ok;
}

}  // namespace recorder
