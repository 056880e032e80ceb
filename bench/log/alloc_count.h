#ifndef VORN_BENCH_LOG_ALLOC_COUNT_H
#define VORN_BENCH_LOG_ALLOC_COUNT_H

namespace vorn::bench {

// Heap allocations (malloc, calloc, realloc) made by the process so far;
// alloc_count.cc counts them by standing in for the three functions.
long Allocations();

}  // namespace vorn::bench

#endif
