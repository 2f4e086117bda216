// Headless backend: the in-memory VGA plus a scripted clock and keystroke, a
// simulated missing display, a trace of every display call and puts, and a
// snapshot of the screen when the keystroke is seen.
//
// Targets: any host with a C++17 compiler and stdio. Used by lumivex-record
// and the tests. Nothing is allocated while the program runs.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/vga/framebuffer.hpp"

namespace headless {

// Called at the head of every frame with the number of frames done so far
// (0 for the screen as start-up left it), before the keystroke test.
using FrameHook = void (*)(const vga::Framebuffer& screen, std::int32_t frames_done, void* context);

struct Script {
  bool has_display = true;      // false: the graphics mode cannot be entered
  std::int32_t clock = 0;       // what time() reads
  std::int32_t frames = 0;      // the keystroke waits at the head of frame frames + 1
  std::FILE* trace = nullptr;   // where the trace goes; null for none
  std::FILE* output = nullptr;  // where puts writes; null to discard
  FrameHook on_frame = nullptr;
  void* hook_context = nullptr;
};

// Runs program (the main flow) under the script; returns its exit status,
// whether it returned or called platform::exit. Not reentrant.
int run(const Script& script, int (*program)());

// The screen as it stood when the keystroke was seen; valid when
// snapshot_taken() after run.
const vga::Framebuffer& snapshot();
bool snapshot_taken();

// True when every trace and puts write of the last run succeeded.
bool writes_ok();

}  // namespace headless
