/*
 * Builds colours as a random walk, each a small step from a neighbour, and writes every change to
 * both the palette array and the display. cycle_step counts frames down and, at zero, advances the
 * index and recolours that entry. Recolouring reads the stored neighbour, so init_palette has to
 * run before the first cycle_step.
 */
#include "anim/palette.hpp"

#include "platform/platform.hpp"

namespace anim {

PaletteValue palette[PALETTE_SIZE];

namespace {

constexpr PaletteValue BLACK = 0x00000000;
constexpr PaletteValue WHITE = 0x003F3F3F;

std::int16_t clamp_channel(std::int16_t level) {
  if (level > CHANNEL_MAX) return CHANNEL_MAX;
  // This floor also keeps a generated colour from being black, the colour lines are erased in.
  if (level < CHANNEL_MIN) return CHANNEL_MIN;
  return level;
}

}  // namespace

void init_cycle(ColorCycle& cycle) {
  cycle.cycle_countdown = 1;
  cycle.cycle_index = 0;
}

PaletteValue perturb_color(const PaletteValue& source) {
  std::int16_t r = platform::rand();
  PaletteValue result = 0;
  // Red, green, blue each take four bits of the draw: three of magnitude and
  // one of sign.
  for (int shift = 0; shift < 24; shift += 8) {
    std::int16_t level = static_cast<std::int16_t>((source >> shift) & 0xFF);
    const std::int16_t magnitude = static_cast<std::int16_t>(r & 7);
    // Level 60 with draw bits 1101 gives 60 + 5 = 65, clamped to 63; with bits 0101 it gives 55.
    level = static_cast<std::int16_t>((r & 8) ? level + magnitude : level - magnitude);
    result |= static_cast<PaletteValue>(clamp_channel(level)) << shift;
    r = static_cast<std::int16_t>(r >> 4);
  }
  return result;
}

void init_palette() {
  palette[0] = BLACK;
  palette[1] = WHITE;
  for (std::int16_t i = 2; i < PALETTE_SIZE; ++i) palette[i] = perturb_color(palette[i - 1]);
  for (std::int16_t i = 0; i < PALETTE_SIZE; ++i) platform::remap_palette(i, palette[i]);
}

void recolor_entry(std::int16_t k) {
  // Index 1 continues from 15, which closes the chain and leaves out the background entry 0.
  const std::int16_t source = k > 1 ? static_cast<std::int16_t>(k - 1) : PALETTE_SIZE - 1;
  palette[k] = perturb_color(palette[source]);
  platform::remap_palette(k, palette[k]);
}

void cycle_step(ColorCycle& cycle) {
  --cycle.cycle_countdown;
  if (cycle.cycle_countdown > 0) return;
  cycle.cycle_countdown = CYCLE_FRAMES;
  ++cycle.cycle_index;
  // Index 0 is skipped because it erases. A round takes 15 * 4 = 60 frames, longer than the
  // trail's 50 slots, so an index is recoloured after its old lines are erased.
  if (cycle.cycle_index >= PALETTE_SIZE) cycle.cycle_index = 1;
  recolor_entry(cycle.cycle_index);
}

}  // namespace anim
