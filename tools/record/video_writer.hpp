// Writes a run as a video through FFmpeg's libraries: one video frame per
// frame of the run, at 60 frames a second (time base 1/60), each screen pixel
// a scale x scale block. The file name's extension picks the kind:
// - .mkv: H.264 lossless in RGB (x264's RGB mode at quantiser 0), every
//   decoded frame exactly the screen's colours;
// - .mp4: H.264 in yuv420p, the index at the front (+faststart) so that
//   playback starts before the whole file has arrived;
// - .webm: VP9 in yuv420p.
// yuv420p keeps one colour sample per 2 x 2 pixels: at an even scale each
// screen pixel has its own, so the 1-pixel lines keep their colours.
//
// The caller's thread scales and converts each frame; a thread of the
// writer's own encodes and writes them, at most a few frames behind, so that
// the two overlap and memory stays flat however long the run. FFmpeg's log
// is silenced; a failure comes back as one reason.
// Built without FFmpeg's libraries (video_absent.cpp), every call fails and
// video_built_in() is false.
#pragma once
#include <cstdint>
#include <string>

#include "platform/vga/framebuffer.hpp"
#include "tools/record/fd_stream.hpp"

namespace recorder {

enum class VideoFormat { NONE, MKV, MP4, WEBM };

// The kind a file name asks for by its extension, in any case; NONE for
// another.
inline VideoFormat video_format_for(const std::string& path) {
  const std::string::size_type dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return VideoFormat::NONE;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "mkv"    ? VideoFormat::MKV
         : extension == "mp4"  ? VideoFormat::MP4
         : extension == "webm" ? VideoFormat::WEBM
                               : VideoFormat::NONE;
}

// Whether this build can write videos.
bool video_built_in();

constexpr int VIDEO_SCALE_MAX = 4;

// 2 where colours are subsampled (see above), 1 for the lossless .mkv.
constexpr int video_default_scale(VideoFormat format) { return format == VideoFormat::MKV ? 1 : 2; }

// The constant rate factor the lossy kinds take: lower is better and larger.
// The defaults gave every frame of the runs tried 41 dB PSNR or more against the
// scaled screen. The lossless .mkv takes none.
struct CrfRange {
  int low;
  int high;
  int fallback;  // the default
};
constexpr CrfRange video_crf_range(VideoFormat format) {
  return format == VideoFormat::MP4    ? CrfRange{0, 51, 15}
         : format == VideoFormat::WEBM ? CrfRange{0, 63, 12}
                                       : CrfRange{0, -1, -1};
}

struct VideoSettings {
  VideoFormat format = VideoFormat::NONE;
  int scale = 1;  // 1 to VIDEO_SCALE_MAX
  int crf = -1;   // -1: the kind's default
};

struct VideoState;  // FFmpeg's contexts and the frames they take

struct VideoWriter {
  VideoState* state = nullptr;
  std::int64_t frames = 0;  // frames given so far
  bool ok = false;          // false once anything has failed
};

// Whether the kind can be written where nothing can seek (a pipe, a device):
// Matroska and WebM can, streamed; MP4 cannot, since its index is written
// once the frames are known.
constexpr bool video_streams(VideoFormat format) { return format != VideoFormat::MP4; }

// Starts the file on out.fd: a new, empty regular file open for reading and
// writing when seekable, else written straight through (video_streams).
// Write failures are kept in out.error, as an FdStream keeps them. False with
// a one-line reason when the encoder or the file cannot be started.
bool video_open(VideoWriter& writer, FdStream& out, bool seekable, const VideoSettings& settings, std::string& reason);

// Gives the screen as the next frame, to be encoded while the caller goes
// on; waits while the encoder is a few frames behind. False when anything
// has failed, this frame or one given before.
bool video_add_screen(VideoWriter& writer, const vga::Framebuffer& screen);

// Encodes what the encoder still holds, ends the file and releases
// everything; the descriptor stays open. False when any of it, or anything
// before, failed. Safe to call after a failure, or without video_open.
bool video_close(VideoWriter& writer);

}  // namespace recorder
