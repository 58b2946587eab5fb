#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/scroll/EditorCursorFollow.h"
#include "tests/app/rendered/scroll/ScrollFixture.h"

namespace kestrow::rendered {
namespace {

using test::lineHeight;

// A note of 1000 lines whose positions the list knows, shown 600 points high from 3000 on.
struct CursorFollowFixture : test::ScrollFixture {
  CursorFollowFixture() {
    installPane(std::vector<double>(1000, lineHeight), 600, 3000);
    layoutLine = [this](int64_t line) -> std::optional<double> { return host->pane->top(line); };
  }

  [[nodiscard]] double targetFor(int64_t line) const {
    return *motion.followTargetOffset(static_cast<double>(line) * lineHeight, 15, 0.25, 0);
  }

  EditorCursorFollow follow{host};
};

TEST(EditorCursorFollow, theMovesMadeBeforeItsTurnMakeOneFollowOfTheLastLine) {
  CursorFollowFixture f;
  for (const int64_t line : {400, 20, 160}) f.follow.cursorMoved(line);
  EXPECT_EQ(f.instance->activeFollowGeneration, 0);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.instance->activeFollowGeneration, 1);
  EXPECT_EQ(f.instance->activeFollowLine, 160);
  f.clock->runUntilStopped();
  EXPECT_NEAR(f.host->pane->offset(), f.targetFor(160), 0.5);

  // A move after the follow began is a follow of its own.
  f.follow.cursorMoved(100);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.instance->activeFollowGeneration, 2);
  EXPECT_EQ(f.instance->activeFollowLine, 100);
  f.clock->runUntilStopped();
  EXPECT_NEAR(f.host->pane->offset(), f.targetFor(100), 0.5);
}

TEST(EditorCursorFollow, aViewThePaneDoesNotDisplayLeavesItsNoteAlone) {
  CursorFollowFixture f;
  f.host->active = false;
  f.follow.cursorMoved(400);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.instance->activeFollowGeneration, 0);
  EXPECT_EQ(f.host->pane->offset(), 3000);

  // Shown again, it follows the moves from then on, and nothing of the one before.
  f.host->active = true;
  f.follow.cursorMoved(20);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.instance->activeFollowGeneration, 1);
  EXPECT_EQ(f.instance->activeFollowLine, 20);
}

}  // namespace
}  // namespace kestrow::rendered
