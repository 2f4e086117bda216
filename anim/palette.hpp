// The 16-colour palette and the colour cycle: colours generated at start as a
// chain of small random steps from white, and every CYCLE_FRAMES frames the
// drawing colour moves to the next index, which first gets a fresh colour one
// step away from the index before it.
#pragma once
#include <cstdint>

namespace anim {

// 0x00BBGGRR, each channel a level 0..63.
using PaletteValue = std::uint32_t;

constexpr std::int16_t PALETTE_SIZE = 16;
constexpr std::int16_t CYCLE_FRAMES = 4;
constexpr std::int16_t CHANNEL_MIN = 7;
constexpr std::int16_t CHANNEL_MAX = 63;

// The colour last loaded into the display for each index.
extern PaletteValue palette[PALETTE_SIZE];

struct ColorCycle {
  std::int16_t cycle_index;      // colour index this frame draws in; 1..15 in frames
  std::int16_t cycle_countdown;  // frames left before the index moves on
};

// The cycle's start values: index 0, countdown 1, so frame 1 moves to index 1.
void init_cycle(ColorCycle& cycle);

// A colour up to 7 levels a channel away from source; one draw.
PaletteValue perturb_color(const PaletteValue& source);

// Black, white, then 14 steps from white; loads all 16. 14 draws.
void init_palette();

// A fresh colour for index k from the index before it (15 for 1); one draw.
void recolor_entry(std::int16_t k);

// Once per frame, before the motion step.
void cycle_step(ColorCycle& cycle);

}  // namespace anim
