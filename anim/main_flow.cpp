/*
 * Runs the program from the switch to graphics mode to the farewell text. The title is written
 * once, the run's state is built on the stack, and a loop repeats until a key is waiting. Each
 * pass settles the colour index, then moves the line, then draws the new position in that colour,
 * so the three steps must keep this order.
 */
#include "anim/main_flow.hpp"

#include "anim/motion.hpp"
#include "anim/palette.hpp"
#include "anim/trail.hpp"
#include "platform/platform.hpp"

namespace anim {

namespace {

const char NO_VGA_MESSAGE[] = "Sorry, this program requres a VGA graphics card.";
const char TITLE[] = "Lumivex 1.0";
const char BYLINE[] = "by Lumivex's authors";
const char FAREWELL[] = "Thank you for using Lumivex.  I hope you enjoyed this program!\n";
const char* const CREDITS[] = {
    "Lumivex was written by the Lumivex authors.",
    "        Maintainers of the Lumivex open-source project",
    "        c/o The Lumivex Project, 1 Example Street, Exampletown",
};

static_assert(sizeof(BYLINE) - 1 == 20, "the byline fills columns 30 to 49");

// What one run owns and passes down; the colours in the palette registers
// are kept in anim::palette (palette.hpp), which every part of the run reads.
struct RunState {
  Motion motion;
  Trail trail;
  ColorCycle cycle;
};

}  // namespace

void seed_random() {
  std::int32_t now = 0;
  platform::time(&now);
  platform::srand(static_cast<std::uint16_t>(now & 0xFFFF));
}

int main_flow() {
  if (platform::set_video_mode(platform::MODE_640X480X16) == 0) {
    platform::puts(NO_VGA_MESSAGE);
    platform::exit(1);
  }
  platform::set_text_position(12, 35);
  platform::out_text(TITLE);
  platform::set_text_position(14, 30);
  platform::out_text(BYLINE);

  RunState state;
  // Seeding comes before init_motion and init_palette because both draw from the same random
  // source; swapping those two would give another picture for the same seed.
  seed_random();
  init_motion(state.motion);
  init_cycle(state.cycle);
  init_palette();
  init_trail(state.trail);

  // The test comes before the first frame, so a key already waiting ends the run with no line
  // drawn.
  while (platform::key_waiting() == 0) {
    cycle_step(state.cycle);
    motion_step(state.motion);
    trail_step(state.trail, state.motion, state.cycle.cycle_index);
  }

  platform::read_key();
  platform::set_video_mode(platform::MODE_RESTORE);
  platform::puts(FAREWELL);
  for (const char* line : CREDITS) platform::puts(line);
  return 0;
}

}  // namespace anim
