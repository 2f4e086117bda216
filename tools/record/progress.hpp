// A one-line progress bar for long recordings: frames done, frames in all and
// the rate. It appears only when enabled (main enables it when standard error
// is a terminal) and once the run has taken longer than a second.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace recorder {

using ProgressClock = std::chrono::steady_clock;

struct Progress {
  std::FILE* stream = nullptr;  // null: disabled
  bool shown = false;           // the bar is on the screen
  std::int32_t total = 0;
  ProgressClock::time_point start;
  ProgressClock::time_point last_drawn;
};

// stream is where the bar goes, or null for none.
void progress_start(Progress& progress, std::FILE* stream, std::int32_t total, ProgressClock::time_point now);

// Redraws the bar at most ten times a second.
// Whether progress_update would draw the bar now.
bool progress_due(const Progress& progress, ProgressClock::time_point now);

void progress_update(Progress& progress, std::int32_t done, ProgressClock::time_point now);

// Draws the final state and ends the line, when the bar was shown.
void progress_finish(Progress& progress, std::int32_t done, ProgressClock::time_point now);

}  // namespace recorder
