#include <jemalloc/jemalloc.h>

// jemalloc reads its options from this symbol at start-up (MALLOC_CONF in the environment still
// comes after it). Pages a long note's open and resolves leave free go back to the system within
// a second from a background thread, instead of ten seconds later at the next allocation, so the
// program's resident size settles soon after a note is shown and while it sits idle.
//
// One arena for every thread: the workers that parse and resolve a note hand their results to
// the main thread, and with an arena each (jemalloc's default is four per processor) every
// worker kept its own partly used slabs and cached extents beside the main thread's, about 7 MB
// more resident with a 50,000-line note open. Each thread's cache still serves most allocations
// without the arena's lock, and typing and opening time the same.
//
// Freed pages are not handed back at once (dirty_decay_ms:0 saves another 10 MB after a long
// note's open, but makes every keystroke's frees return pages and fault them in again: a letter
// typed in a 50,000-line note took three times as long).
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0,narenas:1";
}

// Extent hooks that pass every call on to jemalloc's own, installed on the arena at start-up.
// With its own hooks jemalloc zeroes a reused extent for calloc by handing its pages back to the
// system (madvise) and faulting them in again as they are written; with any other hooks it
// clears them with memset. Each frame drawn while the editor's page renders on the CPU (no GPU,
// a remote display) has the toolkit calloc two image buffers of the whole web view (2.4 MB each
// at 695x866) and free them again: the pages freed one frame are the ones zeroed the next, and
// the hand-back and the faults took about half of each frame's drawing. Clearing pages that are
// still resident costs a fraction of that and keeps the same pages, so the resident size does not
// change.
namespace {

extent_hooks_t* jemallocHooks = nullptr;

void* allocExtent(extent_hooks_t*, void* address, size_t size, size_t alignment, bool* zero,
                  bool* commit, unsigned arena) {
  return jemallocHooks->alloc(jemallocHooks, address, size, alignment, zero, commit, arena);
}

bool deallocExtent(extent_hooks_t*, void* address, size_t size, bool committed, unsigned arena) {
  return jemallocHooks->dalloc == nullptr ||
         jemallocHooks->dalloc(jemallocHooks, address, size, committed, arena);
}

void destroyExtent(extent_hooks_t*, void* address, size_t size, bool committed, unsigned arena) {
  if (jemallocHooks->destroy != nullptr) {
    jemallocHooks->destroy(jemallocHooks, address, size, committed, arena);
  }
}

bool commitExtent(extent_hooks_t*, void* address, size_t size, size_t offset, size_t length,
                  unsigned arena) {
  return jemallocHooks->commit == nullptr ||
         jemallocHooks->commit(jemallocHooks, address, size, offset, length, arena);
}

bool decommitExtent(extent_hooks_t*, void* address, size_t size, size_t offset, size_t length,
                    unsigned arena) {
  return jemallocHooks->decommit == nullptr ||
         jemallocHooks->decommit(jemallocHooks, address, size, offset, length, arena);
}

bool purgeExtentLazily(extent_hooks_t*, void* address, size_t size, size_t offset, size_t length,
                       unsigned arena) {
  return jemallocHooks->purge_lazy == nullptr ||
         jemallocHooks->purge_lazy(jemallocHooks, address, size, offset, length, arena);
}

bool purgeExtent(extent_hooks_t*, void* address, size_t size, size_t offset, size_t length,
                 unsigned arena) {
  return jemallocHooks->purge_forced == nullptr ||
         jemallocHooks->purge_forced(jemallocHooks, address, size, offset, length, arena);
}

bool splitExtent(extent_hooks_t*, void* address, size_t size, size_t sizeA, size_t sizeB,
                 bool committed, unsigned arena) {
  return jemallocHooks->split == nullptr ||
         jemallocHooks->split(jemallocHooks, address, size, sizeA, sizeB, committed, arena);
}

bool mergeExtents(extent_hooks_t*, void* addressA, size_t sizeA, void* addressB, size_t sizeB,
                  bool committed, unsigned arena) {
  return jemallocHooks->merge == nullptr ||
         jemallocHooks->merge(jemallocHooks, addressA, sizeA, addressB, sizeB, committed, arena);
}

extent_hooks_t passingHooks = {
    .alloc = allocExtent,
    .dalloc = deallocExtent,
    .destroy = destroyExtent,
    .commit = commitExtent,
    .decommit = decommitExtent,
    .purge_lazy = purgeExtentLazily,
    .purge_forced = purgeExtent,
    .split = splitExtent,
    .merge = mergeExtents,
};

// The program's one arena (narenas:1 above); allocations of 8 MB and more go to a separate arena
// of their own, which keeps jemalloc's hooks. Runs before main, while the process has one thread.
// Without the hooks (the call fails) jemalloc goes on as before.
[[maybe_unused]] const bool hooksInstalled = [] {
  extent_hooks_t* installed = &passingHooks;
  extent_hooks_t* previous = nullptr;
  size_t previousSize = sizeof(previous);
  if (mallctl("arena.0.extent_hooks", &previous, &previousSize, nullptr, 0) != 0 ||
      previous == nullptr) {
    return false;
  }
  jemallocHooks = previous;
  return mallctl("arena.0.extent_hooks", nullptr, nullptr, &installed, sizeof(installed)) == 0;
}();

}  // namespace
