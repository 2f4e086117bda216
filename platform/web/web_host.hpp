// What the web port's entry points (main.cpp) ask of its host functions
// beyond the host contract.
#pragma once
#include <cstdint>

namespace web {

// The page has width x height device pixels for the picture: from the next
// present on it is shown at the screen's size, or shrunk to fit when that is
// smaller (vga::fit_screen).
void show_within(std::int32_t width, std::int32_t height);

}  // namespace web
