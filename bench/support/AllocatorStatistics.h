#pragma once

#include <cstddef>
#include <cstdint>

// jemalloc's control, when the bench is linked with it (weak: absent otherwise).
extern "C" int mallctl(const char* name, void* oldValue, std::size_t* oldLength, void* newValue,
                       std::size_t newLength) __attribute__((weak));

namespace kestrow::bench {

// jemalloc's count of a statistic in bytes ("stats.allocated", "stats.active"); 0 without it.
inline double allocatorStatistic(const char* name) {
  if (mallctl == nullptr) return 0;
  uint64_t epoch = 1;
  std::size_t length = sizeof(epoch);
  mallctl("epoch", &epoch, &length, &epoch, length);
  std::size_t bytes = 0;
  length = sizeof(bytes);
  if (mallctl(name, &bytes, &length, nullptr, 0) != 0) return 0;
  return static_cast<double>(bytes);
}

// The bytes the program has allocated and not freed, by jemalloc's count; 0 without jemalloc.
inline double allocatedBytes() { return allocatorStatistic("stats.allocated"); }

// Hands the objects freed into this thread's cache back, which count as allocated until then.
inline void flushThreadCache() {
  if (mallctl != nullptr) mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
}

}  // namespace kestrow::bench
