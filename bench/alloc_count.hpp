// Counts heap allocations made by anything in the benchmark program: malloc,
// calloc, realloc and the aligned forms are replaced by counting wrappers
// around the C library's own (operator new goes through malloc). Not under
// the sanitizers, which replace the allocator themselves.
#pragma once
#include <cstdint>

namespace bench {

// False when this build cannot count (sanitizer builds).
bool allocations_counted();

// Allocations so far.
std::uint64_t allocations();

}  // namespace bench
