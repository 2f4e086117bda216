// The screen of the VGA's 640 x 480 x 16 mode and its text grid.
#pragma once
#include <cstdint>

namespace vga {

constexpr std::int32_t WIDTH = 640;
constexpr std::int32_t HEIGHT = 480;
constexpr std::int32_t COLORS = 16;
constexpr std::int32_t TEXT_ROWS = 30;
constexpr std::int32_t TEXT_COLUMNS = 80;
constexpr std::int32_t CELL_WIDTH = 8;
constexpr std::int32_t CELL_HEIGHT = 16;

}  // namespace vga
