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
