#include "platform/base/TurnAfterEvents.h"

#include <memory>
#include <utility>

#include <glib.h>

namespace kf {

namespace {

gboolean runPosted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroyPosted(gpointer data) {
  std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
}

}  // namespace

void postToMainAfterEvents(std::function<void()> job) {
  // Below the web engine's dispatch (G_PRIORITY_HIGH_IDLE) and its timers, above GDK's relayout
  // and redraw (G_PRIORITY_HIGH_IDLE + 20): a frame never waits on the job, and frames drawn
  // one after the other never hold the job back.
  auto owned = std::make_unique<std::function<void()>>(std::move(job));
  g_idle_add_full(G_PRIORITY_HIGH_IDLE + 10, runPosted, owned.release(), destroyPosted);
}

void NextTurnAfterEvents::resume(detail::TaskJob* job, std::coroutine_handle<> suspended) {
  // Back through resumeLater: the coroutine goes on as after any other turn, in order with the
  // jobs posted by then.
  postToMainAfterEvents([job = detail::retainJob(job), suspended]() mutable {
    detail::resumeLater(std::move(job), suspended);
  });
}

}  // namespace kf
