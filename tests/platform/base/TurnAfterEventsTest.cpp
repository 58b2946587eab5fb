#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "platform/base/TurnAfterEvents.h"

namespace {

// A source at GDK's redraw priority, as the frame clock posts it.
void addRedraw(std::vector<std::string>& events) {
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE + 20,
      [](gpointer data) -> gboolean {
        static_cast<std::vector<std::string>*>(data)->push_back("redraw");
        return G_SOURCE_REMOVE;
      },
      &events, nullptr);
}

TEST(TurnAfterEvents, comesAfterThePostedStepsAndTheLoopsOwnEventsWhereNextTurnComesBefore) {
  const kf::FakeMainLoopClock clock;
  std::vector<std::string> events;
  const auto steps = [&](std::string name) -> kf::Task<> {
    for (int i = 0; i < 3; ++i) {
      events.push_back(name + std::to_string(i));
      co_await kf::nextTurn();
    }
  };
  const auto waiting = [&]() -> kf::Task<> {
    events.push_back("waiting");
    co_await kf::nextTurnAfterEvents();
    events.push_back("after events");
    co_await kf::nextTurnAfterEvents();
    events.push_back("after events again");
  };
  kf::spawnMain(waiting());
  kf::spawnMain(steps("step "));
  addRedraw(events);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(events, (std::vector<std::string>{"waiting", "step 0", "step 1", "step 2", "redraw",
                                              "after events", "after events again"}));

  // A job posted for after the events runs on the main thread like any other.
  bool ran = false;
  kf::postToMainAfterEvents([&] { ran = true; });
  EXPECT_FALSE(ran);
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(ran);
}

}  // namespace
