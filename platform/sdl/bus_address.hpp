// The session bus address SDL's D-Bus use gets: libdbus starts a process of
// its own for some addresses (autolaunch: runs dbus-launch, which leaves a
// bus daemon behind; unixexec: runs any program named), and for none at
// all (it autolaunches then). The program starts no process, so those
// entries are dropped, and an address left with none becomes one that
// connects nowhere.
#pragma once
#include <string>

namespace sdl {

// What is left of given (null: unset) without the entries whose transport
// starts a process; "disabled:" when nothing is left.
std::string bus_address_without_launch(const char* given);

}  // namespace sdl
