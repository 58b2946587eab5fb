/*
 * Drives the coordinator that pairs editor state questions with their answers, using a recording
 * executor and a hand-fired timer. A request goes out through the outbound bridge and schedules a
 * timeout; resolve then hands the answer to the waiting continuation, or keeps it under its id
 * when nobody waits. The tests follow both orders of arrival, the timeout, duplicates and the cap
 * on kept answers. The last one runs the real timer on the GLib main loop.
 */
#include <map>

#include <glib.h>
#include <gtest/gtest.h>

#include "app/editor/bridge/EditorOutbound.h"
#include "app/editor/bridge/EditorStateRequestCoordinator.h"

namespace kestrow::editor {
namespace editor_state_request_coordinator_test {

class RecordingExecutor final : public BridgeJSExecutor {
 public:
  // The completion is dropped, so an answer reaches the coordinator only when a test calls
  // resolve.
  void call(std::string, std::string feature, std::optional<kf::Json> args,
            BridgeJSCompletion) override {
    EXPECT_EQ(feature, "queryEditorState");
    queries.push_back(*args);
  }
  std::vector<kf::Json> queries;
};

// Tasks run only when the test says so.
class ManualTimer final : public StateRequestTimer {
 public:
  Cancel schedule(std::chrono::milliseconds delay, std::function<void()> task) override {
    const int id = nextId_++;
    tasks[id] = {delay, std::move(task)};
    // Ids are not reused, so cancelling twice or after the task ran erases nothing. The closure
    // points at this timer, which must outlive it.
    return [this, id] { tasks.erase(id); };
  }
  void fireAll() {
    // The map is swapped out first, so a task that schedules or cancels changes the new map and
    // not the one being walked.
    auto due = std::exchange(tasks, {});
    for (auto& [id, task] : due) task.second();
  }
  std::map<int, std::pair<std::chrono::milliseconds, std::function<void()>>> tasks;

 private:
  int nextId_ = 1;
};

EditorStateResultPayload answer(std::string requestId, std::string json = "{}") {
  return {.requestId = std::move(requestId),
          .kind = EditorStateKind::themeMeta,
          .payloadJSON = std::move(json)};
}

// Members are built in this order and destroyed in reverse, so the executor, outbound and timer
// exist before the coordinator and outlive it.
struct Fixture {
  RecordingExecutor executor;
  EditorOutbound outbound{executor};
  ManualTimer timer;
  EditorStateRequestCoordinator coordinator{outbound, timer};
  std::vector<EditorStateRequestCoordinator::Answer> answers;

  EditorStateRequestCoordinator::Continuation record() {
    return [this](EditorStateRequestCoordinator::Answer a) { answers.push_back(std::move(a)); };
  }
};

TEST(EditorStateRequestCoordinator, resolvesAWaitingRequestOnceAndKeepsNothing) {
  Fixture f;
  const std::string id = f.coordinator.request(EditorStateKind::themeMeta, 1, std::nullopt,
                                               f.record(), std::chrono::milliseconds(500));
  ASSERT_EQ(f.executor.queries.size(), 1u);
  // The line bound passed as nullopt leaves no key in the query, not a null.
  EXPECT_EQ(f.executor.queries[0],
            kf::Json(kf::JsonObject{{"requestId", id}, {"kind", "themeMeta"}, {"lineFrom", 1.0}}));
  EXPECT_TRUE(f.coordinator.isWaiting(id));
  EXPECT_EQ(f.timer.tasks.size(), 1u);
  EXPECT_EQ(f.timer.tasks.begin()->second.first, std::chrono::milliseconds(500));

  f.coordinator.resolve(answer(id, "[1]"));
  ASSERT_EQ(f.answers.size(), 1u);
  EXPECT_EQ(*f.answers[0], answer(id, "[1]"));
  EXPECT_EQ(f.coordinator.entryCount(), 0u);
  EXPECT_TRUE(f.timer.tasks.empty());  // the requester cancelled its own timeout

  // A late duplicate is kept as an unclaimed answer, not delivered again.
  f.coordinator.resolve(answer(id));
  EXPECT_EQ(f.answers.size(), 1u);
  EXPECT_TRUE(f.coordinator.hasEarlyAnswer(id));
}

TEST(EditorStateRequestCoordinator, keepsOneUnclaimedAnswerAndDiscardsAPair) {
  Fixture f;
  f.coordinator.resolve(answer("x"));
  EXPECT_TRUE(f.coordinator.hasEarlyAnswer("x"));
  EXPECT_EQ(f.coordinator.entryCount(), 1u);
  // A second answer to an unclaimed id takes the first away with it, so a third counts as new: the
  // entries go 1, 0, 1.
  f.coordinator.resolve(answer("x"));
  EXPECT_EQ(f.coordinator.entryCount(), 0u);
  f.coordinator.resolve(answer("x"));
  EXPECT_TRUE(f.coordinator.hasEarlyAnswer("x"));
}

TEST(EditorStateRequestCoordinator, takesAnEarlyAnswerWithoutAskingThePage) {
  Fixture f;
  // A fresh coordinator gives its first request the id "1", so this answer is there before the
  // question. The id alone decides the match: the answer's kind is themeMeta, the request's
  // facets.
  f.coordinator.resolve(answer("1", "7"));
  f.coordinator.request(EditorStateKind::facets, std::nullopt, std::nullopt, f.record());
  ASSERT_EQ(f.answers.size(), 1u);
  EXPECT_EQ(*f.answers[0], answer("1", "7"));
  EXPECT_TRUE(f.executor.queries.empty());
  EXPECT_EQ(f.coordinator.entryCount(), 0u);
  // The id is used up although no query went out.
  EXPECT_EQ(f.coordinator.nextRequestID(), 2u);
}

TEST(EditorStateRequestCoordinator, endsAnUnansweredWaitWithATimeout) {
  Fixture f;
  const std::string id =
      f.coordinator.request(EditorStateKind::facets, std::nullopt, std::nullopt, f.record());
  f.timer.fireAll();
  ASSERT_EQ(f.answers.size(), 1u);
  EXPECT_FALSE(f.answers[0].has_value());
  EXPECT_FALSE(f.coordinator.isWaiting(id));
  f.coordinator.resolve(answer(id));
  EXPECT_EQ(f.answers.size(), 1u);
}

TEST(EditorStateRequestCoordinator, keepsAtMostTheNewestUnclaimedAnswers) {
  Fixture f;
  const size_t limit = EditorStateRequestCoordinator::earlyResolvedLimit;
  // Ten answers beyond the limit push out the ten oldest, page-0 to page-9.
  for (size_t i = 0; i < limit + 10; ++i)
    f.coordinator.resolve(answer("page-" + std::to_string(i)));
  EXPECT_EQ(f.coordinator.entryCount(), limit);
  EXPECT_FALSE(f.coordinator.hasEarlyAnswer("page-9"));
  EXPECT_TRUE(f.coordinator.hasEarlyAnswer("page-10"));
  // A discarded pair frees its place: the oldest kept answer stays.
  f.coordinator.resolve(answer("page-20"));
  // The count fell to limit - 1 when page-20 was discarded, so this one fits without pushing
  // page-10 out. That needs a limit above 10, or page-20 would not have been among the answers
  // sent.
  f.coordinator.resolve(answer("fresh"));
  EXPECT_TRUE(f.coordinator.hasEarlyAnswer("page-10"));
  EXPECT_EQ(f.coordinator.entryCount(), limit);
}

TEST(MainLoopStateRequestTimer, runsTasksOnTheMainLoopUnlessCancelled) {
  MainLoopStateRequestTimer timer;
  int ran = 0;
  // The amounts differ so that the sum tells which task ran: 1 means the kept one alone, 11 both.
  auto cancelled = timer.schedule(std::chrono::milliseconds(0), [&] { ran += 10; });
  auto kept = timer.schedule(std::chrono::milliseconds(0), [&] { ran += 1; });
  cancelled();
  cancelled();
  // FALSE keeps an iteration from blocking; it returns false once no source is ready, which ends
  // the loop.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(ran, 1);
  kept();  // after it ran: nothing happens
}

}  // namespace editor_state_request_coordinator_test
}  // namespace kestrow::editor
