// The session bus address SDL's D-Bus use gets: libdbus starts a process of
// its own for some addresses (autolaunch: runs dbus-launch, which leaves a
// bus daemon behind; unixexec: runs any program named), and for none at
// all (it autolaunches then). The program starts no process, so those
// entries are dropped, and an address left with none becomes the user's own
// bus where it has one (which libdbus itself finds first when the address is
// unset), else one that connects nowhere.
#pragma once
#include <string>

namespace sdl {

// What is left of given (null: unset) without the entries whose transport
// starts a process. When nothing is left: user_bus (the path of the user's
// bus socket, null where there is none) as a unix: address, else "disabled:".
std::string bus_address_without_launch(const char* given, const char* user_bus);

// $XDG_RUNTIME_DIR/bus where it is a socket of this user's, else empty.
std::string user_bus_socket();

}  // namespace sdl
