// The session bus address the desktop port hands SDL: never one after
// which libdbus starts a process.
#include "platform/sdl/bus_address.hpp"

#include <gtest/gtest.h>

namespace {

TEST(BusAddress, EntriesThatStartAProcessAreDropped) {
  struct Case {
    const char* given;
    const char* user_bus;  // the user's bus socket, null where there is none
    const char* kept;
  };
  const Case cases[] = {
      {nullptr, nullptr, "disabled:"},
      {"", nullptr, "disabled:"},
      {"autolaunch:", nullptr, "disabled:"},
      {"autolaunch:scope=*user", nullptr, "disabled:"},
      {"unixexec:path=/bin/sh,argv1=-c", nullptr, "disabled:"},
      {"unix:path=/run/user/1000/bus", nullptr, "unix:path=/run/user/1000/bus"},
      {"unix:path=/tmp/a;autolaunch:", nullptr, "unix:path=/tmp/a"},
      {"autolaunch:;tcp:host=localhost,port=4;", nullptr, "tcp:host=localhost,port=4"},
      {";;", nullptr, "disabled:"},
      {"disabled:", nullptr, "disabled:"},
      {"autolaunchx:", nullptr, "autolaunchx:"},
      {nullptr, "/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
      {"autolaunch:", "/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
      {"", "/home/a b/r;x,y=%/bus", "unix:path=/home/a%20b/r%3bx%2cy%3d%25/bus"},
      {"unix:path=/tmp/a", "/run/user/1000/bus", "unix:path=/tmp/a"},
      {nullptr, "", "disabled:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdl::bus_address_without_launch(c.given, c.user_bus), c.kept) << (c.given ? c.given : "(null)");
  }
}

}  // namespace
