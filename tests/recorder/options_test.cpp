#include "tools/record/options.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool parse(std::vector<const char*> args, recorder::Options& options, std::string& error) {
  args.insert(args.begin(), "lumivex-record");
  return recorder::parse_options(static_cast<int>(args.size()), args.data(), options, error);
}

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
  };
  for (const auto& [args, message] : cases) {
    recorder::Options o;
    std::string error;
    EXPECT_FALSE(parse(args, o, error)) << message;
    EXPECT_EQ(error, message);
  }
}

}  // namespace
