#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../RenderedTestItems.h"
#include "app/rendered/scroll/SubtreeScrolling.h"
#include "tests/app/rendered/scroll/ScrollFixture.h"

namespace kestrow::rendered {
namespace {

using test::ScrollFixture;

// What a wait for an anchor ended with, and when.
struct WaitOutcome {
  bool done = false;
  std::optional<double> y;
  double at = -1;
};

void startWait(ScrollFixture& f, int64_t line, WaitOutcome& outcome) {
  f.spawn([&f, line, &outcome, scrolling = f.scrolling]() -> kf::Task<void> {
    outcome.y = co_await scrolling.waitForAnchorFrame(line);
    outcome.done = true;
    outcome.at = f.loop.elapsed();
  });
}

TEST(LineAnchors, theWaitSeesAnAnchorAtTheFirstLookAfterItCameOrGivesUpAfterThirtyLooks) {
  {
    ScrollFixture f;
    WaitOutcome outcome;
    startWait(f, 7, outcome);
    f.loop.advance(0.1);
    ASSERT_FALSE(outcome.done);
    f.instance->anchorFrames[7] = 640;
    f.loop.advance(0.011);
    EXPECT_FALSE(outcome.done);
    f.loop.advance(0.001);
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.y, 640);
    EXPECT_NEAR(outcome.at, 0.112, 1e-9);
  }
  {
    ScrollFixture f;
    WaitOutcome outcome;
    f.instance->anchorFrames[8] = 100;  // another line's anchor does not count
    startWait(f, 7, outcome);
    f.loop.advance(0.479);
    EXPECT_FALSE(outcome.done);
    f.loop.advance(0.001);
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.y, std::nullopt);
  }
  {
    // A present anchor is answered without any wait.
    ScrollFixture f;
    WaitOutcome outcome;
    f.instance->anchorFrames[7] = 3;
    startWait(f, 7, outcome);
    kf::FakeMainLoopClock::settle();
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.y, 3);
  }
}

TEST(LineAnchors, aCancelledWaitLooksThirtyTimesWithoutWaiting) {
  ScrollFixture f;
  bool done = false;
  std::optional<double> y = 1;
  auto handle = kf::spawnMain([&, scrolling = f.scrolling]() -> kf::Task<void> {
    y = co_await scrolling.waitForAnchorFrame(4);
    done = true;
  });
  kf::FakeMainLoopClock::settle();
  handle.cancel();
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(done);
  EXPECT_EQ(y, std::nullopt);
  EXPECT_EQ(f.loop.elapsed(), 0);
}

// Line heights drawn at random between `low` and `high` points until the note is `viewports`
// viewports of `viewport` points tall.
std::vector<double> randomNote(std::mt19937& random, double viewports, double viewport,
                               int low = 12, int high = 300) {
  std::uniform_int_distribution<int> height(low, high);
  std::vector<double> heights;
  double total = 0;
  while (total < viewports * viewport) {
    heights.push_back(height(random));
    total += heights.back();
  }
  return heights;
}

TEST(LineAnchors, theBisectionFindsEveryLineExactlyWithinFourteenProbes) {
  std::mt19937 random(20261217);
  struct Case {
    const char* name;
    double viewports = 1;
    int64_t unitLines = 1;
    int64_t ringUnits = 0;
    bool underreported = false;
  };
  const Case cases[] = {
      {.name = "shorter than the viewport", .viewports = 0.5},
      {.name = "three viewports", .viewports = 3},
      {.name = "forty viewports of cells of several lines", .viewports = 40, .unitLines = 6},
      {.name = "a content that grows as it is laid out", .viewports = 60, .underreported = true},
      {.name = "a thousand viewports of one-line cells", .viewports = 1000},
      {.name = "a thousand viewports of cells with a ring",
       .viewports = 1000,
       .unitLines = 4,
       .ringUnits = 1},
      {.name = "a thousand viewports that grow", .viewports = 1000, .underreported = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollFixture f;
    test::FakePane& pane = f.installPane(randomNote(random, c.viewports, 700), 700);
    pane.unitLines = c.unitLines;
    pane.ringUnits = c.ringUnits;
    int worst = 0;
    for (int64_t line = 0; line < static_cast<int64_t>(pane.lineCount()); ++line) {
      f.instance->anchorFrames.clear();
      if (c.underreported) pane.underreportHeight(2 * 700);
      pane.setOffset(0);
      pane.layouts = 0;
      pane.scrolls.clear();
      const auto y = f.scrolling.seekAnchorByBisection(line, pane);
      ASSERT_EQ(y, pane.top(line))
          << "line " << line << " probes " << testing::PrintToString(pane.scrolls) << " doc "
          << pane.documentHeight();
      // One layout before the first probe, then one per probe.
      worst = std::max(worst, pane.layouts - 1);
    }
    EXPECT_LE(worst, SubtreeScrolling::bisectionProbes);
  }
}

TEST(LineAnchors, theBisectionProbesOnceWhenTheContentFitsAndMovesDownWithoutAnchors) {
  {
    // No taller than the viewport: one probe, at 0; the line is not drawn, so the estimate.
    ScrollFixture f;
    test::FakePane& pane = f.installPane({100, 100, 100}, 700, 0);
    pane.publishes = false;
    f.instance->sections.set({std::make_shared<RenderedSection>(
        RenderedSection::Init{.id = u"s", .sectionLineNumber = 0})});
    f.host->titleInset = 50;
    const auto y = f.scrolling.seekAnchorByBisection(2, pane);
    EXPECT_EQ(pane.scrolls, std::vector<double>{0});
    // Start 50 (the inset, no first section top known), one line of 24 over a span of 100.
    ASSERT_TRUE(y.has_value());
    EXPECT_DOUBLE_EQ(*y, 50 + 24 * 2 / 100.0);
  }
  {
    // Nothing is ever published: every probe moves down until the range closes.
    ScrollFixture f;
    test::FakePane& pane = f.installPane(std::vector<double>(100, 100), 1000, 0);
    pane.publishes = false;
    EXPECT_EQ(f.scrolling.seekAnchorByBisection(50, pane), std::nullopt);
    ASSERT_GE(pane.scrolls.size(), 2u);
    EXPECT_LE(pane.scrolls.size(), 14u);
    EXPECT_TRUE(std::is_sorted(pane.scrolls.begin(), pane.scrolls.end()));
    EXPECT_EQ(pane.scrolls.front(), 4500);
  }
  {
    // A line that already has an anchor is still probed once before it is looked up.
    ScrollFixture f;
    test::FakePane& pane = f.installPane(std::vector<double>(100, 100), 1000, 0);
    f.instance->anchorFrames[50] = 5000;
    EXPECT_EQ(f.scrolling.seekAnchorByBisection(50, pane), 5000);
    EXPECT_EQ(pane.scrolls, std::vector<double>{4500});
  }
}

TEST(LineAnchors, theEstimateReadsTheViewAndTheFirstSectionTop) {
  ScrollFixture f;
  f.installPane(std::vector<double>(10, 100), 500);
  f.instance->sections.set(
      {std::make_shared<RenderedSection>(RenderedSection::Init{.id = u"a", .sectionLineNumber = 0}),
       std::make_shared<RenderedSection>(
           RenderedSection::Init{.id = u"b", .heading = u"B", .sectionLineNumber = 10})});
  f.host->fontSize = 10;
  f.host->titleInset = 30;
  // "a": 30 .. 46, gap 28; "b" starts at 74.
  EXPECT_EQ(f.scrolling.estimatedLineOffset(10), 74);
  EXPECT_EQ(f.scrolling.estimatedLineOffset(5), 30 + 16 * 5 / 10.0);
  // The line's heading, where a section draws it, names its section: a hint of another section
  // gives its top.
  f.instance->sections.get()[1]->setCategoryGroups(
      {std::make_shared<CategoryGroup>(CategoryGroup::Init{
          .id = u"g", .chunkNodes = {ChunkValue::makeLoose(test::makeItem({.line = 5}))}})});
  f.instance->rebuildLineIndexes();
  EXPECT_EQ(f.scrolling.estimatedLineOffset(5), 74);
  f.instance->sections.set({});
  EXPECT_EQ(f.scrolling.estimatedLineOffset(5), std::nullopt);
}

}  // namespace
}  // namespace kestrow::rendered
