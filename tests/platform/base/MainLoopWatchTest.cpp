#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/base/MainLoopWatch.h"

namespace {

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

// Holds the main loop up for `hold`, then turns it until something is logged (at most 200 ms).
std::vector<std::string> holdLoopAndTurn(std::chrono::milliseconds hold,
                                         const kf::LogCapture& capture) {
  std::this_thread::sleep_for(hold);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (capture.messages().empty() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  return capture.messages();
}

TEST(MainLoopWatch, logsAHeldUpLoopOnlyWithSignpostsOn) {
  SignpostReset reset;
  const kf::Logger log("MainLoop");
  const auto hold = std::chrono::milliseconds(40);
  {
    kf::Signpost::overrideEnabled(false);
    const kf::LogCapture capture;
    const kf::MainLoopWatch watch(log);
    EXPECT_TRUE(holdLoopAndTurn(hold, capture).empty());
  }
  kf::Signpost::overrideEnabled(true);
  const kf::LogCapture capture;
  const kf::MainLoopWatch watch(log);
  const std::vector<std::string> messages = holdLoopAndTurn(hold, capture);
  ASSERT_FALSE(messages.empty());
  const std::optional<Blocked> blocked = parseBlocked(messages.front());
  ASSERT_TRUE(blocked) << messages.front();
  // At least the hold less the timer's own interval; a sleeping thread spends no CPU time.
  EXPECT_GE(blocked->ms, 35.0) << messages.front();
  EXPECT_LT(blocked->cpuMs, blocked->ms) << messages.front();
}

}  // namespace
