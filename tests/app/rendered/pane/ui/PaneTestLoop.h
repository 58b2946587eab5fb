#pragma once

#include <glib.h>

namespace kestrow::rendered::test {

// Runs the main loop until `done` holds or `seconds` passed; the frame clock of the virtual
// display paces the allocations.
template <class Pred>
bool pumpUntil(Pred done, double seconds = 60) {
  // A deadline in wall time, not a count of turns: under a loaded test run frames arrive late,
  // and a glide that takes a few frames can need many seconds.
  const guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  bool reached = false;
  while (!(reached = done()) && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return reached;
}

// Runs the main loop until nothing has been pending for a while.
inline void settle() {
  const guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  int idle = 0;
  for (int turn = 0; turn < 2000; ++turn) {
    if (!g_main_context_pending(nullptr) && ++idle > 20) break;
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
}

}  // namespace kestrow::rendered::test
