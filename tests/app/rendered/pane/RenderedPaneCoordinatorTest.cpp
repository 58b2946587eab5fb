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

namespace kestrow::rendered {
namespace {

using test::block;
using test::looseRun;
using test::makeGroup;
using test::makeSection;
using Kind = ChunkValue::Kind;

// Records what the coordinator asks of the list view, one line per call. Batch completions are
// kept until the test runs them, as the view runs them after its animation.
class RecordingCollection : public CollectionPort {
 public:
  std::vector<std::string> calls;
  std::vector<int64_t> visible;
  std::vector<std::function<void()>> completions;
  std::optional<double> top;
  std::vector<double> tops;
  std::vector<double> heights;

  [[nodiscard]] std::vector<int64_t> visibleItems() const override { return visible; }
  void reloadItems(const std::vector<int64_t>& items) override {
    std::string call = "reload";
    for (int64_t i : items) call += " " + std::to_string(i);
    calls.push_back(call);
  }
  void performBatchUpdate(ItemRange deletes, ItemRange inserts, BatchAnimation animation,
                          std::function<void()> completion) override {
    calls.push_back("batch -" + std::to_string(deletes.start) + ".." + std::to_string(deletes.end) +
                    " +" + std::to_string(inserts.start) + ".." + std::to_string(inserts.end) +
                    (animation == BatchAnimation::collapse ? " animated" : ""));
    if (completion) completions.push_back(std::move(completion));
  }
  void reloadData() override { calls.push_back("reloadData"); }
  void layoutIfNeeded() override { calls.push_back("layout"); }
  void forgetSelfSizedHeight(int64_t item) override {
    calls.push_back("forget " + std::to_string(item));
  }
  void resetSelfSizedHeights() override { calls.push_back("resetHeights"); }
  [[nodiscard]] std::optional<double> visibleTop() override { return top; }
  [[nodiscard]] std::vector<double> itemTops() const override { return tops; }
  [[nodiscard]] std::vector<double> itemHeights() const override { return heights; }
  [[nodiscard]] std::optional<double> itemFrameTop(int64_t item) const override {
    if (item < 0 || item >= static_cast<int64_t>(tops.size())) return std::nullopt;
    return tops[static_cast<size_t>(item)];
  }
  void scrollTo(double y) override { calls.push_back("scrollTo " + std::to_string(int(y))); }

  std::vector<std::string> take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

std::vector<std::string> ids(const RenderedPaneCoordinator& coordinator) {
  std::vector<std::string> out;
  for (const auto& unit : coordinator.slicePlan()) out.push_back(kf::toUtf8(stableID(unit)));
  return out;
}

struct Fixture {
  std::shared_ptr<NoteRenderInstance> instance = std::make_shared<NoteRenderInstance>();
  RenderedPaneCoordinator coordinator{instance};
  RecordingCollection view;

  // Rebuilds the plan from the instance as the pane's update does and applies it.
  PlanApplyOutcome apply(PlanChanges changes) {
    coordinator.refreshCollapseMapping();
    coordinator.rebuildSlicePlan();
    return coordinator.applySlicePlan(view, changes);
  }
};

RenderedSectionPtr small(kf::Text id, int64_t line) {
  return makeSection(id, id, line, {makeGroup(u"g" + id, looseRun(3, line + 1))});
}

TEST(RenderedPaneCoordinator, plansTheTitleRowTheSectionsAndTheFooter) {
  Fixture f;
  auto a = small(u"A", 0);
  auto big = makeSection(u"B", u"B", 10, {makeGroup(u"gb", looseRun(21, 11))});
  f.instance->sections.set({a, big});
  f.coordinator.rebuildSlicePlan();
  EXPECT_EQ(ids(f.coordinator),
            (std::vector<std::string>{"chrome-0", "whole-A", "head-B", "slice-B|gb|loose-11|20",
                                      "slice-B|gb|loose-31|1", "footer"}));
  // The line maps follow the new units: line 31 is the lone line of the second slice.
  EXPECT_EQ(f.coordinator.lineMaps().lineToPosition.at(31),
            (LinePosition{.flatIndex = 4, .fraction = 0.5}));

  f.coordinator.leadingChromeCount = 2;
  f.coordinator.metadataChromeRevision = 5;
  f.instance->collapsedSections.set({u"B"});
  f.instance->windowedStubDescriptors =
      std::vector<StubDescriptor>{{.sectionID = u"C", .descriptorIndex = 2, .startLine = 40}};
  f.coordinator.refreshCollapseMapping();
  f.coordinator.rebuildSlicePlan();
  EXPECT_EQ(ids(f.coordinator), (std::vector<std::string>{"chrome-0", "chrome-1|r5", "whole-A",
                                                          "head-B", "stub-C", "footer"}));
  EXPECT_EQ(f.coordinator.collapseKeyBySectionID().at(u"B"), u"B");
}

TEST(RenderedPaneCoordinator, theMetadataRowShowsWhenTheNoteHasMetadataAndItIsExpanded) {
  Fixture f;
  auto session = editor::NoteSessionState::create(std::nullopt);
  session->metadataExpandedStates.set({{"a.md", true}, {"b.md", false}});
  struct Case {
    const char* name;
    std::optional<kf::Text> path;
    bool createdAt;
    bool ownMetadata;
    int64_t count;
  };
  const std::vector<Case> cases = {
      {"no metadata", u"a.md", false, false, 1},
      {"a creation date, expanded", u"a.md", true, false, 2},
      {"own metadata, expanded", u"a.md", false, true, 2},
      {"collapsed", u"b.md", true, false, 1},
      {"never toggled", u"c.md", true, true, 1},
      {"no path", std::nullopt, true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.instance->vaultPath.set(c.path);
    f.instance->userMetadata.set(c.ownMetadata
                                     ? markup::MetadataValues::normalized({}, {u"draft"}, {}, {})
                                     : markup::MetadataValues::empty());
    EnvironmentBag bag;
    bag.noteSessionState = session;
    if (c.createdAt) bag.noteCreatedAt = kf::Date{};
    EXPECT_EQ(f.coordinator.leadingChromeCountFor(bag), c.count);
  }
  EnvironmentBag noSession;
  noSession.noteCreatedAt = kf::Date{};
  f.instance->vaultPath.set(u"a.md");
  EXPECT_EQ(f.coordinator.leadingChromeCountFor(noSession), 1);
}

TEST(RenderedPaneCoordinator, metadataSignaturesCompareDateAndValues) {
  const auto draft = markup::MetadataValues::normalized({}, {u"draft"}, {}, {});
  const MetadataChromeSignature none{};
  EXPECT_FALSE(none.hasContent());
  EXPECT_TRUE((MetadataChromeSignature{.createdAt = kf::Date{}}).hasContent());
  EXPECT_TRUE((MetadataChromeSignature{.metadata = draft}).hasContent());
  EXPECT_NE(none, (MetadataChromeSignature{.createdAt = kf::Date{}}));
  EXPECT_NE(none, (MetadataChromeSignature{.metadata = draft}));
  EXPECT_EQ((MetadataChromeSignature{.metadata = draft}),
            (MetadataChromeSignature{
                .metadata = markup::MetadataValues::normalized({}, {u"draft"}, {}, {})}));
}

TEST(RenderedPaneCoordinator, idListsTurnIntoReloadsOrOneContiguousRun) {
  using IDs = std::vector<kf::Text>;
  EXPECT_EQ(kindPreservingChanges({u"whole-A", u"whole-B"}, {u"whole-B", u"whole-A"}),
            (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(kindPreservingChanges({u"whole-A", u"footer"}, {u"head-A", u"footer"}), std::nullopt);
  EXPECT_EQ(kindPreservingChanges({u"stub-A"}, {u"stub-B"}), std::nullopt);
  EXPECT_EQ(kindPreservingChanges({u"footer"}, {u"footer"}), std::nullopt);
  EXPECT_EQ(kindPreservingChanges({}, {}), std::nullopt);
  EXPECT_EQ(kindPreservingChanges({u"a"}, {u"a", u"b"}), std::nullopt);

  struct Case {
    const char* name;
    IDs before;
    IDs after;
    std::optional<PlanDiff> diff;
  };
  const std::vector<Case> cases = {
      {"same", {u"x", u"y"}, {u"x", u"y"}, std::nullopt},
      {"insert", {u"x", u"z"}, {u"x", u"y", u"z"}, PlanDiff{{1, 1}, {1, 2}}},
      {"delete run", {u"h", u"s1", u"s2", u"f"}, {u"h", u"f"}, PlanDiff{{1, 3}, {1, 1}}},
      {"replace", {u"a", u"stub-b", u"c"}, {u"a", u"whole-b", u"c"}, PlanDiff{{1, 2}, {1, 2}}},
      {"moved id", {u"a", u"b", u"c"}, {u"b", u"a", u"c"}, std::nullopt},
      {"suffix bounded by the shorter middle",
       {u"a", u"a"},
       {u"a", u"a", u"a"},
       PlanDiff{{2, 2}, {2, 3}}},
      {"from nothing", {}, {u"a"}, PlanDiff{{0, 0}, {0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(contiguousPlanDiff(c.before, c.after), c.diff);
  }
}

TEST(RenderedPaneCoordinator, appliesEachChangeWithTheLeastDisruptiveUpdate) {
  Fixture f;
  auto a = small(u"A", 0);
  auto b = small(u"B", 10);
  f.instance->sections.set({a, b});
  EXPECT_EQ(f.apply({.sectionsChanged = true}), PlanApplyOutcome::fullReload);
  EXPECT_EQ(f.view.take(), (Calls{"resetHeights", "reloadData", "layout"}));
  EXPECT_EQ(f.apply({}), PlanApplyOutcome::unchanged);
  EXPECT_TRUE(f.view.take().empty());

  // The metadata changed: only the metadata row's id moves.
  f.coordinator.leadingChromeCount = 2;
  EXPECT_EQ(f.apply({}), PlanApplyOutcome::fullReload) << "a new row is a new list";
  f.view.take();
  f.coordinator.metadataChromeRevision = 1;
  const int64_t flashes = f.coordinator.copyFlashGeneration;
  EXPECT_EQ(f.apply({}), PlanApplyOutcome::itemReloads);
  EXPECT_EQ(f.view.take(), (Calls{"forget 1", "reload 1", "layout"}));
  EXPECT_EQ(f.coordinator.copyFlashGeneration, flashes + 1);

  // Two whole sections swap places: both reload in place...
  f.instance->sections.set({b, a});
  EXPECT_EQ(f.apply({.sectionsChanged = true}), PlanApplyOutcome::itemReloads);
  EXPECT_EQ(f.view.take(), (Calls{"forget 2", "forget 3", "reload 2 3", "layout"}));
  // ...but while converging the diff's middles share ids, which only a full reload can show.
  f.instance->sections.set({a, b});
  EXPECT_EQ(f.apply({.sectionsChanged = true, .converging = true}), PlanApplyOutcome::fullReload);
  EXPECT_EQ(f.view.take(), (Calls{"resetHeights", "reloadData", "layout"}));
  EXPECT_EQ(f.coordinator.lastAppliedPlanIDs().size(), 5u);
}

TEST(RenderedPaneCoordinator, aBuiltSectionReplacesItsStubInOneRunOnlyWhileConverging) {
  for (bool converging : {true, false}) {
    SCOPED_TRACE(converging ? "converging" : "settled");
    Fixture f;
    auto a = small(u"A", 0);
    f.instance->sections.set({a});
    f.instance->windowedStubDescriptors =
        std::vector<StubDescriptor>{{.sectionID = u"B", .descriptorIndex = 1, .startLine = 10}};
    f.apply({.sectionsChanged = true});
    f.view.take();

    f.instance->sections.set({a, small(u"B", 10)});
    f.instance->windowedStubDescriptors.reset();
    const auto outcome = f.apply({.sectionsChanged = true, .converging = converging});
    if (converging) {
      EXPECT_EQ(outcome, PlanApplyOutcome::batchUpdate);
      EXPECT_EQ(f.view.take(), (Calls{"batch -2..3 +2..3"}));
    } else {
      EXPECT_EQ(outcome, PlanApplyOutcome::fullReload);
      EXPECT_EQ(f.view.take(), (Calls{"resetHeights", "reloadData", "layout"}));
    }
  }
}

TEST(RenderedPaneCoordinator, collapsingASlicedSectionIsOneAnimatedRun) {
  Fixture f;
  auto before = small(u"A", 0);
  auto sliced = makeSection(
      u"B", u"B", 10,
      {makeGroup(u"g1", looseRun(21, 11)), makeGroup(u"g2", {block(Kind::codeBlock, 40)})});
  auto after = small(u"C", 50);
  f.instance->sections.set({before, sliced, after});
  f.apply({.sectionsChanged = true});
  f.view.take();
  ASSERT_EQ(f.coordinator.unitCount(), 8);  // chrome, A, head, 3 slices, C, footer

  f.instance->collapsedSections.set({u"B"});
  f.view.visible = {0, 1, 2, 3};
  EXPECT_EQ(f.apply({.collapseChanged = true, .collapseOnly = true}),
            PlanApplyOutcome::batchUpdate);
  EXPECT_EQ(f.view.take(), (Calls{"batch -3..6 +3..3 animated"}));
  ASSERT_EQ(f.view.completions.size(), 1u);
  f.view.completions.front()();
  EXPECT_EQ(f.view.take(), (Calls{"reload 1 2 3"})) << "the whole and heading units on screen";

  // The same ids with another collapse set: the visible cells redraw, nothing else moves.
  f.instance->collapsedSections.set({u"B", u"Nothing"});
  EXPECT_EQ(f.apply({.collapseChanged = true, .collapseOnly = true}), PlanApplyOutcome::unchanged);
  EXPECT_EQ(f.view.take(), (Calls{"reload 0 1 2 3"}));

  // Without the animation flag a collapse change that moves units reloads everything.
  f.instance->collapsedSections.set({});
  EXPECT_EQ(f.apply({.collapseChanged = true}), PlanApplyOutcome::fullReload);
}

TEST(RenderedPaneCoordinator, aSliceOfOtherContentReloadsAlone) {
  Fixture f;
  auto group = makeGroup(u"g", looseRun(21, 1));
  auto section = makeSection(u"S", u"S", 0, {group});
  f.instance->sections.set({section});
  f.apply({.sectionsChanged = true});
  f.view.take();
  // The first item of the second slice is now on another line: same counts, same kinds.
  auto chunks = looseRun(20, 1);
  chunks.push_back(test::loose(99));
  group->setChunkNodes(chunks);
  EXPECT_EQ(f.apply({}), PlanApplyOutcome::itemReloads);
  EXPECT_EQ(f.view.take(), (Calls{"forget 3", "reload 3", "layout"}));
}

TEST(RenderedPaneCoordinator, keepsTheTopUnitInPlaceWhileSectionsAboveAreBuilt) {
  Fixture f;
  auto c = small(u"C", 20);
  f.instance->sections.set({c});
  f.instance->windowedStubDescriptors =
      std::vector<StubDescriptor>{{.sectionID = u"A", .descriptorIndex = 0, .startLine = 0},
                                  {.sectionID = u"B", .descriptorIndex = 1, .startLine = 10}};
  f.apply({.sectionsChanged = true});
  f.view.take();
  // chrome 0..40, stub A 40..140, stub B 140..240, C 240..400, footer.
  f.view.tops = {0, 40, 140, 240, 400};
  f.view.heights = {40, 100, 100, 160, 50};
  f.view.top = 300;

  f.instance->sections.set({small(u"A", 0), small(u"B", 10), c});
  f.instance->windowedStubDescriptors.reset();
  f.coordinator.rebuildSlicePlan();
  EXPECT_EQ(f.coordinator.applySlicePlanKeepingTopAnchor(f.view, true),
            PlanApplyOutcome::batchUpdate);
  EXPECT_EQ(f.view.take(), (Calls{"layout", "batch -1..3 +1..3"}));
  // After the update the built sections are taller: C moved down to 500.
  f.view.tops = {0, 40, 260, 500, 660};
  ASSERT_EQ(f.view.completions.size(), 1u);
  f.view.completions.front()();
  EXPECT_EQ(f.view.take(), (Calls{"scrollTo 560"}));

  EXPECT_EQ(f.coordinator.applySlicePlanKeepingTopAnchor(f.view, false),
            PlanApplyOutcome::unchanged);
}

TEST(RenderedPaneCoordinator, aStubAtTheTopOrNoScrollViewGivesNoAnchorAndAFullReload) {
  for (std::optional<double> top : {std::optional<double>(150), std::optional<double>()}) {
    Fixture f;
    auto c = small(u"C", 20);
    f.instance->sections.set({c});
    f.instance->windowedStubDescriptors =
        std::vector<StubDescriptor>{{.sectionID = u"A", .descriptorIndex = 0, .startLine = 0},
                                    {.sectionID = u"B", .descriptorIndex = 1, .startLine = 10}};
    f.apply({.sectionsChanged = true});
    f.view.take();
    f.view.tops = {0, 40, 140, 240, 400};
    f.view.heights = {40, 100, 100, 160, 50};
    f.view.top = top;
    // A is built, B is still a stub, and the unit at the visible top is B's.
    f.instance->sections.set({small(u"A", 0), c});
    f.coordinator.rebuildSlicePlan();
    EXPECT_EQ(f.coordinator.applySlicePlanKeepingTopAnchor(f.view, true),
              PlanApplyOutcome::fullReload);
    EXPECT_TRUE(f.view.completions.empty());
  }
}

TEST(RenderedPaneCoordinator, gapsDependOnTheNeighboursAndTheSectionSheet) {
  Fixture f;
  auto a = small(u"A", 0);
  auto sliced = makeSection(
      u"B", u"B", 10, {makeGroup(u"g1", looseRun(25, 11)), makeGroup(u"g2", looseRun(2, 40))});
  auto c = small(u"C", 50);
  f.instance->sections.set({a, sliced, c});
  f.coordinator.rebuildSlicePlan();
  // 0 chrome, 1 whole-A, 2 head-B, 3 B g1 (0,20), 4 B g1 (20,5), 5 B g2, 6 whole-C, 7 footer
  ASSERT_EQ(f.coordinator.unitCount(), 8);
  struct Case {
    std::optional<RenderedSectionDecorationKind> sheet;
    std::vector<double> gaps;  // above items 0..8
  };
  const std::vector<Case> cases = {
      {std::nullopt, {0, 28, 28, 12, 6, 16, 28, 28, 0}},
      {RenderedSectionDecorationKind::spine, {0, 28, 28, 12, 6, 16, 28, 28, 0}},
      {RenderedSectionDecorationKind::cards, {0, 20, 34, 12, 6, 16, 34, 28, 0}},
      {RenderedSectionDecorationKind::bordered, {0, 20, 34, 12, 6, 16, 34, 28, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet ? static_cast<int>(*c.sheet) : -1);
    f.coordinator.sectionSheetKind = c.sheet;
    std::vector<double> gaps;
    for (int64_t i = 0; i <= 8; ++i) gaps.push_back(f.coordinator.spacingBeforeItem(i));
    EXPECT_EQ(gaps, c.gaps);
  }
  EXPECT_EQ(f.coordinator.spacingBeforeItem(-1), 0);
  std::vector<bool> headed;
  for (int64_t i = -1; i <= 8; ++i) headed.push_back(f.coordinator.itemStartsWithSectionHeading(i));
  EXPECT_EQ(headed,
            (std::vector<bool>{false, false, true, true, false, false, false, true, false, false}));
}

TEST(RenderedPaneCoordinator, theAnchorSinkWritesIntoTheInstanceAndWakesAWaitingFollow) {
  Fixture f;
  struct Host : AnchorHost {
    [[nodiscard]] uint64_t anchorHostID() const override { return 1; }
    [[nodiscard]] std::optional<double> originYInCollectionView() const override { return 100; }
  } host;
  std::vector<kf::Text> continued;
  f.instance->continueFollow = [&](const kf::Text& reason) { continued.push_back(reason); };
  f.instance->activeFollowLine = 7;
  f.instance->followAwaitingAnchor = true;

  f.coordinator.anchorSink().publish({{4, 5}}, host);
  EXPECT_EQ(f.instance->anchorFrames, (std::map<int64_t, double>{{4, 105}}));
  EXPECT_TRUE(f.instance->followAwaitingAnchor) << "another line than the one followed";

  f.coordinator.anchorSink().publish({{7, 20}}, host);
  EXPECT_EQ(f.instance->anchorFrames, (std::map<int64_t, double>{{7, 120}}));
  EXPECT_FALSE(f.instance->followAwaitingAnchor);
  EXPECT_TRUE(continued.empty()) << "the follow goes on on a later turn";
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !continued.empty(); }, 10));
  EXPECT_EQ(continued, std::vector<kf::Text>{u"publish"});

  f.coordinator.anchorSink().unpublish(host);
  EXPECT_TRUE(f.instance->anchorFrames.empty());

  // A follow generation, when given, must be the follow's own.
  f.instance->followAwaitingAnchor = true;
  f.instance->activeFollowGeneration = 3;
  f.instance->handleAnchorPublished(7, 2, u"scroll");
  EXPECT_TRUE(f.instance->followAwaitingAnchor);
  f.instance->handleAnchorPublished(7, 3, u"scroll");
  EXPECT_FALSE(f.instance->followAwaitingAnchor);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return continued.size() == 2; }, 10));
  EXPECT_EQ(continued.back(), u"scroll");
}

TEST(RenderedPaneCoordinator, editedLinesRemeasureTheUnitsShowingThem) {
  struct Case {
    const char* name;
    bool active;
    CellRequery cell;
    std::map<int64_t, double> heights;
    std::set<int64_t> pending;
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
    f.coordinator.viewCache().storeView(bView, {.section = big->serial()}, 1);
    f.coordinator.viewCache().storeView(aView, {.section = a->serial()}, 1);

    RenderedListLayout layout;
    layout.selfSizedHeights = {{3, 50}, {4, 60}};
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
    const std::vector<int64_t> expectedAsks =
        c.active ? std::vector<int64_t>{3, 4} : std::vector<int64_t>{};
    EXPECT_EQ(asked, expectedAsks);
    EXPECT_TRUE(bView->isCachedDirty);
    EXPECT_FALSE(aView->isCachedDirty);
  }
}

// A sliced section whose stub sat above the visible top: the update inserts more units than it
// deletes, so every unit below moves to a later index.
TEST(RenderedPaneCoordinator, theTopAnchorNamesTheUnitTheViewShowsAtTheTop) {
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
        std::vector<StubDescriptor>{{.sectionID = u"A", .descriptorIndex = 0, .startLine = 0}};
    f.apply({.sectionsChanged = true});
    f.view.take();
    f.view.tops = c.tops;
    f.view.heights = c.heights;
    f.view.top = c.visibleTop;

    f.instance->sections.set(
        {makeSection(u"A", u"A", 0, {makeGroup(u"ga", looseRun(21, 1))}), sectionC});
    f.instance->windowedStubDescriptors.reset();
    f.coordinator.rebuildSlicePlan();
    ASSERT_EQ(ids(f.coordinator)[4], "whole-C");
    const auto outcome = f.coordinator.applySlicePlanKeepingTopAnchor(f.view, true);
    if (!c.scroll) {
      EXPECT_EQ(outcome, PlanApplyOutcome::fullReload);
      continue;
    }
    EXPECT_EQ(outcome, PlanApplyOutcome::batchUpdate);
    EXPECT_EQ(f.view.take(), (Calls{"layout", "batch -1..2 +1..4"}));
    f.view.tops = {0, 40, 100, 300, 420, 600};
    ASSERT_EQ(f.view.completions.size(), 1u);
    f.view.completions.front()();
    EXPECT_EQ(f.view.take(), Calls{*c.scroll});
  }
}

// Units: 0 chrome, 1 whole A (lines 0..3), 2 head B (line 10), 3 slice B 11..30, 4 slice B 31,
// 5 footer. Without a sheet the gaps are 28, 28, 12, 6, 28.
struct PaneFixture : Fixture {
  RenderedListLayout layout;
  std::vector<ListInvalidation> invalidations;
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
  EXPECT_EQ(p.layout.cumulativeY(), (std::vector<double>{0, 128, 256, 368, 474, 602}));
  EXPECT_EQ(p.coordinator.yOffset(31), 474 + 50);
  EXPECT_EQ(p.coordinator.yOffset(15), 368 + 100 * 4.5 / 20);
  EXPECT_EQ(p.coordinator.firstSectionTop(), 128);

  // A sheet of cards reaches the gaps and the cards: one card per section.
  RenderedSectionSheetConfiguration cards{.kind = RenderedSectionDecorationKind::cards};
  EXPECT_TRUE(p.coordinator.applySectionSheetConfiguration(cards));
  EXPECT_EQ(p.coordinator.sectionSheetKind, RenderedSectionDecorationKind::cards);
  p.layout.prepareLayout();
  EXPECT_EQ(p.layout.cumulativeY(), (std::vector<double>{0, 120, 254, 366, 472, 600}));
  EXPECT_EQ(p.layout.sectionCardRanges(),
            (std::vector<RenderedListLayout::SectionCardRange>{{1, 1}, {2, 4}}));

  // Without estimates the layout falls back to 80 a unit.
  p.coordinator.unitEstimates = {};
  EXPECT_EQ(p.coordinator.layoutDataSource().estimatedHeightForItem(1), 80);

  // A layout attached later learns nothing new, but its sheet kind is copied.
  RenderedListLayout other;
  other.setSectionSheetConfiguration(
      RenderedSectionSheetConfiguration{.kind = RenderedSectionDecorationKind::spine});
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
  kf::FakeMainLoopClock::settle();
  RenderedSectionSheetConfiguration sheet{.kind = RenderedSectionDecorationKind::cards};
  EXPECT_TRUE(p.coordinator.applySectionSheetConfiguration(sheet));
  sheet.kind = RenderedSectionDecorationKind::spine;
  EXPECT_TRUE(p.coordinator.applySectionSheetConfiguration(sheet));
  EXPECT_FALSE(p.coordinator.applySectionSheetConfiguration(sheet)) << "equal: no change";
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
    RenderedPaneCoordinator coordinator(p.instance);
    coordinator.attachLayout(&layout);
    coordinator.scheduleSectionSheetInvalidation();
  }
  EXPECT_EQ(layout.dataSource, nullptr);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(calls, 0);
}

TEST(RenderedPaneCoordinator, aGeometryRefreshResetsHeightsOnlyWhenMediaSizingChangedWhileActive) {
  PaneFixture p;
  auto& metrics = p.coordinator.paneMetrics();
  p.coordinator.refreshPaneGeometry();
  EXPECT_FALSE(p.coordinator.envBag) << "no bag: nothing to refresh";
  p.coordinator.envBag = EnvironmentBag{};

  struct Step {
    const char* name;
    bool active;
    std::optional<LayoutRect> visible;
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
  RenderSettings settings(store);
  settings.renderedContentMaxWidth.set(600);
  EnvironmentBag bag;
  bag.settings = &settings;
  p.visible = LayoutRect{.width = 1000, .height = 800};
  EXPECT_EQ(p.coordinator.environmentWithPaneGeometry(bag).horizontalContentPadding, 200);
}

TEST(RenderedPaneCoordinator, aCopyFlashCoversTheSectionNearTheVisibleAreaForFourTenths) {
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
    p.coordinator.unitEstimates.estimatedHeight = [](int64_t) { return 100.0; };
    p.layout.prepareLayout();
    p.coordinator.envBag = EnvironmentBag{.horizontalContentPadding = 24};
    p.coordinator.envBag->theme.copyFlash = kf::Rgba{.red = 1, .green = 0.5, .blue = 0};
    p.visible = c.visible;
    p.coordinator.flashCopiedSection(c.section);
    const auto& shown = p.coordinator.copyFlashOverlay.get();
    ASSERT_EQ(shown.has_value(), c.frame.has_value());
    EXPECT_EQ(p.coordinator.copyFlashGeneration, c.frame ? 1 : 0);
    if (!shown) continue;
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
  const auto connection = p.coordinator.copyFlashOverlay.changed().connect([&] {
    const auto& shown = p.coordinator.copyFlashOverlay.get();
    seen.push_back(shown ? std::optional(shown->generation) : std::nullopt);
  });
  p.coordinator.flashCopiedSection(u"B");
  clock.advance(0.2);
  p.coordinator.flashCopiedSection(u"A");
  clock.advance(0.3);
  EXPECT_EQ(seen, (std::vector<std::optional<int64_t>>{1, 2}));
  p.coordinator.endCopyFlash(1);
  EXPECT_TRUE(p.coordinator.copyFlashOverlay.get()) << "a stale end leaves the newer flash";
  clock.advance(0.1);
  EXPECT_EQ(seen, (std::vector<std::optional<int64_t>>{1, 2, std::nullopt}));

  int cancels = 0;
  p.coordinator.copyFlashCanceller = [&] { ++cancels; };
  p.coordinator.flashCopiedSection(u"B");
  p.coordinator.cancelCopyFlash();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(p.coordinator.copyFlashGeneration, 4);
  clock.advance(1);
  EXPECT_EQ(seen, (std::vector<std::optional<int64_t>>{1, 2, std::nullopt, 3, std::nullopt}));
}

TEST(RenderedPaneCoordinator, theMetadataToggleFlipsTheNotesRememberedState) {
  Fixture f;
  auto session = editor::NoteSessionState::create(std::nullopt);
  EnvironmentBag bag;
  bag.noteSessionState = session;
  bag.noteCreatedAt = kf::Date{};

  f.coordinator.toggleMetadataExpanded(bag);
  EXPECT_TRUE(session->metadataExpandedStates.get().empty()) << "no note: nothing to remember";

  f.instance->vaultPath.set(u"a.md");
  f.coordinator.toggleMetadataExpanded(bag);
  EXPECT_EQ(f.coordinator.leadingChromeCountFor(bag), 2);
  f.coordinator.toggleMetadataExpanded(bag);
  EXPECT_EQ(f.coordinator.leadingChromeCountFor(bag), 1);
  EXPECT_EQ(session->metadataExpandedStates.get(), (std::map<std::string, bool>{{"a.md", false}}));

  bag.noteSessionState.reset();
  f.coordinator.toggleMetadataExpanded(bag);
  f.coordinator.toggleSectionCollapse(std::nullopt);
  EXPECT_TRUE(f.instance->collapsedSections.get().empty());
}

}  // namespace
}  // namespace kestrow::rendered
