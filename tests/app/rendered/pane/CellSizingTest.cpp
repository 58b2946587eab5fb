/*
 * Pins down how a list cell arrives at its height: which measured numbers are accepted, when an
 * earlier measurement is reused, and when measuring is put off while the list moves. The tests
 * hand a width, a proposed height, a layout and a measure callback to preferredHeight or
 * chromeCellPreferredHeight, then check both the returned height and what the call left behind in
 * the layout. Cell and layout meet in selfSizedHeights, pendingRemeasure and holidayDeferredFits,
 * which are keyed by item index. The callbacks return fixed or easily computed heights, so a
 * returned number shows whether it came from the measurement, the proposal or the layout.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/pane/CellSizing.h"
#include "app/rendered/pane/RenderedListLayout.h"

namespace kestrow::rendered {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(CellSizing, keepsOnlyUsableMeasurements) {
  struct Case {
    double measured;
    double proposed;
    double expected;
  };
  // A usable measurement wins over the proposal, and 0.3 is raised to 1. An infinite, NaN or too
  // large measurement falls back to the proposal, which has to pass limits of its own: with 600000
  // measured, a proposal of 80 stands but 0 becomes 1, and a proposal of 700000 also ends at 1.
  // 500000 is still accepted.
  const std::vector<Case> cases = {
      {.measured = 120, .proposed = 80, .expected = 120},
      {.measured = 0.3, .proposed = 80, .expected = 1},
      {.measured = inf, .proposed = 80, .expected = 80},
      {.measured = nan, .proposed = 80, .expected = 80},
      {.measured = 600000, .proposed = 80, .expected = 80},
      {.measured = 600000, .proposed = 0, .expected = 1},
      {.measured = nan, .proposed = 700000, .expected = 1},
      {.measured = 500000, .proposed = 80, .expected = 500000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.measured << " proposed " << c.proposed);
    EXPECT_EQ(acceptedCellHeight(c.measured, c.proposed), c.expected);
  }
}

TEST(CellSizing, aWidthWithinHalfAPointReusesTheLastMeasurement) {
  struct Case {
    double second;
    bool measuresAgain;
  };
  // The distance from the first width, 400, decides: 0.4 either way reuses the measurement,
  // exactly 0.5 measures again. 400.5 and 399.5 have exact binary values, so rounding cannot blur
  // that boundary.
  for (const auto& c :
       {Case{400.4, false}, Case{400.5, true}, Case{399.6, false}, Case{399.5, true}}) {
    SCOPED_TRACE(c.second);
    SectionCellSizing cell;
    const auto measure = [](double width) { return width / 4; };
    // This first call always measures, giving 400 / 4 = 100. With no layout passed, only what the
    // cell itself remembers can spare the second call a measurement.
    EXPECT_EQ(cell.preferredHeight(400, 80, nullptr, std::nullopt, true, measure), 100);
    cell.preferredHeight(c.second, 80, nullptr, std::nullopt, true, measure);
    EXPECT_EQ(cell.measureCount, c.measuresAgain ? 2 : 1);
  }
}

TEST(CellSizing, nothingIsMeasuredWithoutAWidthOrABody) {
  // One cell serves all three calls, so the final count of 0 covers a zero width, a NaN width and
  // a missing body together. The callback would return 50, which makes each 80 recognisable as the
  // proposal.
  SectionCellSizing cell;
  const auto measure = [](double) { return 50.0; };
  EXPECT_EQ(cell.preferredHeight(0, 80, nullptr, std::nullopt, true, measure), 80);
  EXPECT_EQ(cell.preferredHeight(nan, 80, nullptr, std::nullopt, true, measure), 80);
  EXPECT_EQ(cell.preferredHeight(300, 80, nullptr, std::nullopt, false, measure), 80);
  EXPECT_EQ(cell.measureCount, 0);
}

TEST(CellSizing, duringMotionTheItemWaitsUnlessTheLayoutHoldsItsHeight) {
  RenderedListLayout layout;
  layout.viewportWidthProvider = [] { return 600.0; };
  layout.rebuildLayout();
  bool scrolling = true;
  // The flag is captured by reference, so flipping it later changes what the layout reports
  // without installing a new provider.
  layout.liveScrollingProvider = [&] { return scrolling; };
  const auto measure = [](double) { return 50.0; };

  SectionCellSizing fresh;
  // The layout holds no height for item 3, so the proposal is returned and the item is noted in
  // holidayDeferredFits as still owing a measurement.
  EXPECT_EQ(fresh.preferredHeight(600, 80, &layout, 3, true, measure), 80);
  EXPECT_TRUE(layout.holidayDeferredFits.contains(3));
  EXPECT_EQ(fresh.measureCount, 0);

  // A height the layout already holds answers at once during motion: 210 comes back instead of the
  // proposed 80 or the measured 50, and nothing is deferred.
  layout.selfSizedHeights[4] = 210;
  SectionCellSizing known;
  EXPECT_EQ(known.preferredHeight(600, 80, &layout, 4, true, measure), 210);
  EXPECT_FALSE(layout.holidayDeferredFits.contains(4));

  layout.pendingRemeasure.insert(5);  // a pending item is measured again once motion stops
  layout.selfSizedHeights[5] = 210;
  scrolling = false;
  SectionCellSizing pending;
  // The stored 210 does not count for a pending item. With motion stopped the callback runs and
  // its 50 is the answer.
  EXPECT_EQ(pending.preferredHeight(600, 80, &layout, 5, true, measure), 50);

  // A chrome cell measures while scrolling; only a live resize defers it.
  scrolling = true;
  EXPECT_EQ(chromeCellPreferredHeight(600, 80, &layout, 6, measure), 50);
  // Scrolling is still true here, so the change from 50 to 80 for the same item comes from the
  // live resize alone.
  layout.forcedLiveResizingForTesting = true;
  EXPECT_EQ(chromeCellPreferredHeight(600, 80, &layout, 6, measure), 80);
  EXPECT_TRUE(layout.holidayDeferredFits.contains(6));
}

// Every item estimated at 80 until measured.
class EightyPointItems : public ListLayoutDataSource {
 public:
  // Six items make the indexes 0 and 3 used by the tests below valid ones.
  [[nodiscard]] int64_t unitCount() const override { return 6; }
  [[nodiscard]] double spacingBeforeItem(int64_t) const override { return 0; }
  [[nodiscard]] double estimatedHeightForItem(int64_t) const override { return 80; }
  [[nodiscard]] bool itemStartsWithSectionHeading(int64_t) const override { return false; }
  [[nodiscard]] std::optional<uint64_t> sectionOfItem(int64_t) const override {
    return std::nullopt;
  }
};

// A measure that matches the column asks for no invalidation; the layout keeps it as the
// item's measured height only when it was measured at the layout's width, outside motion.
TEST(CellSizing, aMeasureTheColumnAlreadyHoldsStandsAsTheItemsHeight) {
  struct Case {
    const char* what;
    double width;
    double measured;
    bool scrolling;
    // The height expected in selfSizedHeights afterwards; empty means that no entry may appear for
    // the item.
    std::optional<double> kept;
  };
  // The stored value is the column's, not the measured one: 80.6 is close enough to 80 to count as
  // a match, and 80 is what gets kept.
  const Case cases[] = {
      {"the column's height", 600, 80, false, 80},
      {"within a point of it", 600, 80.6, false, 80},
      {"another height (the invalidation stores it)", 600, 120, false, std::nullopt},
      {"another width", 500, 80, false, std::nullopt},
      {"during motion (deferred, not measured)", 600, 80, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EightyPointItems source;
    RenderedListLayout layout;
    layout.dataSource = &source;
    layout.viewportWidthProvider = [] { return 600.0; };
    layout.rebuildLayout();
    layout.liveScrollingProvider = [&] { return c.scrolling; };
    // Marked pending beforehand so that the test can see the mark cleared once the height is kept.
    layout.pendingRemeasure.insert(3);
    SectionCellSizing cell;
    const auto measure = [&](double) { return c.measured; };
    cell.preferredHeight(c.width, 80, &layout, 3, true, measure);
    const auto stored = layout.selfSizedHeights.find(3);
    // This has to be an ASSERT: it leaves the test on a mismatch, before the code below could
    // dereference an end iterator.
    ASSERT_EQ(stored != layout.selfSizedHeights.end(), c.kept.has_value());
    if (c.kept) {
      EXPECT_EQ(stored->second, *c.kept);
      EXPECT_FALSE(layout.isPendingRemeasure(3));
      // Asked again with the same measure kept (a later turn's layout pass).
      layout.selfSizedHeights.erase(3);
      // The entry was just erased, so finding it again shows that a reused measurement also
      // records the height. The count stays at 1 because the width has not changed.
      cell.preferredHeight(c.width, 80, &layout, 3, true, measure);
      EXPECT_TRUE(layout.selfSizedHeights.contains(3));
      EXPECT_EQ(cell.measureCount, 1);
    }
  }
}

TEST(CellSizing, aChromeMeasureTheColumnAlreadyHoldsStandsAsTheItemsHeight) {
  // A chrome row (the title, the metadata) is measured at every ask and waits only for a live
  // resize: while scrolling its measure counts.
  struct Case {
    const char* what;
    double width;
    double measured;
    bool resizing;
    std::optional<double> kept;
  };
  const Case cases[] = {
      {"the column's height", 600, 80, false, 80},
      {"within a point of it", 600, 79.4, false, 80},
      {"another height (the invalidation stores it)", 600, 120, false, std::nullopt},
      {"another width", 500, 80, false, std::nullopt},
      {"during a live resize (deferred, not measured)", 600, 80, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EightyPointItems source;
    RenderedListLayout layout;
    layout.dataSource = &source;
    layout.viewportWidthProvider = [] { return 600.0; };
    layout.rebuildLayout();
    layout.liveScrollingProvider = [] { return true; };
    layout.forcedLiveResizingForTesting = c.resizing;
    layout.pendingRemeasure.insert(0);
    const auto measure = [&](double) { return c.measured; };
    // The returned height and the stored one can differ: a measure of 79.4 is returned as it is,
    // while the layout keeps 80. During a resize the proposal of 80 comes back whatever the
    // callback would say.
    EXPECT_EQ(chromeCellPreferredHeight(c.width, 80, &layout, 0, measure),
              c.resizing ? 80 : c.measured);
    const auto stored = layout.selfSizedHeights.find(0);
    ASSERT_EQ(stored != layout.selfSizedHeights.end(), c.kept.has_value());
    if (c.kept) {
      EXPECT_EQ(stored->second, *c.kept);
      EXPECT_FALSE(layout.isPendingRemeasure(0));
    }
  }
}

TEST(CellSizing, aNewBodySizeAsksAgainButNotFromInsideAMeasurement) {
  RenderedListLayout layout;
  std::vector<ListInvalidation> asked;
  // Requests are only collected here, not acted on, so the test can count them and read which
  // items they name.
  layout.invalidate = [&](const ListInvalidation& inv) { asked.push_back(inv); };
  layout.selfSizedHeights[2] = 90;
  SectionCellSizing cell;

  // The body changes size while it is being measured: the measurement stands.
  const auto measure = [&](double) {
    // Calls back into the cell while its preferredHeight is still running, as a body that changes
    // size during its own measurement would.
    cell.handleIntrinsicSizeInvalidation(&layout, 2);
    return 70.0;
  };
  EXPECT_EQ(cell.preferredHeight(300, 80, nullptr, 2, true, measure), 70);
  EXPECT_EQ(cell.lastMeasuredHeight, 70);
  EXPECT_TRUE(asked.empty());

  cell.isApplyingBoundBody = true;  // mounting: forgets, asks nothing
  cell.handleIntrinsicSizeInvalidation(&layout, 2);
  EXPECT_TRUE(asked.empty());
  cell.isApplyingBoundBody = false;

  // Set by hand so that the 0 checked below can only come from the next call. Outside measuring
  // and mounting, that call drops the cell's height and the layout's stored 90, then asks once,
  // for item 2 alone.
  cell.lastMeasuredHeight = 70;
  cell.handleIntrinsicSizeInvalidation(&layout, 2);
  EXPECT_EQ(cell.lastMeasuredHeight, 0);
  EXPECT_FALSE(layout.selfSizedHeights.contains(2));
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].items, (std::vector<int64_t>{2}));
}

}  // namespace
}  // namespace kestrow::rendered
