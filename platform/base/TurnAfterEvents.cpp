#include "platform/base/TurnAfterEvents.h"

#include <utility>

#include <glib.h>

#include "platform/base/PostToMainAt.h"

namespace kf {

void postToMainAfterEvents(std::function<void()> job) {
  // Below the web engine's dispatch (G_PRIORITY_HIGH_IDLE) and its timers, above GDK's relayout
  // and redraw (G_PRIORITY_HIGH_IDLE + 20): a frame never waits on the job, and frames drawn
  // one after the other never hold the job back.
  detail::postToMainAt(G_PRIORITY_HIGH_IDLE + 10, std::move(job));
}

void NextTurnAfterEvents::resume(detail::TaskJob* job, std::coroutine_handle<> suspended) {
  // Back through resumeLater: the coroutine goes on as after any other turn, in order with the
  // jobs posted by then.
  postToMainAfterEvents([job = detail::retainJob(job), suspended]() mutable {
    detail::resumeLater(std::move(job), suspended);
  });
}

}  // namespace kf
