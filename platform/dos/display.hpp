// The DOS backend's display set-up, for its entry point.
#pragma once

namespace dos {

// Records the video mode and the number of text rows in force, which
// set_video_mode(-1) returns to. Called once, before the main flow.
void record_start_display();

}  // namespace dos
