#pragma once

#include <functional>

// The one way this folder posts a job to the main thread: postToMain and postToMainAfterEvents
// differ only in the priority they post at. For platform/base's own sources; others use those two.
namespace kf::detail {

// Runs `job` on the main thread from an idle source of the GLib default main context at
// `priority` (G_PRIORITY_*): after the jobs posted before it at the same priority, also when
// called from the main thread itself. A job escaping with an exception is logged, not rethrown.
// Thread-safe.
void postToMainAt(int priority, std::function<void()> job);

}  // namespace kf::detail
