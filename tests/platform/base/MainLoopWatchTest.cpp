#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/base/MainLoopWatch.h"

namespace {

using std::chrono::milliseconds;

struct SignpostReset {
  ~SignpostReset() { kf::Signpost::overrideEnabled(std::nullopt); }
};

// The figures of a "signpost MainLoopBlocked: <ms> ms (main thread cpu <ms> ms)" message.
struct Blocked {
  double ms = 0;
  double cpuMs = 0;
};

std::optional<Blocked> parseBlocked(const std::string& message) {
  Blocked blocked;
  if (std::sscanf(message.c_str(), "signpost MainLoopBlocked: %lf ms (main thread cpu %lf ms)",
                  &blocked.ms, &blocked.cpuMs) != 2)
    return std::nullopt;
  return blocked;
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

enum class Hold { sleep, spin };
enum class Watch { present, destroyedBefore };

// How a turn of the loop is held up by its one dispatched source.
struct Holding {
  Hold hold;
  double ms;
};

gboolean holdTurn(gpointer data) {
  const Holding& holding = *static_cast<const Holding*>(data);
  if (holding.hold == Hold::sleep) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(holding.ms));
  } else {
    // Counted in the thread's own CPU time, so that a loaded machine cannot make it shorter.
    const double until = threadCpuMs() + holding.ms;
    while (threadCpuMs() < until) {
    }
  }
  return G_SOURCE_REMOVE;
}

// Turns the loop through one turn that runs `holding` and into the next one.
void runHeldTurn(const Holding& holding) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &holdTurn, const_cast<Holding*>(&holding), nullptr);
  for (int turn = 0; turn < 3; ++turn) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainLoopWatch, logsEachTurnHeldUpWithItsCpuTime) {
  struct Case {
    const char* name;
    bool signposts;
    Watch watch;
    Hold hold;
    bool logged;
    // The main thread's CPU time in the turn: at least the hold when it spins, below the turn's
    // time when it sleeps.
    bool cpuCoversHold;
  };
  const Case cases[] = {
      {.name = "sleeping",
       .signposts = true,
       .watch = Watch::present,
       .hold = Hold::sleep,
       .logged = true,
       .cpuCoversHold = false},
      {.name = "spinning",
       .signposts = true,
       .watch = Watch::present,
       .hold = Hold::spin,
       .logged = true,
       .cpuCoversHold = true},
      {.name = "signposts off",
       .signposts = false,
       .watch = Watch::present,
       .hold = Hold::sleep,
       .logged = false,
       .cpuCoversHold = false},
      {.name = "watch gone",
       .signposts = true,
       .watch = Watch::destroyedBefore,
       .hold = Hold::sleep,
       .logged = false,
       .cpuCoversHold = false},
  };
  const SignpostReset reset;
  const kf::Logger log("MainLoop");
  const double holdMs = 3.0 * static_cast<double>(kf::MainLoopWatch::reportedTurn.count());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kf::Signpost::overrideEnabled(c.signposts);
    // Whatever earlier turns left to do is done before the watch starts.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    const kf::LogCapture capture;
    std::optional<kf::MainLoopWatch> watch(std::in_place, log);
    if (c.watch == Watch::destroyedBefore) watch.reset();
    const Holding holding{.hold = c.hold, .ms = holdMs};
    runHeldTurn(holding);
    watch.reset();
    const std::vector<std::string> messages = capture.messages();
    if (!c.logged) {
      EXPECT_TRUE(messages.empty()) << messages.front();
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    const std::optional<Blocked> blocked = parseBlocked(messages.front());
    ASSERT_TRUE(blocked) << messages.front();
    EXPECT_GE(blocked->ms, holdMs) << messages.front();
    if (c.cpuCoversHold)
      EXPECT_GE(blocked->cpuMs, holdMs) << messages.front();
    else
      EXPECT_LT(blocked->cpuMs, blocked->ms) << messages.front();
  }
}

}  // namespace
