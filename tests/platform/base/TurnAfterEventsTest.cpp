/*
 * Checks where a turn after events falls in the order of the main loop. Coroutines and two GLib
 * idle sources append names to one list, and the order of that list is the result: first the
 * posted steps, then the source at page message priority, then the waiting coroutine, and last the
 * source at frame priority.
 */
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "platform/base/TurnAfterEvents.h"

namespace {

struct Source {
  std::vector<std::string>* events;
  const char* name;
};

// A source at `priority`, as the web engine's dispatch (G_PRIORITY_HIGH_IDLE) or GDK's frame
// clock (G_PRIORITY_HIGH_IDLE + 20) posts it.
void addSource(int priority, Source& source) {
  g_idle_add_full(
      priority,
      [](gpointer data) -> gboolean {
        auto* added = static_cast<Source*>(data);
        added->events->push_back(added->name);
        return G_SOURCE_REMOVE;
      },
      &source, nullptr);
}

TEST(TurnAfterEvents, comesAfterThePostedStepsAndThePagesMessagesButBeforeTheFrame) {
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
  Source redraw{.events = &events, .name = "redraw"};
  Source message{.events = &events, .name = "page message"};
  // The redraw is added before the message, so only priority can bring the message first; in GLib
  // the smaller number is dispatched earlier.
  addSource(G_PRIORITY_HIGH_IDLE + 20, redraw);
  addSource(G_PRIORITY_HIGH_IDLE, message);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(events, (std::vector<std::string>{"waiting", "step 0", "step 1", "step 2",
                                              "page message", "after events",
                                              "after events again", "redraw"}));

  // A job posted for after the events runs on the main thread like any other.
  bool ran = false;
  kf::postToMainAfterEvents([&] { ran = true; });
  // The job must not run inside the call that posts it.
  EXPECT_FALSE(ran);
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(ran);
}

}  // namespace
