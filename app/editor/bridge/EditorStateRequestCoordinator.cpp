/*
 * Pairs requests for page state with answers that arrive later, and bounds each wait with a timer.
 * A request registers its continuation and timeout before it queries the page; then either
 * `resolve` or `expire` takes the entry out of the shared map and runs the continuation. Answers
 * that match no entry go into the same map, with their arrival order held in a separate queue that
 * must change along with it. The GLib timer at the top shares one small state block between the
 * pending source and its cancel function.
 */
#include "app/editor/bridge/EditorStateRequestCoordinator.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <glib.h>

#include "app/editor/bridge/EditorOutbound.h"

namespace kestrow::editor {
namespace {

// Shared by the GLib source and the cancel function, so either one may outlive the other. `isDone`
// is set by whichever acts first and turns the other into a no-op.
struct TimerTask {
  std::function<void()> task;
  bool isDone = false;
};

gboolean runTimerTask(gpointer data) {
  // `isDone` is set before the task runs, so a cancel called from inside the task does not try to
  // remove the source being dispatched. The task moves to a local, which keeps its captures alive
  // until it returns.
  auto* state = static_cast<std::shared_ptr<TimerTask>*>(data);
  (*state)->isDone = true;
  auto task = std::move((*state)->task);
  if (task) task();
  return G_SOURCE_REMOVE;
}

void releaseTimerTask(gpointer data) {
  // Takes back the reference handed to GLib in `schedule`.
  std::unique_ptr<std::shared_ptr<TimerTask>>(static_cast<std::shared_ptr<TimerTask>*>(data));
}

}  // namespace

StateRequestTimer::Cancel MainLoopStateRequestTimer::schedule(std::chrono::milliseconds delay,
                                                              std::function<void()> task) {
  // `state` is the cancel function's reference; `held` is a second one on the heap, owned by GLib
  // from the release until `releaseTimerTask` frees it.
  auto state = std::make_shared<TimerTask>(TimerTask{.task = std::move(task)});
  auto held = std::make_unique<std::shared_ptr<TimerTask>>(state);
  const guint source = g_timeout_add_full(G_PRIORITY_DEFAULT,
                                          static_cast<guint>(std::max<int64_t>(0, delay.count())),
                                          runTimerTask, held.release(), releaseTimerTask);
  return [state, source] {
    // After the task has run, the source no longer exists and its id must not be passed to
    // g_source_remove.
    if (state->isDone) return;
    state->isDone = true;
    // Drops the task's captures now, even if copies of the cancel function live on.
    state->task = nullptr;
    g_source_remove(source);
  };
}

EditorStateRequestCoordinator::EditorStateRequestCoordinator(EditorOutbound& outbound,
                                                             StateRequestTimer& timer)
    : outbound_(outbound), timer_(timer) {}

EditorStateRequestCoordinator::~EditorStateRequestCoordinator() {
  // The scheduled tasks capture `this`, so none may fire once the coordinator is gone.
  for (auto& [requestId, cancel] : timeoutTasks_) {
    if (cancel) cancel();
  }
}

void EditorStateRequestCoordinator::resolve(EditorStateResultPayload payload) {
  auto found = entries_.find(payload.requestId);
  if (found == entries_.end()) {
    keepEarly(std::move(payload));
    return;
  }
  // The entry leaves the map before the continuation runs, so a continuation that starts another
  // request or asks `isWaiting` sees this one as finished.
  Entry entry = std::move(found->second);
  entries_.erase(found);
  if (auto* waiting = std::get_if<Waiting>(&entry)) {
    waiting->continuation(std::move(payload));
    return;
  }
  // A second answer for a kept identifier: neither can be trusted to be the requester's.
  forgetEarly(payload.requestId);
}

void EditorStateRequestCoordinator::keepEarly(EditorStateResultPayload payload) {
  // The identifier is copied first because the payload is moved away on the next line.
  std::string requestId = payload.requestId;
  entries_.emplace(requestId, EarlyResolved{std::move(payload)});
  earlyOrder_.push_back(std::move(requestId));
  // With 256 answers kept, the next one pushes out the front of the queue, from the map as well.
  if (earlyOrder_.size() > earlyResolvedLimit) {
    entries_.erase(earlyOrder_.front());
    earlyOrder_.pop_front();
  }
}

void EditorStateRequestCoordinator::forgetEarly(const std::string& requestId) {
  auto kept = std::find(earlyOrder_.begin(), earlyOrder_.end(), requestId);
  if (kept != earlyOrder_.end()) earlyOrder_.erase(kept);
}

std::string EditorStateRequestCoordinator::request(EditorStateKind kind,
                                                   std::optional<double> lineFrom,
                                                   std::optional<double> lineTo,
                                                   Continuation continuation,
                                                   std::chrono::milliseconds timeout) {
  std::string requestId = std::to_string(nextRequestID_++);
  // The continuation runs here before the identifier is returned, so a caller must not rely on
  // knowing it by then. No timer is started.
  if (auto found = entries_.find(requestId); found != entries_.end()) {
    if (auto* early = std::get_if<EarlyResolved>(&found->second)) {
      EditorStateResultPayload payload = std::move(early->payload);
      entries_.erase(found);
      forgetEarly(requestId);
      continuation(std::move(payload));
      return requestId;
    }
  }
  // The requester ends its own wait when the answer comes: the timeout is cancelled by the
  // continuation, never by `resolve`.
  entries_.insert_or_assign(
      requestId, Waiting{[this, requestId, continuation = std::move(continuation)](Answer answer) {
        // When `expire` is the caller, it has already erased the timeout and this lookup finds
        // nothing.
        if (auto task = timeoutTasks_.find(requestId); task != timeoutTasks_.end()) {
          StateRequestTimer::Cancel cancel = std::move(task->second);
          timeoutTasks_.erase(task);
          if (cancel) cancel();
        }
        continuation(std::move(answer));
      }});
  timeoutTasks_.insert_or_assign(
      requestId, timer_.schedule(timeout, [this, requestId] { expire(requestId); }));
  outbound_.queryEditorState(requestId, kind, lineFrom, lineTo);
  return requestId;
}

// `requestId` refers to a capture of the running timer task. Erasing the cancel function here does
// not destroy that string, because `runTimerTask` holds the task in its own local.
void EditorStateRequestCoordinator::expire(const std::string& requestId) {
  timeoutTasks_.erase(requestId);
  auto found = entries_.find(requestId);
  if (found == entries_.end() || !std::holds_alternative<Waiting>(found->second)) return;
  Continuation continuation = std::move(std::get<Waiting>(found->second).continuation);
  // An answer that comes after this finds no entry and is stored as an early one.
  entries_.erase(found);
  continuation(kf::unexpected(EditorStateRequestError{}));
}

bool EditorStateRequestCoordinator::isWaiting(const std::string& requestId) const {
  auto found = entries_.find(requestId);
  return found != entries_.end() && std::holds_alternative<Waiting>(found->second);
}

bool EditorStateRequestCoordinator::hasEarlyAnswer(const std::string& requestId) const {
  auto found = entries_.find(requestId);
  return found != entries_.end() && std::holds_alternative<EarlyResolved>(found->second);
}

}  // namespace kestrow::editor
