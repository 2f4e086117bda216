// lumivex-record's command line.
#pragma once
#include <cstdint>
#include <string>

namespace recorder {

struct Options {
  bool has_seed = false;
  std::uint16_t seed = 0;
  std::int32_t frames = 600;
  std::string trace_path;  // "-" for standard output; empty for none
  std::string png_path;    // empty for none
  std::string gif_path;    // empty for none
  std::int32_t every = 1;  // the GIF keeps one frame in every
  std::string video_path;  // empty for none
  std::int32_t scale = 0;  // the video's pixels per screen pixel; 0: its kind's default
  std::int32_t crf = -1;   // the lossy video's rate factor; -1: its kind's default
  bool no_display = false;
  bool help = false;
  bool version = false;
};

// What --help prints; the video options only with_video.
std::string usage(bool with_video);

// Fills options from argv; on a bad argument returns false with a one-line
// reason in error.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error);

}  // namespace recorder
