/*
 * Checks how the pane coordinator and its list layout keep positions and measured heights right
 * while the note, the pane or the sheet changes. Sections set on the instance become a plan of
 * units, and the layout turns the units' gaps and heights into tops that scrolling, line offsets
 * and the copy flash rely on. The tests call the coordinator directly and watch the layout's
 * fields, its invalidate callback and the recorded view calls. Delayed work runs only when a test
 * moves the fake main loop on, so checks made before and after that step tell scheduled work from
 * finished work.
 */
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/RenderedListLayout.h"
#include "app/rendered/pane/RenderedPaneCoordinator.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "app/themes/Theme.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/pane/PaneTestSections.h"
#include "tests/app/rendered/pane/RenderedPaneCoordinatorFixture.h"

namespace kestrow::rendered {
namespace rendered_pane_coordinator_layout_test {

using test::block;
using test::Calls;
using test::Fixture;
using test::ids;
using test::looseRun;
using test::makeGroup;
using test::makeSection;
using test::sharedStubs;
using test::small;
using Kind = ChunkValue::Kind;

// Changed lines are mapped to units, and the answer of the requery callback decides what happens
// to each unit's stored height. A ready cell loses its height and its pending mark and invalidates
// the layout; an absent cell keeps the old height but is marked pending for later.
TEST(RenderedPaneCoordinator, editedLinesRemeasureTheUnitsShowingThem) {
  struct Case {
    const char* name;
    bool active;
    CellRequery cell;
    std::map<int64_t, double> heights;
    std::set<int64_t> pending;
    // Counted per unit and not per edit: with both cells ready, units 3 and 4 each cause one,
    // which gives 2.
    size_t invalidations;
  };
  // Units: chrome, whole A, head B, slice of lines 11..30 (3), slice of line 31 (4), footer.
  // Unit 3 had height 50 and was pending; unit 4 had height 60. Lines 15 and 31 change.
  const Case cases[] = {
      {.name = "inactive: everything waits",
       .active = false,
       .cell = CellRequery::ready,
       .heights = {{3, 50}, {4, 60}},
       .pending = {3, 4},
       .invalidations = 0},
      {.name = "visible and ready",
       .active = true,
       .cell = CellRequery::ready,
       .heights = {},
       .pending = {},
       .invalidations = 2},
      {.name = "visible but busy",
       .active = true,
       .cell = CellRequery::busy,
       .heights = {},
       .pending = {3},
       .invalidations = 0},
      {.name = "off screen",
       .active = true,
       .cell = CellRequery::noCell,
       .heights = {{3, 50}, {4, 60}},
       .pending = {3, 4},
       .invalidations = 0},
      {.name = "visible and drawing what it drew",
       .active = true,
       .cell = CellRequery::unchanged,
       .heights = {{3, 50}, {4, 60}},
       .pending = {3},
       .invalidations = 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    auto a = small(u"A", 0);
    auto big = makeSection(u"B", u"B", 10, {makeGroup(u"gb", looseRun(21, 11))});
    f.instance->sections.set({a, big});
    f.coordinator.rebuildSlicePlan();
    auto bView = std::make_shared<HostedBody>();
    auto aView = std::make_shared<HostedBody>();
    // The cached bodies are stored under their section's serial, which lets the test see that an
    // edit in B marks B's body and leaves A's alone.
    f.coordinator.viewCache().storeView(bView, {.section = big->serial()}, 1);
    f.coordinator.viewCache().storeView(aView, {.section = a->serial()}, 1);

    RenderedListLayout layout;
    layout.selfSizedHeights = {{3, 50}, {4, 60}};
    // Only unit 3 starts out pending, so the table can tell a mark that was kept from one that was
    // added: the busy case ends with {3}, the off-screen case with {3, 4}.
    layout.pendingRemeasure = {3};
    size_t invalidations = 0;
    layout.invalidate = [&](const ListInvalidation&) { ++invalidations; };
    f.coordinator.isActiveState = c.active;
    std::vector<int64_t> asked;
    f.coordinator.remeasureUnits({15, 31}, layout, [&](int64_t item) {
      asked.push_back(item);
      return c.cell;
    });
    EXPECT_EQ(layout.selfSizedHeights, c.heights);
    EXPECT_EQ(layout.pendingRemeasure, c.pending);
    EXPECT_EQ(invalidations, c.invalidations);
    // An inactive pane must not ask for cells at all; it only leaves both units pending.
    const std::vector<int64_t> expectedAsks =
        c.active ? std::vector<int64_t>{3, 4} : std::vector<int64_t>{};
    EXPECT_EQ(asked, expectedAsks);
    // Checked for each case: the cached body goes stale even when the pane is inactive or the cell
    // draws the same as before.
    EXPECT_TRUE(bView->isCachedDirty);
    EXPECT_FALSE(aView->isCachedDirty);
  }
}

// A sliced section whose stub sat above the visible top: the update inserts more units than it
// deletes, so every unit below moves to a later index.
TEST(RenderedPaneCoordinator, theTopAnchorNamesTheUnitTheViewShowsAtTheTop) {
  // The anchor is the unit at the visible top plus the distance into it. With the old list, 300
  // lies 60 into C, which starts at 240; once C is at 420 the scroll goes to 480. With the new
  // list, 450 lies 30 into C at 420, so the target stays 450. Three tops fit neither the four old
  // units nor the six new ones, so no anchor can be named.
  struct Case {
    const char* name;
    std::vector<double> tops;  // what the layout has laid out when the anchor is taken
    std::vector<double> heights;
    double visibleTop;
    std::optional<std::string> scroll;  // after the update, with C at 420
  };
  const Case cases[] = {
      // chrome 0..40, stub A 40..240, C 240..400, footer
      {.name = "the view still shows the old list",
       .tops = {0, 40, 240, 400},
       .heights = {40, 200, 160, 50},
       .visibleTop = 300,
       .scroll = "scrollTo 480"},
      // chrome, head A, two slices of A, C 420..590, footer: the layout caught up already
      {.name = "the layout already laid out the new list",
       .tops = {0, 40, 100, 300, 420, 600},
       .heights = {40, 50, 190, 110, 170, 50},
       .visibleTop = 450,
       .scroll = "scrollTo 450"},
      {.name = "the layout matches neither list",
       .tops = {0, 40, 240},
       .heights = {40, 200, 160},
       .visibleTop = 300,
       .scroll = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    auto sectionC = small(u"C", 40);
    f.instance->sections.set({sectionC});
    f.instance->windowedStubDescriptors =
        sharedStubs({{.sectionID = u"A", .descriptorIndex = 0, .startLine = 0}});
    // Applies the list with the stub first, so the later update has an old plan to differ from.
    // The calls this makes are dropped by the next line.
    f.apply({.sectionsChanged = true});
    f.view.take();
    f.view.tops = c.tops;
    f.view.heights = c.heights;
    f.view.top = c.visibleTop;

    // The same C object is set again beside the new A, so the update only has to replace A's stub.
    f.instance->sections.set(
        {makeSection(u"A", u"A", 0, {makeGroup(u"ga", looseRun(21, 1))}), sectionC});
    f.instance->windowedStubDescriptors.reset();
    // The new plan is built but not yet applied. In between, the layout may describe either list,
    // and the coordinator has to tell which one before it reads an index as a unit.
    f.coordinator.rebuildSlicePlan();
    ASSERT_EQ(ids(f.coordinator)[4], "whole-C");
    const auto outcome = f.coordinator.applySlicePlanKeepingTopAnchor(f.view, true);
    if (!c.scroll) {
      // Without a usable anchor the update falls back to a full reload, and no completion or
      // scroll is expected.
      EXPECT_EQ(outcome, PlanApplyOutcome::fullReload);
      continue;
    }
    EXPECT_EQ(outcome, PlanApplyOutcome::batchUpdate);
    // The view is laid out before the batch, and no scroll is recorded yet because C's new top is
    // known only afterwards. Unit 1 goes and units 1..3 come, which moves C from index 2 to index
    // 4.
    EXPECT_EQ(f.view.take(), (Calls{"layout", "batch -1..2 +1..4"}));
    // Stands in for the view's layout after the batch. It has to be set before the completion
    // runs, since the scroll target is worked out from C's top at that moment.
    f.view.tops = {0, 40, 100, 300, 420, 600};
    ASSERT_EQ(f.view.completions.size(), 1u);
    f.view.completions.front()();
    EXPECT_EQ(f.view.take(), Calls{*c.scroll});
  }
}

// Units: 0 chrome, 1 whole A (lines 0..3), 2 head B (line 10), 3 slice B 11..30, 4 slice B 31,
// 5 footer. Without a sheet the gaps are 28, 28, 12, 6, 28.
struct PaneFixture : Fixture {
  // The layout is a real one, so tops come from its own arithmetic. The callbacks set in the
  // constructor capture this, so a PaneFixture has to stay where it was constructed.
  RenderedListLayout layout;
  std::vector<ListInvalidation> invalidations;
  // Read through visibleRectProvider at the time of each question, so a test can scroll or resize
  // the pane by assigning it; nullopt means there is no visible area.
  std::optional<LayoutRect> visible = LayoutRect{.width = 700, .height = 400};

  PaneFixture() {
    instance->sections.set(
        {small(u"A", 0), makeSection(u"B", u"B", 10, {makeGroup(u"gb", looseRun(21, 11))})});
    coordinator.rebuildSlicePlan();
    layout.viewportWidthProvider = [] { return 700.0; };
    layout.invalidate = [this](const ListInvalidation& i) { invalidations.push_back(i); };
    coordinator.visibleRectProvider = [this] { return visible; };
    coordinator.attachLayout(&layout);
  }
};

TEST(RenderedPaneCoordinator, servesAsTheLayoutsSourceAndPlacesLinesFromItOrFromEstimates) {
  PaneFixture p;
  ASSERT_EQ(p.coordinator.unitCount(), 6);
  EXPECT_EQ(p.layout.dataSource, &p.coordinator.layoutDataSource());

  // Nothing laid out and no estimates: no positions.
  EXPECT_EQ(p.coordinator.yOffset(31), std::nullopt);
  // The index of the first section is known from the plan alone, while its top needs either a
  // layout pass or estimates.
  EXPECT_EQ(p.coordinator.firstSectionTop(), std::nullopt);
  EXPECT_EQ(p.coordinator.firstSectionIndex(), 1);

  // Estimates stand in until the layout has laid out the units.
  p.coordinator.unitEstimates = {
      .estimatedTop = [](int64_t i) { return 130.0 * static_cast<double>(i); },
      .estimatedHeight = [](int64_t) { return 100.0; },
  };
  EXPECT_EQ(p.coordinator.yOffset(31), 4 * 130 + 50);
  EXPECT_EQ(p.coordinator.firstSectionTop(), 130);

  // The layout takes the coordinator's gaps and estimates: 0, 128, 256, 368, 474, 602.
  p.layout.prepareLayout();
  // Each top is the previous top plus 100 for the unit and the gap after it: 0 + 100 + 28 = 128,
  // and later 256 + 100 + 12 = 368.
  EXPECT_EQ(p.layout.cumulativeY(), (std::vector<double>{0, 128, 256, 368, 474, 602}));
  EXPECT_EQ(p.coordinator.yOffset(31), 474 + 50);
  EXPECT_EQ(p.coordinator.yOffset(15), 368 + 100 * 4.5 / 20);
  EXPECT_EQ(p.coordinator.firstSectionTop(), 128);

  // A sheet of cards reaches the gaps and the cards: one card per section.
  RenderedSectionSheetConfiguration cards{.kind = RenderedSectionDecorationKind::cards};
  EXPECT_TRUE(p.coordinator.applySectionSheetConfiguration(cards));
  EXPECT_EQ(p.coordinator.sectionSheetKind, RenderedSectionDecorationKind::cards);
  p.layout.prepareLayout();
  // With cards the gap before A is 20 and the one between A and B is 34. The gaps inside B and
  // before the footer stay 12, 6 and 28.
  EXPECT_EQ(p.layout.cumulativeY(), (std::vector<double>{0, 120, 254, 366, 472, 600}));
  // The ranges include both ends: A is unit 1 alone, and B runs from its head at 2 to its last
  // slice at 4.
  EXPECT_EQ(p.layout.sectionCardRanges(),
            (std::vector<RenderedListLayout::SectionCardRange>{{1, 1}, {2, 4}}));

  // Without estimates the layout falls back to 80 a unit.
  p.coordinator.unitEstimates = {};
  EXPECT_EQ(p.coordinator.layoutDataSource().estimatedHeightForItem(1), 80);

  // A layout attached later learns nothing new, but its sheet kind is copied.
  RenderedListLayout other;
  other.setSectionSheetConfiguration(
      RenderedSectionSheetConfiguration{.kind = RenderedSectionDecorationKind::spine});
  // A coordinator serves one layout at a time, so attaching another clears the data source of the
  // one before.
  p.coordinator.attachLayout(&other);
  EXPECT_EQ(p.layout.dataSource, nullptr);
  EXPECT_EQ(p.coordinator.sectionSheetKind, RenderedSectionDecorationKind::spine);
  // Edits re-measure through the attached layout only.
  p.coordinator.remeasureUnits({31}, nullptr);
  EXPECT_EQ(other.pendingRemeasure, std::set<int64_t>{4});
  p.coordinator.attachLayout(nullptr);
  EXPECT_EQ(other.dataSource, nullptr);
  EXPECT_EQ(p.coordinator.yOffset(31), std::nullopt);
  p.coordinator.remeasureUnits({15}, nullptr);
  EXPECT_EQ(other.pendingRemeasure, std::set<int64_t>{4});
}

TEST(RenderedPaneCoordinator, sheetChangesInvalidateTheLayoutOnceOnALaterTurn) {
  PaneFixture p;
  // Work already queued on the main loop runs now, so that it cannot be mistaken for the
  // invalidation scheduled below.
  kf::FakeMainLoopClock::settle();
  RenderedSectionSheetConfiguration sheet{.kind = RenderedSectionDecorationKind::cards};
  EXPECT_TRUE(p.coordinator.applySectionSheetConfiguration(sheet));
  sheet.kind = RenderedSectionDecorationKind::spine;
  EXPECT_TRUE(p.coordinator.applySectionSheetConfiguration(sheet));
  EXPECT_FALSE(p.coordinator.applySectionSheetConfiguration(sheet)) << "equal: no change";
  // Both changes share one scheduled turn. The flag stays set until that turn has run, which is
  // why two changes end in a single invalidation.
  EXPECT_TRUE(p.coordinator.sectionSheetInvalidationScheduled);
  EXPECT_TRUE(p.invalidations.empty());
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(p.invalidations, std::vector<ListInvalidation>{{.all = true}});
  EXPECT_FALSE(p.coordinator.sectionSheetInvalidationScheduled);

  // A coordinator gone before the turn leaves the layout alone.
  RenderedListLayout layout;
  int calls = 0;
  layout.invalidate = [&](const ListInvalidation&) { ++calls; };
  {
    // This coordinator is destroyed with its turn still queued, while the layout and the counter
    // outlive it. The queued work must therefore not reach the layout through the coordinator.
    RenderedPaneCoordinator coordinator(p.instance);
    coordinator.attachLayout(&layout);
    coordinator.scheduleSectionSheetInvalidation();
  }
  // Destroying the coordinator clears the layout's data source, so no pointer to it stays behind.
  EXPECT_EQ(layout.dataSource, nullptr);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(calls, 0);
}

TEST(RenderedPaneCoordinator, aGeometryRefreshResetsHeightsOnlyWhenMediaSizingChangedWhileActive) {
  PaneFixture p;
  // Taken by reference because the steps read the values after each refresh, and one step changes
  // them itself.
  auto& metrics = p.coordinator.paneMetrics();
  p.coordinator.refreshPaneGeometry();
  EXPECT_FALSE(p.coordinator.envBag) << "no bag: nothing to refresh";
  p.coordinator.envBag = EnvironmentBag{};

  // The steps run in order on one fixture, so each starts from the bag, metrics and deferred flag
  // the previous one left. resets is a running total: the step with the short pane raises it from
  // 1 to 2, and the last step keeps it there.
  struct Step {
    const char* name;
    bool active;
    std::optional<LayoutRect> visible;
    // In the third step the metrics already match the new geometry before the refresh, so
    // comparing them would find no change. The reset still runs because the deferred flag
    // remembers that one is owed.
    std::function<void()> before;  // what the pane's update did in between
    double padding;
    double maxHeight;
    std::optional<double> paneHeight;
    double metricsMaxHeight;
    int64_t resets;
    bool deferred;
  };
  const Step steps[] = {
      {.name = "inactive: the bag follows, the reset waits",
       .active = false,
       .visible = LayoutRect{.width = 800, .height = 1000},
       .padding = 36,
       .maxHeight = 720,
       .paneHeight = 1000,
       .metricsMaxHeight = 400,
       .resets = 0,
       .deferred = true},
      {.name = "no visible area: the bag stays",
       .active = false,
       .visible = std::nullopt,
       .padding = 36,
       .maxHeight = 720,
       .paneHeight = 1000,
       .metricsMaxHeight = 400,
       .resets = 0,
       .deferred = true},
      {.name = "active again after the update synced the metrics: the waiting reset runs",
       .active = true,
       .visible = LayoutRect{.width = 800, .height = 1000},
       .before = [&] { metrics.apply(36, 720, 1000); },
       .padding = 36,
       .maxHeight = 720,
       .paneHeight = 1000,
       .metricsMaxHeight = 720,
       .resets = 1,
       .deferred = false},
      {.name = "the same geometry",
       .active = true,
       .visible = LayoutRect{.width = 800, .height = 1000},
       .padding = 36,
       .maxHeight = 720,
       .paneHeight = 1000,
       .metricsMaxHeight = 720,
       .resets = 1,
       .deferred = false},
      {.name = "only the pane height moved, within the same step of forty",
       .active = true,
       .visible = LayoutRect{.width = 800, .height = 1010},
       .padding = 36,
       .maxHeight = 720,
       .paneHeight = 1010,
       .metricsMaxHeight = 720,
       .resets = 1,
       .deferred = false},
      {.name = "a short pane: the media limit drops to its floor",
       .active = true,
       .visible = LayoutRect{.width = 800, .height = 300},
       .padding = 36,
       .maxHeight = 320,
       .paneHeight = 300,
       .metricsMaxHeight = 320,
       .resets = 2,
       .deferred = false},
      {.name = "a zero-width area counts as none",
       .active = true,
       .visible = LayoutRect{.width = 0, .height = 900},
       .padding = 36,
       .maxHeight = 320,
       .paneHeight = 300,
       .metricsMaxHeight = 320,
       .resets = 2,
       .deferred = false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.before) step.before();
    p.coordinator.isActiveState = step.active;
    p.visible = step.visible;
    p.invalidations.clear();
    p.coordinator.refreshPaneGeometry();
    const auto& bag = *p.coordinator.envBag;
    // The bag is expected to follow the visible area even when the pane is inactive, while the
    // metrics checked below wait until it is active: in the first step the bag has 720 and the
    // metrics still 400.
    EXPECT_EQ(bag.horizontalContentPadding, step.padding);
    EXPECT_EQ(bag.mediaMaxHeight, step.maxHeight);
    EXPECT_EQ(bag.mediaPaneHeight, step.paneHeight);
    EXPECT_EQ(metrics.mediaMaxHeight.get(), step.metricsMaxHeight);
    EXPECT_EQ(p.layout.resetSelfSizedHeightsCallCountForTesting, step.resets);
    EXPECT_EQ(p.coordinator.hasDeferredMediaSizingReset, step.deferred);
  }

  // The settings' font size and column width set the padding: a 600-point column centred in
  // 1000 points leaves 200 on each side.
  kf::Defaults store("test", std::filesystem::temp_directory_path() /
                                 ("kestrow-pane-geometry-" + std::to_string(::getpid())));
  // The bag below only points to these settings, so they have to live as long as it is used. The
  // process id in the store's path keeps test processes running side by side apart.
  RenderSettings settings(store);
  settings.renderedContentMaxWidth.set(600);
  EnvironmentBag bag;
  bag.settings = &settings;
  p.visible = LayoutRect{.width = 1000, .height = 800};
  EXPECT_EQ(p.coordinator.environmentWithPaneGeometry(bag).horizontalContentPadding, 200);
}

TEST(RenderedPaneCoordinator, aCopyFlashCoversTheSectionNearTheVisibleAreaForFourTenths) {
  // The area is grown by half its height on either side before the section is cut to it. For
  // 100..300 that gives 0..400, so B, starting at 256, keeps 144 of its 318. For 600..800 it gives
  // 500..900, which A, ending at 228, does not reach.
  struct Case {
    const char* name;
    const char16_t* section;
    LayoutRect visible;
    std::optional<LayoutRect> frame;
  };
  // Laid out: A 128..228, B 256..574 (three units), content 700 wide, padding 24.
  const Case cases[] = {
      {.name = "all of B",
       .section = u"B",
       .visible = {.width = 700, .height = 400},
       .frame = LayoutRect{.x = 24, .y = 256, .width = 652, .height = 318}},
      {.name = "B cut at the bottom of the area grown by half its height",
       .section = u"B",
       .visible = {.y = 100, .width = 700, .height = 200},
       .frame = LayoutRect{.x = 24, .y = 256, .width = 652, .height = 144}},
      {.name = "A far above the area",
       .section = u"A",
       .visible = {.y = 600, .width = 700, .height = 200},
       .frame = std::nullopt},
      {.name = "an unknown section",
       .section = u"Z",
       .visible = {.width = 700, .height = 400},
       .frame = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PaneFixture p;
    // Has to be set before the layout pass; otherwise the units would take the fallback of 80 and
    // the frames in the table would not fit.
    p.coordinator.unitEstimates.estimatedHeight = [](int64_t) { return 100.0; };
    p.layout.prepareLayout();
    p.coordinator.envBag = EnvironmentBag{.horizontalContentPadding = 24};
    // The column the bodies are padded into is the metrics' (a live resize defers it).
    p.coordinator.paneMetrics().horizontalContentPadding.set(24);
    p.coordinator.envBag->theme.copyFlash = kf::Rgba{.red = 1, .green = 0.5, .blue = 0};
    p.visible = c.visible;
    p.coordinator.flashCopiedSection(c.section);
    const auto& shown = p.coordinator.copyFlashOverlay.get();
    ASSERT_EQ(shown.has_value(), c.frame.has_value());
    // A request that shows nothing does not use up a generation.
    EXPECT_EQ(p.coordinator.copyFlashGeneration, c.frame ? 1 : 0);
    if (!shown) continue;
    // The width is the content's 700 less the padding of 24 on both sides, 652.
    EXPECT_EQ(*shown, (CopyFlashOverlay{.frame = *c.frame,
                                        .fillColor = kf::Rgba{.red = 1, .green = 0.5, .blue = 0},
                                        .fillAlpha = 0.25,
                                        .cornerRadius = 6,
                                        .generation = 1}));
  }

  // Two flashes in quick succession: the second replaces the first and ends 0.4 s after it
  // began; a cancel ends a flash at once, and its timer then does nothing.
  kf::FakeMainLoopClock clock;
  PaneFixture p;
  p.coordinator.unitEstimates.estimatedHeight = [](int64_t) { return 100.0; };
  p.layout.prepareLayout();
  p.coordinator.envBag = EnvironmentBag{.horizontalContentPadding = 24};
  std::vector<std::optional<int64_t>> seen;
  // Records each change of the overlay by its generation, with nullopt for a flash that ended. The
  // connection is kept in a variable so that it lasts for the rest of the test.
  const auto connection = p.coordinator.copyFlashOverlay.changed().connect([&] {
    const auto& shown = p.coordinator.copyFlashOverlay.get();
    seen.push_back(shown ? std::optional(shown->generation) : std::nullopt);
  });
  p.coordinator.flashCopiedSection(u"B");
  clock.advance(0.2);
  p.coordinator.flashCopiedSection(u"A");
  clock.advance(0.3);
  // At 0.5 s the first flash's time, 0.4 s, has passed without ending the second, which began at
  // 0.2 s. No nullopt lies between 1 and 2, as the newer flash replaces the older one directly.
  EXPECT_EQ(seen, (std::vector<std::optional<int64_t>>{1, 2}));
  p.coordinator.endCopyFlash(1);
  EXPECT_TRUE(p.coordinator.copyFlashOverlay.get()) << "a stale end leaves the newer flash";
  // This reaches 0.6 s, which is 0.4 s after the second flash began.
  clock.advance(0.1);
  EXPECT_EQ(seen, (std::vector<std::optional<int64_t>>{1, 2, std::nullopt}));

  int cancels = 0;
  p.coordinator.copyFlashCanceller = [&] { ++cancels; };
  p.coordinator.flashCopiedSection(u"B");
  p.coordinator.cancelCopyFlash();
  EXPECT_EQ(cancels, 1);
  // The flash took generation 3 and the cancel moved it on to 4, so the timer still waiting for 3
  // no longer matches.
  EXPECT_EQ(p.coordinator.copyFlashGeneration, 4);
  clock.advance(1);
  // Only one nullopt follows 3: the cancel ended the flash, and the timer that ran out later
  // changed nothing more.
  EXPECT_EQ(seen, (std::vector<std::optional<int64_t>>{1, 2, std::nullopt, 3, std::nullopt}));
}

TEST(RenderedPaneCoordinator, theMetadataToggleFlipsTheNotesRememberedState) {
  Fixture f;
  auto session = editor::NoteSessionState::create(std::nullopt);
  EnvironmentBag bag;
  bag.noteSessionState = session;
  bag.noteCreatedAt = kf::Date{};

  f.coordinator.toggleMetadataExpanded(bag);
  // The state is remembered under the note's path, so without a path there is no key to store it
  // under.
  EXPECT_TRUE(session->metadataExpandedStates.get().empty()) << "no note: nothing to remember";

  f.instance->vaultPath.set(u"a.md");
  f.coordinator.toggleMetadataExpanded(bag);
  // Expanded metadata adds a second unit ahead of the sections, so the sections' unit indices
  // depend on this count.
  EXPECT_EQ(f.coordinator.leadingChromeCountFor(bag), 2);
  f.coordinator.toggleMetadataExpanded(bag);
  EXPECT_EQ(f.coordinator.leadingChromeCountFor(bag), 1);
  // Collapsing again stores false under the path instead of removing the entry.
  EXPECT_EQ(session->metadataExpandedStates.get(), (std::map<std::string, bool>{{"a.md", false}}));

  bag.noteSessionState.reset();
  f.coordinator.toggleMetadataExpanded(bag);
  // Neither call has anything to work on, the first lacking a session and the second a section.
  // Both must return without marking a section as collapsed.
  f.coordinator.toggleSectionCollapse(std::nullopt);
  EXPECT_TRUE(f.instance->collapsedSections.get().empty());
}

}  // namespace rendered_pane_coordinator_layout_test
}  // namespace kestrow::rendered
