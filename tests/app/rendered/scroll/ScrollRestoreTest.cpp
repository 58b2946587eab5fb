#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/scroll/SubtreeScrolling.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/scroll/ScrollFixture.h"

namespace kestrow::rendered {
namespace {

using test::ScrollFixture;
using Anchor = NoteRenderInstance::ScrollAnchor;
using Top = NoteRenderInstance::ScrollTop;
using Kind = RestoreTarget::Kind;

using test::lineHeight;

// A note of 200 lines of 24 points shown 600 points high.
struct RestoreFixture : ScrollFixture {
  test::FakePane& pane(double offset = 0) {
    return installPane(std::vector<double>(200, lineHeight), 600, offset);
  }
  void seed(NoteRenderInstance::ScrollRestore restore) {
    instance->seedScrollRestore(restore);
    scrolling.applyPendingScrollRestore();
  }
  std::vector<double> scrolls() const {
    return host->pane ? host->pane->scrolls : std::vector<double>{};
  }
};

TEST(ScrollRestore, aRestoreStartsOnceAndScrollsToTheAnchorPlusItsOffset) {
  RestoreFixture f;
  f.pane().publishes = false;
  f.instance->anchorFrames[40] = 900;
  f.seed(Anchor{.lineNumber = 40, .offset = 12});
  // The rebuild that follows the seed asks again: the restore is already under way.
  f.scrolling.applyPendingScrollRestore();
  EXPECT_EQ(
      f.host->restoring,
      (RestoreTarget{.kind = Kind::anchor, .line = 40, .offset = 12, .scrollIntentGeneration = 1}));
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.scrolls(), std::vector<double>{912});
  // Still pending while the layout settles under it.
  EXPECT_TRUE(f.instance->pendingScrollRestore.has_value());
  f.loop.advance(SubtreeScrolling::restoreSettleDelay);
  EXPECT_FALSE(f.instance->pendingScrollRestore.has_value());
  EXPECT_EQ(f.host->restoring, std::nullopt);
}

TEST(ScrollRestore, absoluteAndTopRestoresLookNothingUp) {
  struct Case {
    const char* name;
    NoteRenderInstance::ScrollRestore restore;
    double scrolled;
  };
  const Case cases[] = {
      {.name = "absolute", .restore = Anchor{.lineNumber = -1, .offset = 350}, .scrolled = 350},
      {.name = "top", .restore = Top{}, .scrolled = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreFixture f;
    f.pane(500).publishes = false;
    // Were line -1 looked up, this anchor would move the target.
    f.instance->anchorFrames[-1] = 5000;
    f.seed(c.restore);
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(f.scrolls(), std::vector<double>{c.scrolled});
    EXPECT_EQ(f.loop.elapsed(), 0);
  }
}

TEST(ScrollRestore, aLineWithoutAnAnchorIsFoundByBisectionOrByScrollingToItsEstimate) {
  {
    RestoreFixture f;
    f.pane();
    f.seed(Anchor{.lineNumber = 60, .offset = 5});
    f.loop.advance(0.47);
    EXPECT_TRUE(f.scrolls().empty());
    f.loop.advance(0.02);
    ASSERT_FALSE(f.scrolls().empty());
    EXPECT_EQ(f.host->pane->offset(), 60 * lineHeight + 5);
  }
  {
    // Content that cannot lay out on demand: scroll to the estimate, then wait for the line.
    RestoreFixture f;
    f.pane().setShowsList(false);
    f.instance->sections.set({std::make_shared<RenderedSection>(
        RenderedSection::Init{.id = u"s", .sectionLineNumber = 0})});
    const double estimate = *f.scrolling.estimatedLineOffset(60);
    f.seed(Anchor{.lineNumber = 60, .offset = 5});
    f.loop.advance(0.5);
    EXPECT_EQ(f.scrolls(), std::vector<double>{estimate});
    f.instance->anchorFrames[60] = 1500;
    f.loop.advance(0.016);
    EXPECT_EQ(f.scrolls(), (std::vector<double>{estimate, 1505}));
  }
}

TEST(ScrollRestore, aRestoreWaitsTenRoundsForTheScrollView) {
  struct Case {
    const char* name;
    double installedAt;
    bool restored;
  };
  const Case cases[] = {
      {.name = "during the tenth round", .installedAt = 0.15, .restored = true},
      {.name = "after the tenth round", .installedAt = 0.17, .restored = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreFixture f;
    f.seed(Anchor{.lineNumber = -1, .offset = 350});
    f.loop.advance(c.installedAt);
    f.pane();
    f.loop.advance(0.5);
    EXPECT_EQ(f.scrolls().size(), c.restored ? 1u : 0u);
    // Given up or done, the restore is no longer pending.
    EXPECT_FALSE(f.instance->pendingScrollRestore.has_value());
    EXPECT_EQ(f.host->restoring, std::nullopt);
  }
}

TEST(ScrollRestore, aHiddenOrDeeplyConvergingViewNeitherRestoresNorFollows) {
  struct Case {
    const char* name;
    bool active = true;
    NoteRenderInstance::ConvergenceKind convergence = NoteRenderInstance::ConvergenceKind::none;
    bool pending = true;
  };
  using Convergence = NoteRenderInstance::ConvergenceKind;
  const Case cases[] = {
      {.name = "inactive", .active = false},
      {.name = "inactive, follow", .active = false, .pending = false},
      {.name = "deep below", .convergence = Convergence::deepBelow},
      {.name = "deep above, follow", .convergence = Convergence::deepAbove, .pending = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreFixture f;
    f.pane(3000).publishes = false;
    f.host->active = c.active;
    f.instance->convergenceKind = c.convergence;
    f.instance->lastExternalEditEvents = {{.triggerLine = 10, .primaryLine = 10}};
    if (c.pending) f.instance->seedScrollRestore(Top{});
    f.scrolling.applyPendingScrollRestore();
    f.loop.advance(0.5);
    EXPECT_TRUE(f.scrolls().empty());
    EXPECT_EQ(f.host->restoring, std::nullopt);
    EXPECT_EQ(f.instance->activeFollowGeneration, 0);
    EXPECT_EQ(f.instance->pendingScrollRestore.has_value(), c.pending);
  }
}

TEST(ScrollRestore, withNothingPendingTheEditedLineIsFollowedAfterOneYield) {
  RestoreFixture f;
  f.pane(3000).publishes = false;
  f.instance->lastExternalEditEvents = {{.triggerLine = 10, .primaryLine = 12}};
  f.scrolling.applyPendingScrollRestore();
  EXPECT_EQ(f.instance->activeFollowGeneration, 0);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.instance->activeFollowGeneration, 1);
  EXPECT_EQ(f.instance->activeFollowLine, 12);
  EXPECT_EQ(f.host->restoring, std::nullopt);

  // A rebuild caused by the display preference alone follows nothing.
  f.instance->lastRebuildCause = NoteRenderInstance::RebuildCause::preference;
  f.scrolling.applyPendingScrollRestore();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.instance->activeFollowGeneration, 1);
}

// The note's 200 lines in one section: loose lines, then a block of lines 100 .. 159 drawn as
// one chunk anchored at its first line, then loose lines again.
void showBlock(NoteRenderInstance& instance) {
  std::vector<ChunkValue> chunks;
  ChunkValue block{.kind = ChunkValue::Kind::codeBlock};
  for (int64_t line = 0; line < 200; ++line) {
    if (line < 100 || line >= 160) {
      chunks.push_back(ChunkValue::makeLoose(test::makeItem({.line = line})));
      continue;
    }
    block.items.push_back(test::makeItem({.line = line}));
    if (line == 159) chunks.push_back(std::move(block));
  }
  auto group = std::make_shared<CategoryGroup>(CategoryGroup::Init{.id = u"g"});
  group->setChunkNodes(std::move(chunks));
  instance.sections.set({std::make_shared<RenderedSection>(
      RenderedSection::Init{.id = u"s", .categoryGroups = {std::move(group)}})});
  instance.rebuildLineIndexes();
}

TEST(ScrollRestore, anEditWithTheCaretInsideABlockBringsTheCaretsLineIntoView) {
  struct Case {
    const char* name;
    double offset;  // where the view stands before the edit
    int64_t cursor;
  };
  // Lines are 24 points; the view is 600 high. Lines inside the block publish no anchor: the
  // list's layout places each of them.
  const Case cases[] = {
      {.name = "deep inside a block far below", .offset = 0, .cursor = 146},
      {.name = "the block's first line shown, the caret's line below the view",
       .offset = 2350,
       .cursor = 130},
      {.name = "deep inside a block far above", .offset = 4200, .cursor = 112},
      {.name = "the block's first line", .offset = 0, .cursor = 100},
      {.name = "a loose line below the block", .offset = 0, .cursor = 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreFixture f;
    test::FakePane& pane = f.pane(c.offset);
    pane.publishes = false;
    f.layoutLine = [&pane](int64_t line) -> std::optional<double> { return pane.top(line); };
    showBlock(*f.instance);
    f.instance->lastSyncCursorLine = c.cursor;
    f.scrolling.applyPendingScrollRestore();
    kf::FakeMainLoopClock::settle();
    f.clock->runUntilStopped();
    f.loop.advance(0.5);

    EXPECT_EQ(f.instance->activeFollowLine, c.cursor);
    const double y = pane.top(c.cursor);
    EXPECT_GE(y, pane.offset());
    EXPECT_LE(y + lineHeight, pane.offset() + pane.viewportHeight());
  }
}

TEST(ScrollRestore, aNewerSeedOfTheSameLineRunsWhileTheOldOneStopsAndLeavesItsMark) {
  RestoreFixture f;
  const Anchor absolute{.lineNumber = -1, .offset = 700};
  // The first restore waits for a scroll view.
  f.seed(absolute);
  f.loop.advance(0.02);
  // The same position is asked for again (a new intent); the user is scrolling.
  f.pane().publishes = false;
  f.beginLiveScroll();
  f.seed(absolute);
  const RestoreTarget newer{
      .kind = Kind::anchor, .line = -1, .offset = 700, .scrollIntentGeneration = 2};
  EXPECT_EQ(f.host->restoring, newer);

  // The first one noticed the newer intent and ended; the newer one still waits.
  f.loop.advance(0.3);
  EXPECT_TRUE(f.scrolls().empty());
  EXPECT_EQ(f.host->restoring, newer);
  EXPECT_TRUE(f.instance->pendingScrollRestore.has_value());
  // A rebuild meanwhile does not start it twice.
  f.scrolling.applyPendingScrollRestore();

  f.endLiveScroll();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.scrolls(), std::vector<double>{700});
  f.loop.advance(SubtreeScrolling::restoreSettleDelay);
  EXPECT_FALSE(f.instance->pendingScrollRestore.has_value());
  EXPECT_EQ(f.host->restoring, std::nullopt);
}

}  // namespace
}  // namespace kestrow::rendered
