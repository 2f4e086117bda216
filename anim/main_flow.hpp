// The program from entry to exit status: start-up, the frame loop, shut-down.
// Every target's entry point calls main_flow and returns its result.
#pragma once
#include <cstdint>

namespace anim {

// Seeds the random source from the low 16 bits of the clock.
void seed_random();

// Runs the whole program; returns the exit status (0), or ends the process
// with status 1 through platform::exit when the graphics mode is missing.
int main_flow();

}  // namespace anim
