// The headless backend's trace: every display call and puts as one line of
// text ("move_to 320 240", "remap_palette 3 0x00102030", "out_text \"Lumivex
// 1.0\"", and "# frame N" before each frame), formatted into a fixed buffer
// that is written out when it fills, so tracing allocates nothing.
#pragma once
#include <cstdint>
#include <cstdio>

namespace headless {

// Starts a trace into stream; null for none (then every call does nothing).
void trace_start(std::FILE* stream);

bool tracing();

// "name a" and "name a b", numbers in decimal.
void trace_call(const char* name, std::int32_t a);
void trace_call(const char* name, std::int32_t a, std::int32_t b);

// "remap_palette index 0xVVVVVVVV".
void trace_palette(std::int32_t index, std::uint32_t value);

// "name \"text\"", the text in double quotes with C escapes.
void trace_string(const char* name, const char* text);

// "# frame n".
void trace_frame(std::int32_t n);

// Writes out what is buffered; false when any write of the trace failed.
bool trace_finish();

}  // namespace headless
