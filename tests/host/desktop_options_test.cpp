// The desktop programs' command line: what is taken, and the one-line reason
// for what is not.
#include "platform/host/desktop_options.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
  std::vector<const char*> args;
  bool ok;
  const char* error_part;  // for !ok: words the reason must hold
};

bool parse(const std::vector<const char*>& args, desktop_options::Options& options, std::string& error) {
  std::vector<const char*> argv = {"lumivex"};
  argv.insert(argv.end(), args.begin(), args.end());
  return desktop_options::parse(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(DesktopOptions, TakeTheirValues) {
  desktop_options::Options options;
  std::string error;
  ASSERT_TRUE(parse({"--window", "--seed", "65535"}, options, error)) << error;
  EXPECT_TRUE(options.window);
  EXPECT_TRUE(options.has_seed);
  EXPECT_EQ(options.seed, 65535);
  desktop_options::Options none;
  ASSERT_TRUE(parse({}, none, error));
  EXPECT_FALSE(none.window || none.has_seed || none.help || none.version);
}

TEST(DesktopOptions, RefuseWhatIsNotAnOption) {
  const Case cases[] = {
      {{"--seed"}, false, "needs a value"},           {{"--seed", "65536"}, false, "0 to 65535"},
      {{"--seed", "-1"}, false, "0 to 65535"},        {{"--seed", "12x"}, false, "'12x'"},
      {{"--seed", ""}, false, "0 to 65535"},          {{"--frames", "3"}, false, "unknown option '--frames'"},
      {{"window"}, false, "unknown option 'window'"},
  };
  for (const Case& c : cases) {
    desktop_options::Options options;
    std::string error;
    EXPECT_EQ(parse(c.args, options, error), c.ok) << c.error_part;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
