// What a windowed port writes: implement these for your platform.
//
// Ports come in two kinds:
// - A windowed port (the desktop over SDL2, Win32, the web page) shows the
//   in-memory VGA (vga::screen) in a window or a page. It writes only the
//   functions below, in one file, plus an entry point. host_backend.cpp
//   implements the whole platform contract (platform/platform.hpp) on top of
//   them: the drawing calls on vga::screen, set_video_mode, time, puts,
//   key_waiting and read_key with the key queue. A port uses the shared
//   pieces beside this header: console_keys.hpp turns a key press into
//   console codes, frame_pacer.hpp says how long to wait for a frame's turn,
//   and vga/colors.hpp expands the 16 palette registers to 32-bit pixels.
// - A port that cannot work through these functions implements the contract
//   directly: the headless backend (platform/headless, it traces every call
//   and scripts the clock and keys) and DOS (platform/dos, planar VGA memory
//   and the BIOS).
//
// Calling order: open_display when the graphics mode is entered; then at
// every frame boundary (platform::key_waiting, called once a frame after the
// frame is drawn) present, wait_frame and poll_keys, in that order: the frame
// just drawn is shown, the next one's turn waited for, the events taken;
// read_key calls wait_keys until a keystroke is queued; close_display when
// the mode is left; end_process last, from platform::exit or the entry point.
// Everything runs on the one thread of the main flow.
#pragma once
#include <cstdint>

#include "platform/host/console_keys.hpp"
#include "platform/present/damage.hpp"
#include "platform/vga/framebuffer.hpp"

namespace host {

// Opens the window or canvas that shows the 640 x 480 screen. False when
// there is no display to open; the program then reports the missing VGA.
bool open_display();

// Closes it: the desktop or page is as it was before open_display. A port
// may also just mark it closed and leave its window up, untouched, until
// end_process takes it down with the process (the Win32 port does: under
// Wine, DestroyWindow costs 2 s); open_display then uses it again.
void close_display();

// Returns when the next frame is due (60 a second); never spins.
void wait_frame();

// Shows the screen: its pixels through its 16 palette registers. damage
// bounds what changed since the last present (the whole screen the first
// time); pixels outside it are as last shown. False when the output failed
// and what it shows is not known: the next present gets the whole screen.
bool present(const vga::Framebuffer& screen, const vga::Damage& damage);

// Takes every pending event without waiting; each key press is handed, as
// its console codes, to host_backend::key_typed. A closed window is typed as
// Esc (27).
void poll_keys();

// As poll_keys, but waits until at least one event has come. False when
// none can come any more (no display is open).
bool wait_keys();

// Seconds since 1970-01-01 00:00:00 UTC.
std::int32_t clock_seconds();

// Writes bytes to standard output; false when the write failed.
bool write_output(const char* bytes, std::int32_t length);

// Flushes standard output, gives the display back if it is still open (a
// present may end the run through it when its output fails, with the window
// up or the screen's mode changed), and ends the process with status.
[[noreturn]] void end_process(std::int32_t status);

}  // namespace host

namespace host_backend {

// Queues the codes of one keystroke for key_waiting and read_key; a
// keystroke that does not fit the queue in whole is dropped.
void key_typed(const keys::ConsoleKey& key);

// Makes time() read seed from now on, so that the run is the one that
// `lumivex-record --seed seed` replays.
void fix_seed(std::uint16_t seed);

}  // namespace host_backend
