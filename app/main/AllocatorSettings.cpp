// jemalloc reads its options from this symbol at start-up (MALLOC_CONF in the environment still
// comes after it). Pages a long note's open and resolves leave free go back to the system within
// a second from a background thread, instead of ten seconds later at the next allocation, so the
// program's resident size settles soon after a note is shown and while it sits idle.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
