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

// A count of this thread's in bytes ("thread.allocated": all it allocated since it started, freed
// or not; "thread.peak.read": the most it held at once beyond what it held at the last
// `resetThreadPeak`); 0 without jemalloc.
inline double threadStatistic(const char* name) {
  if (mallctl == nullptr) return 0;
  uint64_t bytes = 0;
  std::size_t length = sizeof(bytes);
  if (mallctl(name, &bytes, &length, nullptr, 0) != 0) return 0;
  return static_cast<double>(bytes);
}
inline void resetThreadPeak() {
  if (mallctl != nullptr) mallctl("thread.peak.reset", nullptr, nullptr, nullptr, 0);
}

// Hands the objects freed into this thread's cache back, which count as allocated until then.
inline void flushThreadCache() {
  if (mallctl != nullptr) mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
}

}  // namespace kestrow::bench
