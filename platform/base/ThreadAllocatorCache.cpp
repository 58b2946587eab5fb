#include "platform/base/ThreadAllocatorCache.h"

#include <cstddef>

// jemalloc's control, when the program is linked with it (weak: absent otherwise).
extern "C" int mallctl(const char* name, void* oldValue, std::size_t* oldLength, void* newValue,
                       std::size_t newLength) __attribute__((weak));

namespace kf {

void releaseThreadAllocatorCache() {
  if (mallctl != nullptr) mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
}

}  // namespace kf
