#pragma once

#include <glib.h>

namespace kestrow::rendered::test {

// Runs the main loop until `done` holds or a generous number of turns passed; the frame clock
// of the virtual display paces the allocations.
template <class Pred>
bool pumpUntil(Pred done) {
  const guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool reached = false;
  for (int turn = 0; turn < 2000 && !(reached = done()); ++turn) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return reached;
}

// Runs the main loop until nothing has been pending for a while.
inline void settle() {
  int idle = 0;
  pumpUntil([&] { return !g_main_context_pending(nullptr) && ++idle > 20; });
}

}  // namespace kestrow::rendered::test
