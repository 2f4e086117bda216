// Entry point of LUMIVEX.COM: records the display state in force, then runs
// the animation; the start-up code ends the process with its result.
//
// Targets MS-DOS on a 386 or later with a VGA (see display.cpp, runtime.cpp).
// Depends on: the animation and the DOS backend.
#include "anim/main_flow.hpp"
#include "platform/dos/display.hpp"

int main() {
  dos::record_start_display();
  return anim::main_flow();
}
