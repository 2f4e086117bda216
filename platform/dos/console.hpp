// The DOS calls behind the contract's clock and keyboard, for console.cpp
// and for the scripted stand-ins the test and benchmark builds link instead.
// Depends on nothing but <cstdint>.
#pragma once
#include <cstdint>

namespace dos {

// Whether a keystroke waits on standard input (INT 21h AH=0Bh); DOS's
// default handler acts on Ctrl-C and Ctrl-Break here.
bool key_ready();

// The next character of standard input without echo, waiting for one
// (INT 21h AH=08h).
std::int16_t read_character();

// Seconds since 1970-01-01 00:00:00, from DOS's date and time.
std::int32_t clock_seconds();

}  // namespace dos
