#pragma once

namespace kf {

// Hands the blocks the calling thread's allocator cache holds back to the shared heap. The
// program allocates through jemalloc, whose threads each keep freed blocks of every size for
// their next allocations, and collect them only as they allocate again: a worker that built part
// of a long note's state and then sits idle would keep what it freed for good, pages the heap
// cannot give back. Does nothing where the program runs on another allocator (the tests).
void releaseThreadAllocatorCache();

}  // namespace kf
