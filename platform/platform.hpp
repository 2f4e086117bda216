// The platform contract: every display and run-time operation the animation
// calls. Each target implements all of them in one backend, chosen at link
// time. They live in a namespace because rand, srand, time, puts and exit
// would otherwise clash with the C library's.
//
// This header needs nothing but <cstdint>, so that freestanding targets
// (DOS, WebAssembly) compile the animation unchanged.
#pragma once
#include <cstdint>

namespace platform {

// ---- Display: a VGA in 640 x 480 with 16 colour indices ----

constexpr std::int16_t MODE_640X480X16 = 18;
constexpr std::int16_t MODE_RESTORE = -1;

// 18 enters the graphics mode: screen cleared to index 0, default colours,
// drawing and text colour 15, text position (1, 1). Returns nonzero on
// success, 0 when the mode cannot be entered (the display is then unchanged).
// -1 returns to the mode that was active when the program started.
std::int16_t set_video_mode(std::int16_t mode);

// Loads colour index 0..15 with 0x00BBGGRR (channels 0..63); every pixel of
// that index shows it at once. Out-of-range arguments change nothing.
// Returns nonzero when the register was loaded.
std::int16_t remap_palette(std::int16_t index, std::uint32_t value);

// Drawing colour for following lines; above 15 counts as 15.
void set_color(std::int16_t index);

// Sets the current position; draws nothing.
void move_to(std::int16_t x, std::int16_t y);

// Solid line from the current position to (x, y), both ends included,
// clipped to the screen; then (x, y) is the current position.
void line_to(std::int16_t x, std::int16_t y);

// Text cell (row 1..30, column 1..80) for the next out_text; clamped.
void set_text_position(std::int16_t row, std::int16_t column);

// Draws a NUL-terminated string from the text position in the text colour.
void out_text(const char* text);

// ---- Run-time services ----

// 0..32767 from a 32-bit linear congruential state (shared by all targets).
std::int16_t rand();
void srand(std::uint16_t seed);

// Seconds since 1970-01-01 00:00:00 UTC; also stored through t if not null.
std::int32_t time(std::int32_t* t);

// The frame boundary. The animation calls it once a frame, after drawing
// the frame and before drawing the next; nonzero when a keystroke waits, which
// it never consumes (read_key does). What else it does is each backend's:
// - a windowed port (platform/host) shows the frame just drawn, then sleeps
//   until the next one is due (60 a second unless the port paces it
//   otherwise) and takes the window's pending events: the animation's pace
//   is this call's, and it waits only for time, never for a key;
// - DOS, which draws straight into video memory, only asks DOS whether a
//   key waits: the pace is the machine's;
// - the headless backend counts the frame and says a key waits once the
//   script's frame count is reached.
std::int16_t key_waiting();

// Consumes one character code (0..255) without echo, waiting if need be.
std::int16_t read_key();

// Writes the string and a newline to standard output in text mode.
// Returns 0, or -1 when the write fails.
std::int16_t puts(const char* text);

// Flushes output and ends the process with the low 8 bits of status.
[[noreturn]] void exit(std::int16_t status);

}  // namespace platform
