// The in-memory screen of a backend that shows the VGA in a window or a page.
// screen_display.cpp implements the contract's drawing operations on it, so
// such a backend implements only set_video_mode (opening its window or canvas
// around fb_enter_graphics and closing it around fb_leave_graphics) and shows
// `screen` whenever it presents a frame. The headless backend keeps its own,
// since it traces every call.
#pragma once

#include "platform/vga/framebuffer.hpp"

namespace vga {

extern Framebuffer screen;

}  // namespace vga
