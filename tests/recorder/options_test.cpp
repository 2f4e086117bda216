/*
 * Runs argument lists through recorder::parse_options and checks the Options it fills or the error
 * text it gives. The helper parse puts a program name in front, so the tables list only what a
 * user would type. The tests cover the defaults and limits, the video scale chosen from the file's
 * ending, and the exact wording of each refusal. Nothing is opened or recorded: file names are
 * only judged as text.
 */
#include "tools/record/options.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// args is taken by value so that the name can be inserted at the front, where argv has it.
bool parse(std::vector<const char*> args, recorder::Options& options, std::string& error) {
  args.insert(args.begin(), "lumivex-record");
  return recorder::parse_options(static_cast<int>(args.size()), args.data(), options, error);
}

// The same Options goes through both calls, first to show the defaults, then to be overwritten.
// 65535 is the largest seed, and 0 frames is a valid count.
TEST(OptionsTest, DefaultsAndEveryOption) {
  recorder::Options o;
  std::string error;
  ASSERT_TRUE(parse({}, o, error));
  EXPECT_FALSE(o.has_seed);
  EXPECT_EQ(o.frames, 600);
  ASSERT_TRUE(parse({"--seed", "65535", "--frames", "0", "--trace", "-", "--png", "a.png", "--no-display"}, o, error));
  EXPECT_TRUE(o.has_seed);
  EXPECT_EQ(o.seed, 65535);
  EXPECT_EQ(o.frames, 0);
  EXPECT_EQ(o.trace_path, "-");
  EXPECT_EQ(o.png_path, "a.png");
  EXPECT_TRUE(o.no_display);
}

// An .mkv defaults to scale 1, .mp4 and .webm to 2. The ending is matched in either case, and a
// dot in a directory name does not count. A scale given explicitly holds even when it comes before
// --video.
TEST(OptionsTest, VideoScaleDefaultsByKind) {
  const std::vector<std::pair<std::vector<const char*>, int>> cases = {
      {{"--video", "v.mkv"}, 1},
      {{"--video", "v.MP4"}, 2},
      {{"--video", "dir.x/v.webm"}, 2},
      {{"--scale", "3", "--video", "v.mp4"}, 3},
  };
  for (const auto& [args, scale] : cases) {
    recorder::Options o;
    std::string error;
    ASSERT_TRUE(parse(args, o, error)) << error;
    EXPECT_EQ(o.scale, scale) << args[1];
    // -1 stands for no --crf given.
    EXPECT_EQ(o.crf, -1);
  }
}

// Messages are compared whole, because they quote the offending value back to the user. Numbers
// must be whole text: '12a' and an empty value are refused, and so is a count too large to hold.
TEST(OptionsTest, BadArgumentsAreNamed) {
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--seed", "65536"}, "seed must be a whole number from 0 to 65535, not '65536'"},
      {{"--seed", "-1"}, "seed must be a whole number from 0 to 65535, not '-1'"},
      {{"--seed", "12a"}, "seed must be a whole number from 0 to 65535, not '12a'"},
      {{"--seed", ""}, "seed must be a whole number from 0 to 65535, not ''"},
      {{"--frames", "-5"}, "frame count must be a whole number of 0 or more, not '-5'"},
      {{"--frames", "ten"}, "frame count must be a whole number of 0 or more, not 'ten'"},
      {{"--frames", "99999999999999999999"},
       "frame count must be a whole number of 0 or more, not '99999999999999999999'"},
      {{"--frames"}, "option --frames needs a value"},
      {{"--png", ""}, "option --png needs a file name"},
      {{"--png", "-"}, "--png needs a file name; standard output is not supported"},
      {{"--video", "v.gif"}, "--video needs a file name ending in .mkv, .mp4 or .webm, not 'v.gif'"},
      {{"--video", "dir.mkv/v"}, "--video needs a file name ending in .mkv, .mp4 or .webm, not 'dir.mkv/v'"},
      {{"--video", "v.mkv", "--crf", "0"}, "--crf is for .mp4 and .webm; an .mkv video is lossless"},
      {{"--video", "v.mp4", "--crf", "52"}, "--crf for .mp4 must be from 0 to 51, not 52"},
      {{"--video", "v.webm", "--crf", "64"}, "--crf must be a whole number from 0 to 63, not '64'"},
      {{"--video", "v.webm", "--scale", "5"}, "--scale must be a whole number from 1 to 4, not '5'"},
      {{"--scale", "2"}, "--scale is for a video, and there is no --video"},
  };
  for (const auto& [args, message] : cases) {
    // Fresh for each case, so nothing from an earlier list can affect the next.
    recorder::Options o;
    std::string error;
    EXPECT_FALSE(parse(args, o, error)) << message;
    EXPECT_EQ(error, message);
  }
}

}  // namespace
