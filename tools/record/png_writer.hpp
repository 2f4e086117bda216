// Writes a screen as a 640 x 480 PNG with a 16-entry palette.
#pragma once
#include <cstdio>

#include "platform/vga/framebuffer.hpp"

namespace recorder {

// False when libpng reports an error (a failed write among them); libpng
// prints nothing.
bool write_png(std::FILE* stream, const vga::Framebuffer& screen);

}  // namespace recorder
