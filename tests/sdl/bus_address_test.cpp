// The session bus address the desktop port hands SDL: never one after
// which libdbus starts a process.
#include "platform/sdl/bus_address.hpp"

#include <gtest/gtest.h>

namespace {

TEST(BusAddress, EntriesThatStartAProcessAreDropped) {
  struct Case {
    const char* given;
    const char* kept;
  };
  const Case cases[] = {
      {nullptr, "disabled:"},
      {"", "disabled:"},
      {"autolaunch:", "disabled:"},
      {"autolaunch:scope=*user", "disabled:"},
      {"unixexec:path=/bin/sh,argv1=-c", "disabled:"},
      {"unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
      {"unix:path=/tmp/a;autolaunch:", "unix:path=/tmp/a"},
      {"autolaunch:;tcp:host=localhost,port=4;", "tcp:host=localhost,port=4"},
      {";;", "disabled:"},
      {"disabled:", "disabled:"},
      {"autolaunchx:", "autolaunchx:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdl::bus_address_without_launch(c.given), c.kept) << (c.given ? c.given : "(null)");
  }
}

}  // namespace
