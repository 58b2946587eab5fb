/*
 * Pins down when the signature of a table's cell strings may stay the same and when it has to
 * move. The signature is built from a key hash, the cache key, the table's timers and, where there
 * is a timer context, the current time and the session's timer states. The fixture holds all of
 * these but the context as members, so a test changes one of them and asks again.
 */
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/tables/TableCellStringSignature.h"
#include "platform/base/Clock.h"

namespace kestrow::rendered::tables {
namespace {

using TimerKey = editor::NoteSessionState::TimerKey;

struct Signatures : ::testing::Test {
  kf::FakeClock clock{kf::Date::fromUnix(1'700'000'000)};
  std::shared_ptr<editor::NoteSessionState> session =
      editor::NoteSessionState::create(std::nullopt, clock);
  TableRenderCache::Key key{.nodeSig = 7, .snappedWidth = 300};
  // Both timers have the same content and differ by line alone, so a state stored for one must not
  // be taken for the other's.
  std::vector<TableInlineTimerDescriptor> timers{{.lineNumber = 5, .content = u"5m"},
                                                 {.lineNumber = 6, .content = u"5m"}};

  TimerRenderContext at(double unix) {
    return {.now = kf::Date::fromUnix(unix), .session = session, .vaultPath = "n.md"};
  }
  uint64_t signature(const std::optional<TimerRenderContext>& context) {
    // The hash passed in stays 42 whatever happens to `key`. A change of the key can therefore
    // reach the signature only through the key argument itself.
    return cellStringSignature(context, 42, key, timers);
  }
  static TimerKey timer(int64_t line) {
    return {.vaultPath = "n.md", .lineNumber = line, .content = "5m"};
  }
};

// Without a context there is no time or state to mix in, so the hash comes back as it is, even
// while timers are listed.
TEST_F(Signatures, withoutTimersTheKeyHashIsTheSignature) {
  EXPECT_EQ(signature(std::nullopt), 42u);
  timers.clear();
  EXPECT_EQ(signature(std::nullopt), 42u);
}

TEST_F(Signatures, theClockAndEachTimersStateMoveTheSignature) {
  const uint64_t idle = signature(at(100));
  EXPECT_EQ(signature(at(100)), idle);
  EXPECT_NE(signature(at(101)), idle) << "a tick";
  key.snappedWidth = 301;
  EXPECT_NE(signature(at(100)), idle) << "the key";
  key.snappedWidth = 300;

  session->timerStartDates.set({{timer(5), kf::Date::fromUnix(50)}});
  const uint64_t started = signature(at(100));
  EXPECT_NE(started, idle);
  EXPECT_EQ(signature(at(100)), started);

  // The same timer on the other line is another key.
  session->timerStartDates.set({{timer(6), kf::Date::fromUnix(50)}});
  EXPECT_NE(signature(at(100)), started);
}

// At time 100 a pause with 30 seconds elapsed wins over the start at 10, which would give 90. With
// the pause gone, a start at 70 also gives 100 - 70 = 30, hence the same signature.
TEST_F(Signatures, aTimerPausedAndStartedCountsAsPaused) {
  session->timerPausedElapsed.set({{timer(5), 30.0}});
  const uint64_t paused = signature(at(100));
  session->timerStartDates.set({{timer(5), kf::Date::fromUnix(10)}});
  EXPECT_EQ(signature(at(100)), paused) << "the pause wins";
  session->timerPausedElapsed.set({});
  session->timerStartDates.set({{timer(5), kf::Date::fromUnix(70)}});
  EXPECT_EQ(signature(at(100)), paused) << "started at now − 30: the same effective start";
}

}  // namespace
}  // namespace kestrow::rendered::tables
