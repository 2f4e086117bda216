// A one-line progress bar on standard error for long recordings: frames
// done, frames in all and the rate. It appears only when standard error is a
// terminal and the run has taken longer than a second.
#pragma once
#include <chrono>
#include <cstdint>

namespace recorder {

struct Progress {
  bool enabled = false;  // standard error is a terminal
  bool shown = false;    // the bar is on the screen
  std::int32_t total = 0;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last_drawn;
};

void progress_start(Progress& progress, std::int32_t total);

// Redraws the bar at most ten times a second.
void progress_update(Progress& progress, std::int32_t done);

// Draws the final state and ends the line, when the bar was shown.
void progress_finish(Progress& progress, std::int32_t done);

}  // namespace recorder
