#include "bench/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocationCount{0};
}  // namespace

// GCC sees the inlined malloc of the replacement operator new meet free in the
// replacement delete and takes the pair for a mismatch; they are the same pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

long AllocationCount() {
  return allocationCount.load(std::memory_order_relaxed);
}

bool AllocationCounterWorks() {
  const long before = AllocationCount();
  int* probe = new int(0);
  benchmark::DoNotOptimize(probe);
  delete probe;
  return AllocationCount() != before;
}
