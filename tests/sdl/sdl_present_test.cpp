// Which way the desktop port presents: what LUMIVEX_PRESENT asks for.
#include "platform/sdl/sdl_present.hpp"

#include <gtest/gtest.h>

namespace {

// Unset and empty both mean detection. Names must match exactly and in lower case: 'GPU' and
// 'surfaces' are refused.
TEST(SdlPresent, TheEnvironmentAsksForAWayOrForNone) {
  struct Case {
    const char* value;
    bool ok;
    sdl::PresentWay way;
  };
  const Case cases[] = {
      {nullptr, true, sdl::PresentWay::DETECT},     {"", true, sdl::PresentWay::DETECT},
      {"gpu", true, sdl::PresentWay::GPU},          {"surface", true, sdl::PresentWay::SURFACE},
      {"GPU", false, sdl::PresentWay::DETECT},      {"surfaces", false, sdl::PresentWay::DETECT},
      {"software", false, sdl::PresentWay::DETECT},
  };
  for (const Case& c : cases) {
    // Starts as something other than DETECT, so the refused rows show that the function sets
    // DETECT even when it returns false.
    sdl::PresentWay way = sdl::PresentWay::GPU;
    EXPECT_EQ(sdl::present_way_asked(c.value, way), c.ok) << (c.value ? c.value : "(null)");
    EXPECT_EQ(way, c.way) << (c.value ? c.value : "(null)");
  }
}

}  // namespace
