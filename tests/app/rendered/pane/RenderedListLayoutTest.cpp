/*
 * Drives the list layout without a list view: a fake source gives heights, gaps and sections, and
 * small callbacks stand in for width, scroll position, resize and glide. A test sets these, calls
 * prepareLayout() and reads the tops, heights, cards or rect queries. Measured heights, pending
 * items, the glide band and a frozen width live in the layout between passes, so the order of
 * steps within a test matters. A height or data source put in by hand shows up in the lists after
 * the next rebuild, which is why tests raise needsRebuild themselves.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/pane/RenderedListLayout.h"

namespace kestrow::rendered {
namespace {

// Units with fixed estimates and gaps; `sections` names the section each item shows.
class FakeSource : public ListLayoutDataSource {
 public:
  std::vector<double> estimates;
  double gap = 10;
  std::vector<std::optional<uint64_t>> sections;
  std::vector<bool> headings;
  mutable int64_t estimateCalls = 0;

  int64_t unitCount() const override { return static_cast<int64_t>(estimates.size()); }
  // The same gap is answered for item 0 as well; the layout does not use it there, so the first
  // top is 0.
  double spacingBeforeItem(int64_t) const override { return gap; }
  double estimatedHeightForItem(int64_t i) const override {
    ++estimateCalls;
    return estimates[static_cast<size_t>(i)];
  }
  bool itemStartsWithSectionHeading(int64_t i) const override {
    // Items past the end of the list have no heading, so tests that do not care about headings can
    // leave it empty. sectionOfItem() treats its list the same way.
    return static_cast<size_t>(i) < headings.size() && headings[static_cast<size_t>(i)];
  }
  std::optional<uint64_t> sectionOfItem(int64_t i) const override {
    return static_cast<size_t>(i) < sections.size() ? sections[static_cast<size_t>(i)]
                                                    : std::nullopt;
  }
};

// The layout keeps a plain pointer to `source`, and the width callback captures `this`, so the
// fixture must not be copied or moved. `source` is declared before the layout and so outlives it.
struct LayoutFixture {
  FakeSource source;
  double width = 700;
  RenderedListLayout layout;

  explicit LayoutFixture(std::vector<double> estimates) {
    source.estimates = std::move(estimates);
    layout.dataSource = &source;
    layout.viewportWidthProvider = [this] { return width; };
  }
};

// With gaps of 10 the tops are 0, 100 + 10 = 110 and 110 + 50 + 10 = 170, and the content ends at
// 170 + 30 = 200. No gap is added before the first item or after the last.
TEST(RenderedListLayout, stacksItemsWithGapsAndAnswersFramesAndContentSize) {
  LayoutFixture f({100, 50, 30});
  int firstPrepares = 0;
  f.layout.didFirstPrepare = [&] { ++firstPrepares; };
  f.layout.prepareLayout();
  f.layout.prepareLayout();
  // The second pass must not report a first prepare again.
  EXPECT_EQ(firstPrepares, 1);
  EXPECT_EQ(f.layout.cumulativeY(), (std::vector<double>{0, 110, 170}));
  EXPECT_EQ(f.layout.itemHeights(), (std::vector<double>{100, 50, 30}));
  EXPECT_EQ(f.layout.collectionViewContentSize(), (LayoutRect{.width = 700, .height = 200}));
  EXPECT_EQ(f.layout.layoutAttributesForItem(0, 1)->frame,
            (LayoutRect{.x = 0, .y = 110, .width = 700, .height = 50}));
  // Another section, an index equal to the count and a negative index each give no attributes.
  EXPECT_FALSE(f.layout.layoutAttributesForItem(1, 0));
  EXPECT_FALSE(f.layout.layoutAttributesForItem(0, 3));
  EXPECT_FALSE(f.layout.layoutAttributesForItem(0, -1));

  // Measured heights win over estimates.
  f.layout.selfSizedHeights[0] = 40;
  // The height was written straight into the map, so the flag has to ask for the rebuild. Item 0
  // shrinks from 100 to 40, and all that follows moves up by 60: 110 becomes 50, 170 becomes 110,
  // and the total 200 becomes 140.
  f.layout.needsRebuild = true;
  f.layout.prepareLayout();
  EXPECT_EQ(f.layout.cumulativeY(), (std::vector<double>{0, 50, 110}));
  EXPECT_EQ(f.layout.totalContentHeight(), 140);
}

TEST(RenderedListLayout, anEmptyNoteOrAMissingSourceStillLaysOut) {
  LayoutFixture f({});
  f.layout.prepareLayout();
  // The content keeps the viewport's width even with no items.
  EXPECT_EQ(f.layout.collectionViewContentSize(), (LayoutRect{.width = 700, .height = 0}));
  EXPECT_EQ(f.layout.layoutAttributesForElementsInRect({.y = 0, .width = 700, .height = 500}),
            ListElementsInRect{});
  f.layout.dataSource = nullptr;
  // Losing the source is no reason for a rebuild that this test relies on, so it asks for one; the
  // lists then come out empty.
  f.layout.needsRebuild = true;
  f.layout.prepareLayout();
  EXPECT_TRUE(f.layout.cumulativeY().empty());
}

TEST(RenderedListLayout, rebuildsOnlyWhenCountWidthOrAFlagAsks) {
  LayoutFixture f({100, 50, 30});
  f.layout.prepareLayout();
  ASSERT_EQ(f.layout.rebuildCount(), 1);

  struct Step {
    const char* name;
    double width;
    bool addItem;
    bool flag;
    bool rebuilds;
  };
  const Step steps[] = {
      {.name = "a scroll step", .width = 700, .addItem = false, .flag = false, .rebuilds = false},
      {.name = "0.4 wider", .width = 700.4, .addItem = false, .flag = false, .rebuilds = false},
      {.name = "0.5 wider", .width = 700.5, .addItem = false, .flag = false, .rebuilds = true},
      {.name = "count", .width = 700.5, .addItem = true, .flag = false, .rebuilds = true},
      {.name = "flag", .width = 700.5, .addItem = false, .flag = true, .rebuilds = true},
      {.name = "again", .width = 700.5, .addItem = false, .flag = false, .rebuilds = false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = f.layout.rebuildCount();
    f.width = step.width;
    if (step.addItem) f.source.estimates.push_back(20);
    if (step.flag) f.layout.needsRebuild = true;
    f.layout.prepareLayout();
    EXPECT_EQ(f.layout.rebuildCount() - before, step.rebuilds ? 1 : 0);
    EXPECT_EQ(f.layout.cumulativeY().size(), f.source.estimates.size());
  }
  EXPECT_EQ(f.layout.layoutWidth(), 700.5);
}

// The first index is the first item whose bottom lies below y, the last index is the last item
// whose top lies above y, and both are held within the list. An edge that equals y does not count:
// at 100 item 0 is already passed, and at 170 item 2 has not begun. In the gap at 105 the pair is
// 1 and 0, so the first is greater than the last and nothing is met.
TEST(RenderedListLayout, bisectionFindsTheItemsOfAVerticalRange) {
  LayoutFixture f({100, 50, 30});  // tops 0, 110, 170; bottoms 100, 160, 200
  f.layout.prepareLayout();
  struct Case {
    double y;
    int64_t first;
    int64_t last;
  };
  const Case cases[] = {
      {.y = -50, .first = 0, .last = 0},  {.y = 0, .first = 0, .last = 0},
      {.y = 99, .first = 0, .last = 0},   {.y = 100, .first = 1, .last = 0},
      {.y = 105, .first = 1, .last = 0},  {.y = 111, .first = 1, .last = 1},
      {.y = 170, .first = 2, .last = 1},  {.y = 171, .first = 2, .last = 2},
      {.y = 5000, .first = 2, .last = 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(f.layout.firstItemIndex(c.y), c.first);
    EXPECT_EQ(f.layout.lastItemIndex(c.y), c.last);
  }
}

std::vector<int64_t> itemsOf(const ListElementsInRect& elements) {
  std::vector<int64_t> items;
  for (const auto& a : elements.items) items.push_back(a.item);
  return items;
}

TEST(RenderedListLayout, rectQueriesAddTheRetainedRingOrFollowTheGlideBand) {
  LayoutFixture f(std::vector<double>(10, 90));  // tops every 100
  f.layout.prepareLayout();
  // Covers 250 to 450: item 2 ends at 290 and item 4 starts at 400.
  const LayoutRect rect{.y = 250, .width = 700, .height = 200};  // items 2..4
  EXPECT_EQ(itemsOf(f.layout.layoutAttributesForElementsInRect(rect)),
            (std::vector<int64_t>{2, 3, 4}));
  // Three more on each side of 2 to 4 would be -1 to 7; the lower end is held at 0.
  f.layout.retainedRingCount = 3;
  EXPECT_EQ(itemsOf(f.layout.layoutAttributesForElementsInRect(rect)),
            (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // A negative ring counts as none and does not shrink the result.
  f.layout.retainedRingCount = -2;
  EXPECT_EQ(itemsOf(f.layout.layoutAttributesForElementsInRect(rect)),
            (std::vector<int64_t>{2, 3, 4}));

  // A downward glide answers its band, here wider than the ring.
  f.layout.glideAnimatingProvider = [] { return true; };
  // For items 2 to 4 a downward band runs from 0 to 15, the end of their block plus eight more,
  // and is cut to the ten items there are.
  f.layout.glideDirectionProvider = [] { return 1; };
  EXPECT_EQ(itemsOf(f.layout.layoutAttributesForElementsInRect(rect)),
            (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // A band left past the end after removals gives no items.
  f.layout.glideBandLo = 20;
  f.layout.glideBandHi = 30;
  EXPECT_TRUE(f.layout.layoutAttributesForElementsInRect(rect).items.empty());
}

// Removals name items by their index before the update, insertions by their index after it, and
// the order in the list does not matter. For "delete 1, insert 0" the height 11 goes, 12 and 13
// close up to 1 and 2, and then the new item at 0 pushes 10, 12 and 13 to 1, 2 and 3. An insertion
// without an index is passed over, and a move drops all heights, since no re-keying is tried for
// it.
TEST(RenderedListLayout, batchUpdatesReKeyTheMeasuredHeights) {
  using A = ListUpdateItem::Action;
  struct Case {
    const char* name;
    std::vector<ListUpdateItem> updates;
    std::map<int64_t, double> heights;
  };
  const std::map<int64_t, double> stored{{0, 10}, {1, 11}, {2, 12}, {3, 13}};
  const Case cases[] = {
      {.name = "delete 1, insert 0",
       .updates = {{.action = A::remove, .item = 1}, {.action = A::insert, .item = 0}},
       .heights = {{1, 10}, {2, 12}, {3, 13}}},
      {.name = "insert 0 and 2",
       .updates = {{.action = A::insert, .item = 2}, {.action = A::insert, .item = 0}},
       .heights = {{1, 10}, {3, 11}, {4, 12}, {5, 13}}},
      {.name = "delete 0 and 3",
       .updates = {{.action = A::remove, .item = 3}, {.action = A::remove, .item = 0}},
       .heights = {{0, 11}, {1, 12}}},
      {.name = "append at the end",
       .updates = {{.action = A::insert, .item = 4}},
       .heights = stored},
      {.name = "reloads and items without a path",
       .updates = {{.action = A::reload, .item = 1}, {.action = A::insert}},
       .heights = stored},
      {.name = "a move empties everything",
       .updates = {{.action = A::insert, .item = 0}, {.action = A::move, .item = 2}},
       .heights = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderedListLayout layout;
    layout.selfSizedHeights = stored;
    // Each stored height is also marked for measuring again; the marks must travel with the
    // heights, or a mark would end up on another item.
    for (const auto& [k, h] : stored) layout.pendingRemeasure.insert(k);
    layout.holidayDeferredFits = {1};
    layout.prepareForCollectionViewUpdates(c.updates);
    EXPECT_EQ(layout.selfSizedHeights, c.heights);
    std::set<int64_t> keys;
    for (const auto& [k, h] : c.heights) keys.insert(k);
    EXPECT_EQ(layout.pendingRemeasure, keys);
    // The deferred fits keep their old index in each case, even after a move.
    EXPECT_EQ(layout.holidayDeferredFits, std::set<int64_t>{1});
  }
}

TEST(RenderedListLayout, aPassBeforeTheUpdateStillTakesTheReKeyedHeights) {
  using A = ListUpdateItem::Action;
  LayoutFixture f({100, 100, 100});
  f.layout.selfSizedHeights = {{0, 10}, {1, 11}, {2, 12}};
  f.layout.prepareLayout();
  // The source already has an item inserted at 0 when a pass runs, before the update itself.
  f.source.estimates.push_back(100);
  // The count went from 3 to 4, so this pass rebuilds with heights still filed under the old
  // indexes: the new item 0 wrongly gets 10 for now.
  f.layout.prepareLayout();
  // Moves the heights to 1, 2 and 3. Count and width do not change after this and the test raises
  // no flag, so the update itself has to make the next pass rebuild; the new item then falls back
  // to its estimate of 100.
  f.layout.prepareForCollectionViewUpdates({{.action = A::insert, .item = 0}});
  f.layout.prepareLayout();
  EXPECT_EQ(f.layout.itemHeights(), (std::vector<double>{100, 10, 11, 12}));
}

// Heights are measured at 800, the view narrows to 600 during a resize, and the lists must stay as
// they were until the resize ends. Then the measured height is given up, because it belongs to the
// old width, and item 0 returns from 60 to its estimate of 100.
TEST(RenderedListLayout, aLiveResizeKeepsItsWidthAndDropsStaleHeightsAtTheEnd) {
  LayoutFixture f({100, 50});
  bool resizing = false;
  f.layout.liveResizingProvider = [&] { return resizing; };
  f.width = 800;
  f.layout.prepareLayout();
  f.layout.selfSizedHeights = {{0, 60}};
  // Needed for the list to take up the 60; the width is still 800 and the count is unchanged.
  f.layout.needsRebuild = true;
  f.layout.prepareLayout();
  ASSERT_EQ(f.layout.itemHeights()[0], 60);

  resizing = true;
  f.width = 600;
  f.layout.prepareLayout();
  EXPECT_EQ(f.layout.layoutWidth(), 800);
  // The freeze starts in the pass itself, from the width last built, without a call to
  // beginLiveResizeFreeze().
  EXPECT_EQ(f.layout.frozenLiveResizeWidth(), 800);
  EXPECT_EQ(f.layout.itemHeights()[0], 60);

  resizing = false;
  f.layout.prepareLayout();
  EXPECT_FALSE(f.layout.frozenLiveResizeWidth());
  EXPECT_FALSE(f.layout.heightsMeasuredAtStaleWidth);
  EXPECT_TRUE(f.layout.selfSizedHeights.empty());
  EXPECT_EQ(f.layout.layoutWidth(), 600);
  EXPECT_EQ(f.layout.itemHeights()[0], 100);
  EXPECT_EQ(f.layout.devHeldStoreCondemnations, 1);
}

// An inactive instance keeps its lists and its measured height, but marks the height as stale and
// leaves needsRebuild set. That standing flag and mark are what the first pass after activation
// acts on: it builds at 500 and drops the height of 60.
TEST(RenderedListLayout, anInactiveInstanceWaitsWithAWidthChange) {
  LayoutFixture f({100});
  f.layout.prepareLayout();
  f.layout.selfSizedHeights = {{0, 60}};
  // Overrides the layout's own idea of whether its instance is active; no instance is set up in
  // these tests.
  f.layout.forcedInstanceActiveForTesting = false;
  f.width = 500;
  f.layout.prepareLayout();
  EXPECT_EQ(f.layout.layoutWidth(), 700);
  EXPECT_TRUE(f.layout.heightsMeasuredAtStaleWidth);
  EXPECT_TRUE(f.layout.needsRebuild);
  EXPECT_EQ(f.layout.selfSizedHeights.size(), 1u);

  f.layout.forcedInstanceActiveForTesting = true;
  f.layout.prepareLayout();
  EXPECT_EQ(f.layout.layoutWidth(), 500);
  EXPECT_TRUE(f.layout.selfSizedHeights.empty());
  EXPECT_FALSE(f.layout.heightsMeasuredAtStaleWidth);
}

// The gutter of 24 shows up as the left edge of cards, the leading 12 as the left edge of a spine.
RenderedSectionSheetConfiguration sheet(RenderedSectionDecorationKind kind, double gutter = 24) {
  return {.kind = kind, .metrics = {.sideGutter = gutter}, .spineMetrics = {.leadingX = 12}};
}

// A change is reported through the return value, a rebuild through the flag, and the two are
// checked apart. Going from cards to bordered, or to a wider gutter, is a change that leaves the
// lists valid. Going from cards to a spine, or between a sheet and none, asks for new lists.
TEST(RenderedListLayout, sheetConfigurationChangesRebuildOnlyWhenCardsComeOrGo) {
  using K = RenderedSectionDecorationKind;
  struct Case {
    const char* name;
    std::optional<RenderedSectionSheetConfiguration> from;
    std::optional<RenderedSectionSheetConfiguration> to;
    bool changed;
    bool rebuild;
  };
  const Case cases[] = {
      {.name = "equal",
       .from = sheet(K::cards),
       .to = sheet(K::cards),
       .changed = false,
       .rebuild = false},
      {.name = "none to none", .from = {}, .to = {}, .changed = false, .rebuild = false},
      {.name = "cards to bordered",
       .from = sheet(K::cards),
       .to = sheet(K::bordered),
       .changed = true,
       .rebuild = false},
      {.name = "gutter",
       .from = sheet(K::cards),
       .to = sheet(K::cards, 30),
       .changed = true,
       .rebuild = false},
      {.name = "cards to spine",
       .from = sheet(K::cards),
       .to = sheet(K::spine),
       .changed = true,
       .rebuild = true},
      {.name = "cards to none",
       .from = sheet(K::cards),
       .to = {},
       .changed = true,
       .rebuild = true},
      {.name = "none to spine",
       .from = {},
       .to = sheet(K::spine),
       .changed = true,
       .rebuild = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderedListLayout layout;
    layout.setSectionSheetConfiguration(c.from);
    // Setting the first configuration may raise the flag itself; it is lowered so that the second
    // one alone is judged.
    layout.needsRebuild = false;
    EXPECT_EQ(layout.setSectionSheetConfiguration(c.to), c.changed);
    EXPECT_EQ(layout.needsRebuild, c.rebuild);
  }
}

TEST(RenderedListLayout, cardsCoverEachRunOfOneSection) {
  // chrome, A heading, A slice, stub, A slice, B whole, trailing chrome
  LayoutFixture f({40, 30, 200, 20, 100, 80, 10});
  // Heights and gaps give the tops 0, 50, 90, 300, 330, 440 and 530. The stub has no section, so
  // it splits section 1 into two runs; section 2 follows directly and still gets a card of its
  // own.
  f.source.sections = {std::nullopt, 1, 1, std::nullopt, 1, 2, std::nullopt};
  f.layout.prepareLayout();
  // Sections alone make no cards; a sheet configuration has to be set.
  EXPECT_TRUE(f.layout.sectionCardRanges().empty());

  f.layout.setSectionSheetConfiguration(sheet(RenderedSectionDecorationKind::cards));
  f.layout.prepareLayout();
  using R = RenderedListLayout::SectionCardRange;
  EXPECT_EQ(f.layout.sectionCardRanges(), (std::vector<R>{{.firstItem = 1, .lastItem = 2},
                                                          {.firstItem = 4, .lastItem = 4},
                                                          {.firstItem = 5, .lastItem = 5}}));
  // Three cards exist, so 3 is the first index without a frame. The next two checks ask with an
  // unknown kind and with another list section.
  EXPECT_FALSE(f.layout.cardFrame(3));
  EXPECT_FALSE(f.layout.cardDecorationAttributes("other", 0, 0));
  EXPECT_FALSE(f.layout.cardDecorationAttributes(sectionCardDecorationKind, 1, 0));
  // Below the items, so that a card lies behind what it holds.
  EXPECT_EQ(f.layout.cardDecorationAttributes(sectionCardDecorationKind, 0, 0)->zIndex, -1);

  // A rect over the stub (y 300..330) reaches the card ending at 304 and the one from 324.
  const auto elements = f.layout.layoutAttributesForElementsInRect(
      {.y = f.layout.cumulativeY()[3], .width = 700, .height = 30});
  // Section 1's first run ends at 290 and its card 14 lower; the second run starts at 330 and its
  // card 6 higher. Both margins reach into the queried stretch, though neither run does.
  ASSERT_EQ(elements.cards.size(), 2u);
  EXPECT_EQ(elements.cards[0].card, 0);
  EXPECT_EQ(elements.cards[1].card, 1);

  f.layout.setSectionSheetConfiguration(std::nullopt);
  // Taking the sheet away empties the ranges at once, before another pass.
  EXPECT_TRUE(f.layout.sectionCardRanges().empty());
  EXPECT_TRUE(
      f.layout.layoutAttributesForElementsInRect({.width = 700, .height = 5000}).cards.empty());
}

// Cards reach 6 above the section and 14 below it: 94 - 6 = 88 and 400 + 14 = 414, so 326 high,
// and 700 - 2 * 24 = 652 wide. A gutter of 500 is held at half the width, which leaves x at 350
// and no width instead of a negative one. A spine ends 8 below the section, at 408; it starts 4
// below the section's top after a heading (98), and 8 above it without one (86).
TEST(RenderedListLayout, cardFramesInsetCardsAndPlaceTheSpine) {
  using K = RenderedSectionDecorationKind;
  struct Case {
    const char* name;
    RenderedSectionSheetConfiguration config;
    double width;
    bool heading;
    LayoutRect frame;
  };
  // Items: a 94-point chrome item with no gap, then the section over y 94..400, then 100 more.
  const Case cases[] = {
      {.name = "cards",
       .config = sheet(K::cards),
       .width = 700,
       .heading = false,
       .frame = {.x = 24, .y = 88, .width = 652, .height = 326}},
      {.name = "gutter past half the width",
       .config = sheet(K::bordered, 500),
       .width = 700,
       .heading = false,
       .frame = {.x = 350, .y = 88, .width = 0, .height = 326}},
      {.name = "spine after a heading",
       .config = sheet(K::spine),
       .width = 700,
       .heading = true,
       .frame = {.x = 12, .y = 98, .width = 3, .height = 310}},
      {.name = "spine without heading",
       .config = sheet(K::spine),
       .width = 700,
       .heading = false,
       .frame = {.x = 12, .y = 86, .width = 3, .height = 322}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFixture f({94, 306, 100});
    // Without gaps the section covers exactly 94 to 400.
    f.source.gap = 0;
    f.width = c.width;
    f.source.sections = {std::nullopt, 7, std::nullopt};
    f.source.headings = {false, c.heading, false};
    f.layout.setSectionSheetConfiguration(c.config);
    f.layout.prepareLayout();
    EXPECT_EQ(f.layout.cardFrame(0), c.frame);
  }

  // The bottom margin stops at the content's end.
  LayoutFixture f({94, 306, 5});
  f.source.gap = 0;
  f.source.sections = {std::nullopt, 7, std::nullopt};
  f.layout.legacyScrollerWidthProvider = [] { return 0.0; };
  f.layout.setSectionSheetConfiguration(sheet(K::cards));
  f.layout.prepareLayout();
  // The content ends at 94 + 306 + 5 = 405, before the card's usual end at 414, so the card is 405
  // - 88 = 317 high.
  EXPECT_EQ(f.layout.cardFrame(0)->height, 317);
}

// A measured height is patched into the lists without a rebuild, and the context says how far the
// scroll offset must move with it. When item 1 grows from 100 to 140, items from 2 on move down by
// 40, and so must the offset if the pin is on. Item 3 crosses the viewport's top at 350 (it covers
// 330 to 430) and counts as visible, so its growth moves nothing above the reader.
TEST(RenderedListLayout, aMeasuredHeightPatchesTheListsAndPinsTheReadingPosition) {
  struct Case {
    const char* name;
    bool pin;
    int64_t item;
    double height;
    double adjustment;
  };
  // Items 100 high with gaps of 10: tops 0, 110, 220, ...; the viewport starts at 350 (item 3).
  const Case cases[] = {
      {.name = "above, pinned", .pin = true, .item = 1, .height = 140, .adjustment = 40},
      {.name = "above, not pinned", .pin = false, .item = 1, .height = 140, .adjustment = 0},
      {.name = "first visible", .pin = true, .item = 3, .height = 140, .adjustment = 0},
      {.name = "below", .pin = true, .item = 5, .height = 60, .adjustment = 0},
      {.name = "above, shrinking", .pin = true, .item = 0, .height = 70, .adjustment = -30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFixture f(std::vector<double>(8, 100));
    f.layout.visibleTopProvider = [] { return std::optional<double>{350}; };
    f.layout.aboveViewportPinActive = c.pin;
    f.layout.prepareLayout();
    // A measurement settles the item's pending mark, which is checked below.
    f.layout.pendingRemeasure = {c.item};
    // 330 - 350 = -20. After item 1 grows it is 370 - (350 + 40) = -20 again, the same place on
    // screen.
    const double visibleLineBefore = f.layout.cumulativeY()[3] - 350;
    const auto context = f.layout.invalidationContextForPreferredHeight(c.item, c.height);
    EXPECT_EQ(context.contentOffsetAdjustmentY, c.adjustment);
    EXPECT_FALSE(f.layout.isPendingRemeasure(c.item));
    EXPECT_EQ(f.layout.selfSizedHeights.at(c.item), c.height);
    // The first visible item stays where it was on screen once the offset is adjusted.
    if (c.pin && c.item < 3) {
      EXPECT_EQ(f.layout.cumulativeY()[3] - (350 + context.contentOffsetAdjustmentY),
                visibleLineBefore);
    }
    // The patched lists equal a full rebuild with the measured height.
    const auto patchedTops = f.layout.cumulativeY();
    const auto patchedTotal = f.layout.totalContentHeight();
    // Still the one build from prepareLayout(): the tops and the total were changed in place.
    EXPECT_EQ(f.layout.rebuildCount(), 1);
    f.layout.needsRebuild = true;
    // The full build serves as the measure for the patch; a patch that drifted from it would make
    // the list jump at the next rebuild.
    f.layout.prepareLayout();
    EXPECT_EQ(f.layout.cumulativeY(), patchedTops);
    EXPECT_EQ(f.layout.totalContentHeight(), patchedTotal);
  }
}

// An equal height clears the pending mark and does nothing else. A height for item 5 of a two-item
// list is kept under its index and asks for a rebuild, while the current lists are left alone,
// since there is no entry to patch.
TEST(RenderedListLayout, reportsOutsideTheListsOrEqualToTheHeightOnlyRecord) {
  LayoutFixture f({100, 100});
  f.layout.prepareLayout();
  f.layout.pendingRemeasure = {1};
  const auto same = f.layout.invalidationContextForPreferredHeight(1, 100);
  EXPECT_EQ(same.contentOffsetAdjustmentY, 0);
  EXPECT_TRUE(f.layout.pendingRemeasure.empty());
  EXPECT_FALSE(f.layout.needsRebuild);

  f.layout.invalidationContextForPreferredHeight(5, 70);
  EXPECT_TRUE(f.layout.needsRebuild);
  EXPECT_EQ(f.layout.cumulativeY().size(), 2u);
  EXPECT_EQ(f.layout.selfSizedHeights.at(5), 70);

  // A difference of 0.8 is not worth a new layout, one of 1.5 is.
  EXPECT_FALSE(RenderedListLayout::shouldInvalidateLayoutForPreferredHeight(100.8, 100));
  EXPECT_TRUE(RenderedListLayout::shouldInvalidateLayoutForPreferredHeight(101.5, 100));
}

// The visible range is widened to whole blocks of eight, with one more block ahead in the glide's
// direction. Going down from 13 to 20 the blocks span 8 to 23, and the extra one makes it 31;
// going up the extra block is taken at the lower end, giving 0 to 23. These layouts have no items,
// so the band is returned without being cut to a count.
TEST(RenderedListLayout, theGlideBandLeadsInTheGlidesDirectionInBlocksOfEight) {
  struct Step {
    int direction;
    int64_t first;
    int64_t last;
    std::optional<std::pair<int64_t, int64_t>> band;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  using Band = std::pair<int64_t, int64_t>;
  const Case cases[] = {
      {.name = "down",
       .steps = {{.direction = 1, .first = 13, .last = 20, .band = Band{8, 31}},
                 {.direction = 1, .first = 21, .last = 28, .band = Band{16, 39}}}},
      {.name = "up", .steps = {{.direction = -1, .first = 13, .last = 20, .band = Band{0, 23}}}},
      {.name = "up keeps the lower ends",
       .steps = {{.direction = -1, .first = 29, .last = 36, .band = Band{16, 39}},
                 {.direction = -1, .first = 21, .last = 28, .band = Band{8, 31}}}},
      {.name = "a turn starts anew",
       .steps = {{.direction = 1, .first = 13, .last = 20, .band = Band{8, 31}},
                 {.direction = -1, .first = 13, .last = 20, .band = Band{0, 23}}}},
      {.name = "no direction widens a band",
       .steps = {{.direction = 1, .first = 13, .last = 20, .band = Band{8, 31}},
                 {.direction = 0, .first = 5, .last = 20, .band = Band{0, 31}}}},
      {.name = "no direction and no band",
       .steps = {{.direction = 0, .first = 13, .last = 20, .band = std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One layout for all steps of a case, because the band depends on the one before: without a
    // direction 5 to 20 joins the held 8 to 31 and gives 0 to 31, while a turn drops the old band.
    RenderedListLayout layout;
    int direction = 0;
    layout.glideAnimatingProvider = [] { return true; };
    layout.glideDirectionProvider = [&] { return direction; };
    for (const auto& step : c.steps) {
      direction = step.direction;
      EXPECT_EQ(layout.updateGlideBand(step.first, step.last), step.band);
    }
  }

  // The first query after the glide stops clears the band; a settle invalidates once.
  RenderedListLayout layout;
  int invalidations = 0;
  bool gliding = true;
  // Counts whole invalidations and leaves out those for single items.
  layout.invalidate = [&](const ListInvalidation& i) { invalidations += i.all ? 1 : 0; };
  layout.glideAnimatingProvider = [&] { return gliding; };
  layout.glideDirectionProvider = [] { return 1; };
  layout.updateGlideBand(13, 20);
  layout.resetGlideBand();
  // There is no band left to give up, so this second call must not invalidate.
  layout.resetGlideBand();
  EXPECT_EQ(invalidations, 1);
  // Sets up a new band, so that the query after the glide has something to clear, its direction
  // included.
  layout.updateGlideBand(13, 20);
  gliding = false;
  EXPECT_FALSE(layout.updateGlideBand(13, 20));
  EXPECT_FALSE(layout.glideBandLo);
  EXPECT_EQ(layout.glideBandDirection, 0);
}

// With a viewport height known, the band is cut to the items within one viewport above and below
// the rect. At y 0 the rect ends at 600 and the reach at 1200; tall items have tops at 930 and
// 1240, so item 3 is the last. At y 300 the reach is 1500 and takes in item 4.
TEST(RenderedListLayout, aHostedGlidesBandReachesAViewportFromTheRectAtMost) {
  using Items = std::vector<int64_t>;
  struct Step {
    int direction;
    double y;  // the rect's top; it is a viewport (600) high
    Items items;
  };
  struct Case {
    const char* name;
    double estimate;  // every item's height; items are 10 apart
    double viewport;  // 0: not hosted
    std::vector<Step> steps;
  };
  // Both ends are included: run(0, 3) is 0, 1, 2, 3.
  const auto run = [](int64_t from, int64_t to) {
    Items items;
    for (int64_t i = from; i <= to; ++i) items.push_back(i);
    return items;
  };
  // In the case without a direction the second rect reaches items 6 to 11 and joins them to the
  // held 0 to 3, so the items between come along. With short items the rect meets 0 to 19 and the
  // band ends at 31, whose top at 930 is well inside the reach of 1200, so nothing is cut.
  const Case cases[] = {
      // Tops every 310: the rect meets 0-1 and the block with eight more would reach 15.
      {"down over tall items",
       300,
       600,
       {{.direction = 1, .y = 0, .items = run(0, 3)},
        {.direction = 1, .y = 300, .items = run(0, 4)}}},
      {"up over tall items", 300, 600, {{.direction = -1, .y = 3100, .items = run(8, 13)}}},
      {"no direction widens within the reach",
       300,
       600,
       {{.direction = 1, .y = 0, .items = run(0, 3)},
        {.direction = 0, .y = 2480, .items = run(0, 11)}}},
      {"not hosted, as far as the block", 300, 0, {{.direction = 1, .y = 0, .items = run(0, 15)}}},
      // Tops every 30: the blocks lie within a viewport.
      {"down over short items", 20, 600, {{.direction = 1, .y = 0, .items = run(0, 31)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sixty items, so that the end of the list is not what limits a band here.
    LayoutFixture f(std::vector<double>(60, c.estimate));
    int direction = 0;
    f.layout.glideAnimatingProvider = [] { return true; };
    f.layout.glideDirectionProvider = [&] { return direction; };
    // Left unset for the case that is not hosted, where the blocks alone decide.
    if (c.viewport > 0) f.layout.viewportHeightProvider = [&] { return c.viewport; };
    f.layout.prepareLayout();
    for (const auto& step : c.steps) {
      SCOPED_TRACE(step.y);
      direction = step.direction;
      const LayoutRect rect{.y = step.y, .width = 700, .height = 600};
      EXPECT_EQ(itemsOf(f.layout.layoutAttributesForElementsInRect(rect)), step.items);
    }
  }
}

// The resize ends while the instance is inactive, so the layout may note that its heights are
// stale but must not ask for anything. The settle after activation then does the work put off: it
// drops the heights, flags a rebuild and asks for one whole invalidation.
TEST(RenderedListLayout, resizeEndsSettleOnlyWhileTheInstanceIsActive) {
  LayoutFixture f({100});
  std::vector<ListInvalidation> asked;
  f.layout.invalidate = [&](const ListInvalidation& i) { asked.push_back(i); };
  f.width = 800;
  f.layout.prepareLayout();
  f.layout.selfSizedHeights = {{0, 60}};
  f.layout.beginLiveResizeFreeze();
  EXPECT_EQ(f.layout.frozenLiveResizeWidth(), 800);
  // Heights measured at 800 no longer fit this width, which is what makes them stale when the
  // freeze ends.
  f.width = 600;
  f.layout.forcedInstanceActiveForTesting = false;
  f.layout.endLiveResizeFreeze();
  EXPECT_TRUE(f.layout.heightsMeasuredAtStaleWidth);
  // The declined settle is counted, and nothing has been asked of the list yet.
  EXPECT_EQ(f.layout.devResizeSettleDeclines, 1);
  EXPECT_TRUE(asked.empty());

  f.layout.forcedInstanceActiveForTesting = true;
  f.layout.settleAfterDeferral();
  EXPECT_FALSE(f.layout.heightsMeasuredAtStaleWidth);
  EXPECT_TRUE(f.layout.selfSizedHeights.empty());
  EXPECT_TRUE(f.layout.needsRebuild);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].all);

  // Without stale heights a settle asks the deferred cells again, once.
  f.layout.holidayDeferredFits = {4, 2};
  f.layout.settleAfterDeferral();
  // The settle has already handed over the deferred items, so this flush finds none and the number
  // of requests stays at two. The items come in ascending order although they were put in as 4 and
  // 2.
  f.layout.flushDeferredFits();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], (ListInvalidation{.items = {2, 4}}));
}

// Two questions with different answers: motion includes live and wheel scrolling, while fits are
// deferred just for a resize or an inactive instance. An `active` left empty sets no override, and
// the first case shows that such a layout counts as active.
TEST(RenderedListLayout, motionCountsScrollsResizesAndAnInactiveInstance) {
  struct Case {
    const char* name;
    bool live;
    bool wheel;
    bool resizing;
    std::optional<bool> active;
    bool motion;
    bool deferral;
  };
  const Case cases[] = {
      {.name = "still",
       .live = false,
       .wheel = false,
       .resizing = false,
       .active = {},
       .motion = false,
       .deferral = false},
      {.name = "live scroll",
       .live = true,
       .wheel = false,
       .resizing = false,
       .active = {},
       .motion = true,
       .deferral = false},
      {.name = "wheel",
       .live = false,
       .wheel = true,
       .resizing = false,
       .active = {},
       .motion = true,
       .deferral = false},
      {.name = "resize",
       .live = false,
       .wheel = false,
       .resizing = true,
       .active = {},
       .motion = true,
       .deferral = true},
      {.name = "inactive",
       .live = false,
       .wheel = false,
       .resizing = false,
       .active = false,
       .motion = true,
       .deferral = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderedListLayout layout;
    layout.liveScrollingProvider = [&] { return c.live; };
    layout.wheelScrollingProvider = [&] { return c.wheel; };
    layout.liveResizingProvider = [&] { return c.resizing; };
    layout.forcedInstanceActiveForTesting = c.active;
    EXPECT_EQ(layout.isMotionActive(), c.motion);
    EXPECT_EQ(layout.isFitDeferralActive(), c.deferral);
  }
}

// A source that notes, for each item it estimates, whether the layout says it lies near the
// visible area, and whether it starts inside it.
class NearnessSource : public FakeSource {
 public:
  // Read without a null check on each estimate, so it must be set before the first
  // prepareLayout().
  const RenderedListLayout* layout = nullptr;
  // Changed from a const method, as is the list below; both keep the order in which items were
  // estimated.
  mutable std::vector<int64_t> near;
  mutable std::vector<int64_t> inside;
  double estimatedHeightForItem(int64_t i) const override {
    // Asked in the middle of the build, when the layout knows where the item being estimated
    // starts.
    if (layout->estimatingNearViewport()) near.push_back(i);
    if (layout->estimatingInsideViewport()) inside.push_back(i);
    return FakeSource::estimatedHeightForItem(i);
  }
};

// Items are judged by their tops. For the viewport from 550 to 750 near means 350 to 950: one
// height above its top and two below that same top. Item 3 starts at 330 and is out, item 4 at 440
// is in, item 8 at 880 is in and item 9 at 990 is out. Just items 5 and 6, at 550 and 660, start
// inside the viewport.
TEST(RenderedListLayout, estimatesAreNearTheViewportFromOneHeightAboveToTwoBelowThenAllBelow) {
  // Items 100 high with gaps of 10: tops 0, 110, 220, ...; a viewport 200 high at 550.
  struct Case {
    const char* name;
    bool hosted;
    bool farAllowed;
    std::vector<int64_t> near;
    bool declined;
    // Item 4 (440-540) ends inside the viewport but starts above it; item 7 starts at its end.
    std::vector<int64_t> inside;
  };
  const Case cases[] = {
      {.name = "not hosted",
       .hosted = false,
       .farAllowed = false,
       .near = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       .declined = false,
       .inside = {}},
      {.name = "hosted",
       .hosted = true,
       .farAllowed = false,
       .near = {4, 5, 6, 7, 8},
       .declined = true,
       .inside = {5, 6}},
      {.name = "hosted, far allowed",
       .hosted = true,
       .farAllowed = true,
       .near = {4, 5, 6, 7, 8, 9, 10, 11},
       .declined = true,
       .inside = {5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NearnessSource source;
    source.estimates = std::vector<double>(12, 100);
    source.gap = 10;
    RenderedListLayout layout;
    source.layout = &layout;
    layout.dataSource = &source;
    layout.viewportWidthProvider = [] { return 700.0; };
    // Without these two callbacks the layout cannot tell near from far, so all items count as near
    // and none as inside.
    if (c.hosted) {
      layout.visibleTopProvider = [] { return std::optional<double>{550}; };
      layout.viewportHeightProvider = [] { return 200.0; };
    }
    // Lets in the items below the near stretch, 9 to 11, but not those above it: 0 to 3 are still
    // turned down, so declinedFarEstimate() stays true.
    layout.farEstimatesAllowed = c.farAllowed;
    layout.prepareLayout();
    EXPECT_EQ(source.near, c.near);
    EXPECT_EQ(source.inside, c.inside);
    EXPECT_EQ(layout.declinedFarEstimate(), c.declined);
    // Outside a build of the lists a hosted layout cannot place the item.
    EXPECT_EQ(layout.estimatingNearViewport(), !c.hosted);
    EXPECT_FALSE(layout.estimatingInsideViewport());
  }
}

}  // namespace
}  // namespace kestrow::rendered
