/*
 * Turns the command line into an Options record and builds the help text. parse_options walks the
 * arguments once and checks each number against the range of its own option. Rules that join
 * several options wait until the loop has ended, so the order of the arguments does not matter and
 * a repeated option keeps its last value. The recorder calls it before it resolves or opens an
 * output; on failure error holds the message, while options may be partly filled.
 */
#include "tools/record/options.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/record/video_writer.hpp"

namespace recorder {

namespace {

// The options as --help lists them; the video's only where this build
// writes videos.
const char USAGE_PICTURES[] =
    "  --seed S       replay the run seeded with S (0 to 65535); default: the clock\n"
    "  --frames N     run exactly N frames, then press a key (default 600)\n"
    "  --trace FILE   write every display call and puts to FILE, or - for standard output\n"
    "  --png FILE     write the screen as it stands when the key is seen\n"
    "  --gif FILE     write the run as an animated GIF, one image a frame\n"
    "  --every K      keep one frame in K in the GIF (1 to 32767, default 1)\n";
// The limits and defaults are spelled out by hand here, while check_video takes them from
// video_crf_range and video_default_scale: a change there needs one here too.
const char USAGE_VIDEO[] =
    "  --video FILE   write the run as a video at 60 frames a second, one video frame per\n"
    "                 frame; FILE's extension picks the kind: .mkv lossless (H.264,\n"
    "                 RGB), .mp4 H.264 or .webm VP9 (both yuv420p)\n"
    "  --scale N      each screen pixel N x N pixels in the video (1 to 4; default 1\n"
    "                 for .mkv, 2 for .mp4 and .webm)\n"
    "  --crf Q        the .mp4 or .webm video's quality, lower is better and larger\n"
    "                 (.mp4 0 to 51, default 15; .webm 0 to 63, default 12)\n";
const char USAGE_LAST[] =
    "  --no-display   run as on a machine without the graphics mode\n"
    "  --version      print the version\n";

}  // namespace

std::string usage(bool with_video) {
  std::string text =
      "usage: lumivex-record [--seed S] [--frames N] [--trace FILE|-] [--png FILE]\n"
      "                      [--gif FILE] [--every K] ";
  // With the video's options the second line is full, so the rest moves to a third.
  text +=
      with_video ? "[--video FILE] [--scale N]\n                      [--crf Q] [--no-display]\n" : "[--no-display]\n";
  text += USAGE_PICTURES;
  if (with_video) text += USAGE_VIDEO;
  return text + USAGE_LAST;
}

namespace {

// The GIF delay is 2 * K hundredths of a second in a 16-bit field.
constexpr long MAX_EVERY = 32767;

// A whole decimal number from low to high, digits only.
bool parse_number(const char* text, long low, long high, long& value) {
  // Without this, strtol would turn an empty argument into 0, which --seed, --frames and --crf
  // accept.
  if (*text == '\0') return false;
  // strtol alone would also take leading spaces and a sign, such as " 5" or "+5".
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  // On overflow strtol returns LONG_MAX. Where long has 32 bits that is 2147483647, the top of the
  // --frames range, so only errno tells the two apart. value is left alone on failure.
  if (errno == ERANGE || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// The video's settings against its kind, once every option is read.
bool check_video(Options& options, std::string& error) {
  // A scale of 0 and a negative crf stand for "not given"; the parser lets neither through as a
  // typed value.
  if (options.video_path.empty()) {
    if (options.scale == 0 && options.crf < 0) return true;
    error = std::string(options.scale != 0 ? "--scale" : "--crf") + " is for a video, and there is no --video";
    return false;
  }
  const VideoFormat format = video_format_for(options.video_path);
  if (options.video_path == "-" || format == VideoFormat::NONE) {
    error = "--video needs a file name ending in .mkv, .mp4 or .webm, not '" + options.video_path + "'";
    return false;
  }
  // The default depends on the format, so it can be filled in only now that the path is known.
  if (options.scale == 0) options.scale = video_default_scale(format);
  if (options.crf < 0) return true;
  const CrfRange range = video_crf_range(format);
  // A negative high end marks a format without a quality setting.
  if (range.high < 0) {
    error = "--crf is for .mp4 and .webm; an .mkv video is lossless";
    return false;
  }
  // The parser has already refused anything below 0. By the limits in the help text, --crf 60 gets
  // this far for both kinds, then fails for .mp4 and passes for .webm.
  if (options.crf > range.high) {
    // Relies on an accepted format meaning that the name has a dot: without one rfind gives npos
    // and substr throws.
    error = "--crf for " + options.video_path.substr(options.video_path.rfind('.')) + " must be from " +
            std::to_string(range.low) + " to " + std::to_string(range.high) + ", not " + std::to_string(options.crf);
    return false;
  }
  return true;
}

}  // namespace

bool parse_options(int argc, const char* const* argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The branches below step to argv[++i] without a bounds check, so every option with a value
    // must be listed here. The next argument is taken whatever it looks like: "--png --gif" names
    // a file "--gif".
    const bool takes_value = arg == "--seed" || arg == "--frames" || arg == "--trace" || arg == "--png" ||
                             arg == "--gif" || arg == "--every" || arg == "--video" || arg == "--scale" ||
                             arg == "--crf";
    if (takes_value && i + 1 >= argc) {
      error = "option " + arg + " needs a value";
      return false;
    }
    long number = 0;
    if (arg == "--seed") {
      const char* value = argv[++i];
      if (!parse_number(value, 0, 65535, number)) {
        error = std::string("seed must be a whole number from 0 to 65535, not '") + value + "'";
        return false;
      }
      // Seed 0 is valid, so a separate flag tells it from no seed, where the clock is used.
      options.has_seed = true;
      options.seed = static_cast<std::uint16_t>(number);
    } else if (arg == "--frames") {
      const char* value = argv[++i];
      if (!parse_number(value, 0, 2147483647L, number)) {
        error = std::string("frame count must be a whole number of 0 or more, not '") + value + "'";
        return false;
      }
      options.frames = static_cast<std::int32_t>(number);
    } else if (arg == "--every") {
      const char* value = argv[++i];
      // The largest K gives a delay of 2 * 32767 = 65534, which still fits in 16 bits.
      if (!parse_number(value, 1, MAX_EVERY, number)) {
        error = std::string("--every must be a whole number from 1 to 32767, not '") + value + "'";
        return false;
      }
      options.every = static_cast<std::int32_t>(number);
    } else if (arg == "--scale") {
      const char* value = argv[++i];
      if (!parse_number(value, 1, VIDEO_SCALE_MAX, number)) {
        error = std::string("--scale must be a whole number from 1 to 4, not '") + value + "'";
        return false;
      }
      options.scale = static_cast<std::int32_t>(number);
    } else if (arg == "--crf") {
      const char* value = argv[++i];
      // The widest range of any format, as --video may come later; check_video narrows it.
      if (!parse_number(value, 0, 63, number)) {
        error = std::string("--crf must be a whole number from 0 to 63, not '") + value + "'";
        return false;
      }
      options.crf = static_cast<std::int32_t>(number);
    } else if (arg == "--video") {
      options.video_path = argv[++i];
    } else if (arg == "--trace") {
      options.trace_path = argv[++i];
    } else if (arg == "--png") {
      options.png_path = argv[++i];
    } else if (arg == "--gif") {
      options.gif_path = argv[++i];
    } else if (arg == "--no-display") {
      options.no_display = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
    // i now stands on the value. An empty path means "not asked for" to the rest of the recorder,
    // so an empty name would silently drop the output.
    if ((arg == "--trace" || arg == "--png" || arg == "--gif" || arg == "--video") && argv[i][0] == '\0') {
      error = "option " + arg + " needs a file name";
      return false;
    }
  }
  // Only --trace may be "-"; check_video refuses it for --video.
  if (options.png_path == "-" || options.gif_path == "-") {
    error = std::string(options.png_path == "-" ? "--png" : "--gif") +
            " needs a file name; standard output is not supported";
    return false;
  }
  return check_video(options, error);
}

}  // namespace recorder
