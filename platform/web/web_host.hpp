// What the web port's entry points (main.cpp) ask of its host functions
// beyond the host contract.
#pragma once
#include <cstdint>

namespace web {

// The page has width x height device pixels for the picture and shows it
// at a whole factor (1 where it fills the page or shrinks it): from the next
// present on it is shown at the screen's size times that factor (at most
// 4), or shrunk to fit when the page is smaller (vga::fit_screen).
void show_within(std::int32_t width, std::int32_t height, std::int32_t factor);

}  // namespace web
