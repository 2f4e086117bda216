// A platform for unit tests of the animation: random numbers come from a
// queue the test fills, and every display and console call is logged, one
// string a call: its name and its arguments in decimal, separated by spaces,
// colours as 0x%08x, text as it is ("move_to 1 2", "out_text Lumivex 1.0",
// "srand 7"). Like the recorder's trace but for the text, which the trace
// quotes and escapes; srand, which the trace leaves out, is logged.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fake {

// Forgets all calls and queued numbers.
void reset();

// Numbers rand() returns next, in order. A draw from an empty queue fails
// the running test and returns 0.
void queue_random(std::initializer_list<std::int16_t> values);
void queue_random(const std::vector<std::int16_t>& values);

// rand() calls since the last reset.
int draws();

// Display and console calls since the last reset.
const std::vector<std::string>& calls();

}  // namespace fake
