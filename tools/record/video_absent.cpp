// The video writer of a build without FFmpeg's libraries: nothing is built
// in, and every call fails.
#include "tools/record/video_writer.hpp"

namespace recorder {

bool video_built_in() { return false; }

bool video_open(VideoWriter& writer, FdStream&, bool, const VideoSettings&, std::string& reason) {
  writer = VideoWriter{};
  reason = "videos are not built in";
  return false;
}

bool video_add_screen(VideoWriter&, const vga::Framebuffer&) { return false; }

bool video_close(VideoWriter&) { return false; }

}  // namespace recorder
