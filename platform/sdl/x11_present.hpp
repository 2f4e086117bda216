// The desktop port's x11 way of presenting (sdl_present.hpp) on SDL's X11
// window: platform/x11's frame painter (frame.hpp) over SDL's Xlib
// connection. Built where SDL has its X11 driver; elsewhere x11_absent.cpp
// stands in (never open).
#pragma once
#include "platform/sdl/sdl_present.hpp"
#include "platform/vga/framebuffer.hpp"

namespace sdl {

// Sets the x11 way up for the presenter's window; false, saying nothing,
// where it cannot paint it (not on X11, or not 24-bit colour).
bool open_x11(Presenter& p);

void close_x11(Presenter& p);

// Shows the screen the x11 way; text as presenter_show's.
bool show_x11(Presenter& p, const vga::Framebuffer& screen, const char* text);

}  // namespace sdl
