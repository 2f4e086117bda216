// The desktop port over SDL2: what its entry point sets up besides the host
// functions of platform/host/host.hpp.
#pragma once
#include <cstdint>

#include "platform/host/frame_pacer.hpp"

namespace sdl {

struct Settings {
  bool window = false;  // an ordinary resizable window instead of full screen
  // Run as a screen saver hack in someone else's X window (borrowed_window;
  // 0 for the root window): no keys are read, nothing is printed, and the run
  // lasts until a signal ends it or the window goes away.
  bool borrowed = false;
  std::uint32_t borrowed_window = 0;
  bool fps = false;                                   // the frame rate over the picture
  std::uint32_t delay_us = pacing::DEFAULT_DELAY_US;  // from one frame to the next; 0: unpaced
};

// Called once, before the main flow opens the display.
void configure(const Settings& settings);

}  // namespace sdl
