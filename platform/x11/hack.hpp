// The screen saver hack as a plain X client: the animation drawn into
// another program's X window (a screen saver daemon's, a settings dialog's
// preview, the root window) the x11 way (frame.hpp), over Xlib and XCB
// alone. What its entry point sets up besides the host functions of
// platform/host/host.hpp.
#pragma once
#include <cstdint>

#include "platform/host/frame_pacer.hpp"

namespace hack {

struct Settings {
  std::uint32_t window = 0;                           // the window drawn into
  bool fps = false;                                   // the frame rate over the picture
  std::uint32_t delay_us = pacing::DEFAULT_DELAY_US;  // from one frame to the next; 0: unpaced
};

// Called once, before the main flow opens the display; the server was
// looked at (x11::find_window) and its connection is kept.
void configure(const Settings& settings);

}  // namespace hack
