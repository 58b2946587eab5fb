/*
 * Drives ShortcutRunCoordinator through the ways a run can end: a report, a time-out, or a URL
 * that could not be opened. A recording opener takes the place of the desktop, and start spawns a
 * run whose outcome lands in a variable of the test. The tests turn the main loop until that
 * variable is filled or the pending count is right, and a fake clock replaces real waiting.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/automation/shortcuts/ShortcutRunCoordinator.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace kestrow::automation {
namespace {

using Outcome = ShortcutRunCoordinator::Outcome;
using Kind = Outcome::Kind;

// Opens every URL (or none), recording them.
struct RecordingOpener {
  bool opens = true;
  std::vector<std::string> opened;
  // The returned function points back to this object, so the object has to outlive the coordinator
  // that is given it; the tests declare it first.
  ShortcutRunCoordinator::UrlOpener opener() {
    return [this](const std::string& url) {
      opened.push_back(url);
      return ShortcutRunCoordinator::OpenResult{
          .opened = opens,
          .message = opens ? std::nullopt : std::optional<kf::Text>(u"Shortcuts is not installed")};
    };
  }
};

// Starts a run of `runId` whose outcome lands in `outcome`.
void start(ShortcutRunCoordinator& coordinator, const kf::Text& runId,
           std::optional<Outcome>& outcome) {
  // The run id is copied because the task starts after this function has returned and the caller's
  // temporary is gone. The coordinator and the outcome are held by reference and must live until
  // the run ends.
  kf::spawnMain([&coordinator, runId, &outcome]() -> kf::Task<void> {
    auto running = coordinator.run("shortcuts://x-callback-url/run-shortcut?name=N", runId, 60);
    outcome = co_await std::move(running);
  });
}

TEST(ShortcutRunCoordinatorTest, eachRunEndsOnceWithItsReportOrItsTimeOut) {
  kf::markMainThread();
  // Set up before the runs begin, so that their 60-second limit is measured on this clock.
  kf::FakeMainLoopClock clock;
  RecordingOpener opener;
  ShortcutRunCoordinator coordinator(opener.opener());
  std::optional<Outcome> first;
  std::optional<Outcome> second;
  start(coordinator, u"A", first);
  start(coordinator, u"B", second);
  // Spawned runs begin on a later turn of the loop. Reporting before both are pending would find
  // nothing waiting.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return coordinator.pendingCount() == 2; }, 5.0));
  EXPECT_EQ(opener.opened.size(), 2U);

  // A text without the cancelled flag makes the report an error that carries the text.
  coordinator.complete(u"A", shortcutReportOutcome(kf::Text(u"No folder"), false));
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return first.has_value(); }, 5.0));
  EXPECT_EQ(first, (Outcome{.kind = Kind::error, .message = u"No folder"}));
  // A second report, and one of a run nobody waits for, change nothing; A's time-out is gone.
  coordinator.complete(u"A", Outcome{.kind = Kind::success});
  coordinator.complete(u"Z", Outcome{.kind = Kind::success});
  EXPECT_EQ(coordinator.pendingCount(), 1U);

  // One second past the limit of 60. B, still unreported, times out, and A keeps the outcome it
  // already has.
  clock.advance(61);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return second.has_value(); }, 5.0));
  EXPECT_EQ(second, (Outcome{.kind = Kind::timedOut}));
  EXPECT_EQ(first, (Outcome{.kind = Kind::error, .message = u"No folder"}));
  // A report after the time-out finds nothing waiting.
  coordinator.complete(u"B", Outcome{.kind = Kind::success});
  EXPECT_EQ(coordinator.pendingCount(), 0U);
}

TEST(ShortcutRunCoordinatorTest, reportsMapToOutcomes) {
  struct Case {
    std::optional<kf::Text> message;
    bool cancelled;
    Outcome expected;
  };
  // The cancelled flag outranks the message, which is then dropped. An empty message counts like a
  // missing one, so both mean success.
  const Case cases[] = {
      {kf::Text(u"x"), true, {.kind = Kind::cancelled}},
      {kf::Text(), false, {.kind = Kind::success}},
      {std::nullopt, false, {.kind = Kind::success}},
      {kf::Text(u"Broken"), false, {.kind = Kind::error, .message = u"Broken"}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(shortcutReportOutcome(test.message, test.cancelled), test.expected)
        << kf::toUtf8(test.message.value_or(u"<none>"));
  }
}

TEST(ShortcutRunCoordinatorTest, aRunNothingOpenedFailsAtOnceLeavingNothingPending) {
  kf::markMainThread();
  RecordingOpener opener{.opens = false, .opened = {}};
  ShortcutRunCoordinator coordinator(opener.opener());
  std::optional<Outcome> outcome;
  start(coordinator, u"X", outcome);
  // The clock is not moved here: the failure comes from the opener's answer and not from the time
  // limit.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return outcome.has_value(); }, 5.0));
  EXPECT_EQ(outcome, (Outcome{.kind = Kind::openFailed, .message = u"Shortcuts is not installed"}));
  EXPECT_EQ(coordinator.pendingCount(), 0U);
}

}  // namespace
}  // namespace kestrow::automation
