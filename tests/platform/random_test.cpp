/*
 * Pins the generator to a known sequence, then checks its range and that reseeding replays the
 * same values.
 */
#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace {

TEST(RandomTest, KnownSequenceFromStateOne) {
  const std::int16_t expected[] = {41, 18467, 6334, 26500, 19169};
  platform::srand(1);
  for (std::int16_t value : expected) EXPECT_EQ(platform::rand(), value);
}

TEST(RandomTest, StaysInRangeAndDependsOnlyOnTheSeed) {
  std::int16_t first[100];
  platform::srand(54321);
  for (std::int16_t& v : first) {
    v = platform::rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
  platform::srand(54321);
  for (std::int16_t v : first) EXPECT_EQ(platform::rand(), v);
  platform::srand(54322);
  int same = 0;
  // Neighbouring seeds may agree on a few of the 100 draws by chance, so fewer than five matches
  // pass.
  for (std::int16_t v : first) same += platform::rand() == v;
  EXPECT_LT(same, 5);
}

}  // namespace
