/*
 * Puts malloc, calloc and realloc in front of glibc's own, adding one to a shared relaxed counter
 * per call, failed calls included, before forwarding it.
 */
#include "alloc_count.h"

#include <atomic>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
}

namespace {
// Constant-initialised, so it is ready for allocations made before static constructors run.
std::atomic<long> allocations{0};
}  // namespace

extern "C" void *malloc(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}

extern "C" void *realloc(void *p, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}

long vorn::bench::Allocations() { return allocations.load(std::memory_order_relaxed); }
