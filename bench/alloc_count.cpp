/*
 * Counts heap requests by defining the C allocation functions when LUMIVEX_COUNT_ALLOCATIONS is
 * set; each wrapper adds one to a shared atomic and passes the request to glibc. Without the macro
 * the count stays 0, and allocations_counted tells that apart from a true zero.
 */
#include "bench/alloc_count.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {

std::atomic<std::uint64_t> count{0};

}  // namespace

namespace bench {

#ifdef LUMIVEX_COUNT_ALLOCATIONS
bool allocations_counted() { return true; }
#else
bool allocations_counted() { return false; }
#endif

std::uint64_t allocations() { return count.load(std::memory_order_relaxed); }

}  // namespace bench

#ifdef LUMIVEX_COUNT_ALLOCATIONS
// glibc's allocator under its internal names.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* old, std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);

extern "C" void* malloc(std::size_t size) {
  // Counted before the call, so failed requests are included. Relaxed order is enough because the
  // counter guards no other data.
  count.fetch_add(1, std::memory_order_relaxed);
  // The internal name avoids calling this wrapper again without end.
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t n, std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}

extern "C" void* realloc(void* old, std::size_t size) {
  // Resizing counts as one request even if the block stays in place.
  count.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(old, size);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  void* p = __libc_memalign(alignment, size);
  // Failure is reported by the return value, and the caller's pointer stays unwritten.
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
#endif
