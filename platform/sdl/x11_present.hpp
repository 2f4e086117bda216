// The desktop port's x11 way of presenting (sdl_present.hpp): each frame
// done again with the X server's own fills from the record of what it drew
// (x11_replay.hpp), its segments as runs of their colour (x11_runs.hpp), a
// shrunk picture's changed pixels one by one (x11_shrunk_marks.hpp), sent
// by x11_paint.hpp.
#pragma once
#include "platform/present/damage.hpp"
#include "platform/sdl/sdl_present.hpp"
#include "platform/vga/framebuffer.hpp"

namespace sdl {

// Shows the screen through the x11 way; text as presenter_show's.
bool show_x11(Presenter& p, const vga::Framebuffer& screen, const vga::Damage& damage, const char* text);

}  // namespace sdl
