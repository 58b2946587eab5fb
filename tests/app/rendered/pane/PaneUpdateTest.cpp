/*
 * Runs the pane updater against a list view that writes down each request as text, and compares
 * those texts and the returned report with what a change should cause. A test applies one
 * environment, empties the record with take(), changes the instance or the environment, and
 * updates again, so that what is left belongs to the second change. The fixture keeps coordinator,
 * layout and updater alive between updates, since the updater decides by comparing with what it
 * applied last. Work meant for the main loop is either held in the fixture's queue or run by
 * settling the fake loop.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/CollectionPort.h"
#include "app/rendered/pane/PaneUpdate.h"
#include "app/rendered/pane/RenderedListLayout.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/pane/PaneTestSections.h"

namespace kestrow::rendered {
namespace {

using test::looseRun;
using test::makeGroup;
using test::makeSection;

// Counts what the update asks of the list view.
class CountingCollection : public CollectionPort {
 public:
  // Tests compare the whole list, so an extra request or another order fails as surely as a
  // missing one.
  std::vector<std::string> calls;
  // Fixed whatever the plan holds, which is why a reload of the visible items reads "reload 0 1 2"
  // in the tests below.
  std::vector<int64_t> visible{0, 1, 2};

  [[nodiscard]] std::vector<int64_t> visibleItems() const override { return visible; }
  void reloadItems(const std::vector<int64_t>& items) override {
    std::string call = "reload";
    for (int64_t i : items) call += " " + std::to_string(i);
    calls.push_back(call);
  }
  // The last argument, a callback, is dropped and never run, so nothing that depends on it can be
  // seen through this view. Just the collapse animation leaves a mark in the text.
  void performBatchUpdate(ItemRange deletes, ItemRange inserts, BatchAnimation animation,
                          std::function<void()>) override {
    calls.push_back("batch -" + std::to_string(deletes.start) + ".." + std::to_string(deletes.end) +
                    " +" + std::to_string(inserts.start) + ".." + std::to_string(inserts.end) +
                    (animation == BatchAnimation::collapse ? " animated" : ""));
  }
  void reloadData() override { calls.push_back("reloadData"); }
  void layoutIfNeeded() override {}
  void forgetSelfSizedHeight(int64_t item) override {
    calls.push_back("forget " + std::to_string(item));
  }
  // Leaves no trace in `calls`; the tests follow height resets through the layout's own counter
  // instead.
  void resetSelfSizedHeights() override {}
  [[nodiscard]] std::optional<double> visibleTop() override { return 0.0; }
  [[nodiscard]] std::vector<double> itemTops() const override { return {}; }
  [[nodiscard]] std::vector<double> itemHeights() const override { return {}; }
  [[nodiscard]] std::optional<double> itemFrameTop(int64_t) const override { return 0.0; }
  void scrollTo(double) override {}
};

// Members are built in this order, and the updater takes the coordinator and the layout, so both
// must stay declared above it. The callbacks set in the constructor capture `this`, and the
// coordinator is given the layout's address, so a fixture has to stay where it was made.
struct Fixture {
  std::shared_ptr<NoteRenderInstance> instance = std::make_shared<NoteRenderInstance>();
  RenderedPaneCoordinator coordinator{instance};
  RenderedListLayout layout;
  RenderedPaneUpdater updater{coordinator, layout};
  CountingCollection view;
  std::vector<std::function<void()>> posted;
  int invalidations = 0;

  Fixture() {
    coordinator.attachLayout(&layout);
    // Posted work is held back until runPosted(), which lets a test look at the state in between.
    updater.postToMain = [this](std::function<void()> work) { posted.push_back(std::move(work)); };
    layout.invalidate = [this](const ListInvalidation& inv) {
      // Invalidations of single items are not counted.
      if (inv.all) ++invalidations;
    };
    instance->sections.set({makeSection(u"a", u"A", 0, {makeGroup(u"ga", looseRun(3, 1))}),
                            makeSection(u"b", u"B", 5, {makeGroup(u"gb", looseRun(25, 6))})});
  }
  // Gives equal values on each call, so two updates with an unedited bag() differ in nothing the
  // environment holds.
  static EnvironmentBag bag() {
    EnvironmentBag bag;
    bag.theme.id = u"paper";
    bag.displayTitle = {u"Note", false};
    bag.bottomInset = 40;
    return bag;
  }
  PaneUpdateReport update(const EnvironmentBag& b, bool active = true,
                          std::optional<RenderedSectionSheetConfiguration> sheet = std::nullopt,
                          int64_t media = 0) {
    return updater.applyUpdate(&view, active, b, sheet, media);
  }
  // Hands over the record and leaves it empty, so the next check sees the requests made after this
  // one.
  std::vector<std::string> take() { return std::exchange(view.calls, {}); }
  void runPosted() {
    // The queue is emptied before the work runs: work that posts again lands in the new queue and
    // waits for the next call, and the list being walked does not change under the loop.
    for (auto& work : std::exchange(posted, {})) work();
  }
};

// The second update gets an equal bag and the same instance, so each flag must be false, the view
// must hear nothing and the counters must stand still. The first one has nothing to compare with
// and must do it all, with one reloadData and one whole invalidation.
TEST(PaneUpdate, aFirstUpdateBuildsEverythingAndAnIdenticalOneDoesNothing) {
  Fixture f;
  const auto first = f.update(Fixture::bag());
  EXPECT_TRUE(first.planRebuilt);
  EXPECT_TRUE(first.layoutInvalidated);
  EXPECT_TRUE(first.envGenerationBumped);
  EXPECT_EQ(first.outcome, PlanApplyOutcome::fullReload);
  EXPECT_EQ(f.take(), (std::vector<std::string>{"reloadData"}));
  EXPECT_EQ(f.invalidations, 1);

  // Taken after the first update, which moves these counters itself.
  const int64_t generation = f.coordinator.viewCacheEnvGeneration;
  const int64_t rebuilds = f.layout.resetSelfSizedHeightsCallCountForTesting;
  const auto again = f.update(Fixture::bag());
  EXPECT_FALSE(again.planRebuilt);
  EXPECT_FALSE(again.layoutInvalidated);
  EXPECT_FALSE(again.envGenerationBumped);
  EXPECT_EQ(again.outcome, PlanApplyOutcome::unchanged);
  EXPECT_TRUE(f.take().empty());
  EXPECT_EQ(f.invalidations, 1);
  EXPECT_EQ(f.coordinator.viewCacheEnvGeneration, generation);
  EXPECT_EQ(f.layout.resetSelfSizedHeightsCallCountForTesting, rebuilds);
}

// Each case starts from a new fixture that has already applied the plain bag, so the recorded
// calls answer the one change alone. The plan and the environment are expected to move
// independently: a theme change leaves the plan, and a collapse leaves the environment generation.
TEST(PaneUpdate, eachChangeReachesTheListViewWithItsOwnReaction) {
  struct Case {
    const char* name;
    std::function<void(Fixture&, EnvironmentBag&)> change;
    std::vector<std::string> calls;
    bool planRebuilt;
    bool envBumped;
  };
  // The collapse state is given by heading, not by id: "B" is the heading of the section whose id
  // is "b".
  const std::vector<Case> cases = {
      {"the collapse state of a sliced section: one animated run",
       [](Fixture& f, EnvironmentBag&) { f.instance->collapsedSections.set({u"B"}); },
       {"batch -3..5 +3..3 animated"},
       true,
       false},
      {"the title override alone: the title row",
       [](Fixture&, EnvironmentBag& b) {
         b.displayTitle = {u"Other", false};
       },
       {"reload 0"},
       false,
       false},
      {"the environment: the visible items",
       [](Fixture&, EnvironmentBag& b) { b.theme.id = u"ink"; },
       {"reload 0 1 2"},
       false,
       true},
      {"the media refresh generation counts as the environment",
       [](Fixture&, EnvironmentBag&) {},
       {"reload 0 1 2"},
       false,
       true},
      {"another section in the place of one, their count the same: its units",
       [](Fixture& f, EnvironmentBag&) {
         auto sections = f.instance->sections.get();
         // Same heading line and three items again, so the number of units stays and a count alone
         // would not show the change. Unit 1 now shows another section, so its measured height is
         // forgotten before the unit is reloaded.
         sections[0] = makeSection(u"c", u"C", 0, {makeGroup(u"gc", looseRun(3, 1))});
         f.instance->sections.set(std::move(sections));
         f.instance->bumpRebuildGeneration();
       },
       {"forget 1", "reload 1"},
       true,
       false},
      {"the first creation date: a new signature and the title row",
       [](Fixture&, EnvironmentBag& b) { b.noteCreatedAt = kf::Date{}; },
       {"reload 0"},
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.update(Fixture::bag());
    f.take();
    auto bag = Fixture::bag();
    c.change(f, bag);
    // The media case edits nothing in its `change`; it is found by the word "media" in its name
    // and gets generation 1 instead of 0. Renaming that case, or using the word in another,
    // changes what is tested.
    const int64_t media = std::string(c.name).find("media") != std::string::npos ? 1 : 0;
    const uint64_t revision = f.coordinator.metadataChromeRevision;
    const auto report = f.update(bag, true, std::nullopt, media);
    EXPECT_EQ(f.take(), c.calls);
    EXPECT_EQ(report.planRebuilt, c.planRebuilt);
    EXPECT_EQ(report.envGenerationBumped, c.envBumped);
    // The revision goes up by one for the case that sets a creation date and must stay put for the
    // others.
    EXPECT_EQ(f.coordinator.metadataChromeRevision, revision + (bag.noteCreatedAt ? 1 : 0));
  }
}

// Directives that only moved are the environment for a host that does not check its bodies
// against their lines; a host that does is left to it.
TEST(PaneUpdate, movedFindDirectivesReloadOnlyForAHostThatDoesNotFollowThem) {
  for (const bool follows : {false, true}) {
    SCOPED_TRACE(follows ? "the host follows moved lines" : "the host does not");
    Fixture f;
    f.updater.hostFollowsMovedFindLines = follows;
    auto bag = Fixture::bag();
    bag.findDirectives = {{.searchTerm = u"cat", .lineNumber = 20}};
    f.update(bag);
    f.take();
    bag.findDirectives = {{.searchTerm = u"cat", .lineNumber = 21}};
    const auto moved = f.update(bag);
    EXPECT_EQ(moved.findLinesMoved, follows);
    EXPECT_EQ(moved.envGenerationBumped, !follows);
    EXPECT_EQ(f.take(),
              follows ? std::vector<std::string>{} : std::vector<std::string>{"reload 0 1 2"});
    // Another term is another environment for both.
    bag.findDirectives = {{.searchTerm = u"cow", .lineNumber = 21}};
    // The line stays at 21 here, so the term is the one difference from the update before.
    const auto changed = f.update(bag);
    EXPECT_FALSE(changed.findLinesMoved);
    EXPECT_TRUE(changed.envGenerationBumped);
    EXPECT_EQ(f.take(), (std::vector<std::string>{"reload 0 1 2"}));
  }
}

// Walks one pending media reset through the states that hold it back: the pane inactive, then
// active during a live resize, then active and still. The flag on the coordinator has to survive
// until the last of these.
TEST(PaneUpdate, paneGeometryWaitsForActivityAndTheEndOfALiveResize) {
  Fixture f;
  bool resizing = false;
  f.layout.liveResizingProvider = [&] { return resizing; };
  auto bag = Fixture::bag();
  f.update(bag, false);
  f.take();

  bag.mediaMaxHeight = 250;  // while inactive: remembered, nothing invalidated
  EXPECT_FALSE(f.update(bag, false).layoutInvalidated);
  EXPECT_TRUE(f.coordinator.hasDeferredMediaSizingReset);
  EXPECT_TRUE(f.take().empty());

  resizing = true;  // active, but resizing: still waiting
  // The bag is the one from the update before; going active is not enough while the resize lasts.
  EXPECT_FALSE(f.update(bag, true).layoutInvalidated);
  EXPECT_TRUE(f.coordinator.hasDeferredMediaSizingReset);

  auto inset = bag;  // a new bottom inset invalidates even while resizing
  inset.bottomInset = 60;
  EXPECT_TRUE(f.update(inset, true).layoutInvalidated);
  // The invalidation for the inset does not use up the waiting media reset.
  EXPECT_TRUE(f.coordinator.hasDeferredMediaSizingReset);

  resizing = false;
  // Nothing in the bag changed since the last update, so this invalidation comes from the deferred
  // reset alone.
  EXPECT_TRUE(f.update(inset, true).layoutInvalidated);
  EXPECT_FALSE(f.coordinator.hasDeferredMediaSizingReset);
}

TEST(PaneUpdate, goingInactiveEmptiesTheCacheAndComingBackReloadsTheVisibleItems) {
  Fixture f;
  f.update(Fixture::bag());
  // Puts one view into the cache by hand, so that the count of 0 below shows an emptied cache and
  // not one that was never filled.
  f.coordinator.viewCache().storeView(
      std::make_shared<HostedBody>(),
      ViewCacheKey{.section = 1, .unit = WholeUnitKey{}, .widthBucket = 600}, 100);
  f.take();
  const auto off = f.update(Fixture::bag(), false);
  EXPECT_TRUE(off.viewCacheEmptied);
  EXPECT_EQ(f.coordinator.viewCache().count(), 0);
  // No outcome at all, which is different from `unchanged`: while inactive no plan is applied to
  // the list.
  EXPECT_FALSE(off.outcome);
  EXPECT_TRUE(f.take().empty());

  const auto on = f.update(Fixture::bag(), true);
  // The plan is the same as before, yet the visible items are reloaded, because the views kept for
  // them went with the cache.
  EXPECT_EQ(on.outcome, PlanApplyOutcome::unchanged);
  EXPECT_EQ(f.take(), (std::vector<std::string>{"reload 0 1 2"}));
}

// Counts height resets as a difference from `before`, since the first update may reset them too.
// The rebuild generation is bumped in each case, so the first case shows that a rebuild by itself
// does not cost the measured heights.
TEST(PaneUpdate, measuredHeightsGoAfterADisplaySettingsReloadOnceThePaneIsActive) {
  struct Case {
    const char* name;
    bool displaySettingsChanged;
    bool active;
    int64_t resetsAtOnce;
    int64_t resetsWhenActiveAgain;
  };
  const Case cases[] = {
      {.name = "a rebuild alone keeps them",
       .displaySettingsChanged = false,
       .active = true,
       .resetsAtOnce = 0,
       .resetsWhenActiveAgain = 0},
      {.name = "active: at once",
       .displaySettingsChanged = true,
       .active = true,
       .resetsAtOnce = 1,
       .resetsWhenActiveAgain = 0},
      {.name = "inactive: when it is shown again",
       .displaySettingsChanged = true,
       .active = false,
       .resetsAtOnce = 0,
       .resetsWhenActiveAgain = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.update(Fixture::bag());
    f.take();
    const int64_t before = f.layout.resetSelfSizedHeightsCallCountForTesting;
    if (c.displaySettingsChanged) {
      f.instance->displaySettingsGeneration.set(f.instance->displaySettingsGeneration.get() + 1);
    }
    f.instance->bumpRebuildGeneration();
    const auto report = f.update(Fixture::bag(), c.active);
    // For an inactive pane the rebuild is left open; the check binds the active cases.
    EXPECT_TRUE(report.planRebuilt || !c.active);
    EXPECT_EQ(report.layoutInvalidated, c.resetsAtOnce == 1);
    EXPECT_EQ(f.layout.resetSelfSizedHeightsCallCountForTesting - before, c.resetsAtOnce);
    if (!c.active) {
      // The same bag again, now active: a reset that was put off must run here, once.
      f.update(Fixture::bag(), true);
      EXPECT_EQ(f.layout.resetSelfSizedHeightsCallCountForTesting - before,
                c.resetsWhenActiveAgain);
    }
  }
}

// Both flags are set by hand after an inactive update, as if heights had been measured at an old
// width. Coming back active clears the stale mark either way, but the rebuild is reported just
// when needsRebuild was already set.
TEST(PaneUpdate, aStaleWidthRebuildRunsOnlyWhenOneWasAlreadyDue) {
  for (const bool due : {true, false}) {
    SCOPED_TRACE(due ? "rebuild due" : "no rebuild due");
    Fixture f;
    f.updater.hasScrollView = [] { return true; };
    f.update(Fixture::bag(), false);
    f.layout.heightsMeasuredAtStaleWidth = true;
    f.layout.needsRebuild = due;
    const auto report = f.update(Fixture::bag(), true);
    EXPECT_EQ(report.ranStaleWidthRebuild, due);
    EXPECT_FALSE(f.layout.heightsMeasuredAtStaleWidth);
  }
}

TEST(PaneUpdate, sheetChangesWithinOneTurnInvalidateOnce) {
  kf::FakeMainLoopClock loop;
  Fixture f;
  f.update(Fixture::bag());
  // Lets the work left over from the first update finish, so that `before` does not miss an
  // invalidation still on its way.
  f.runPosted();
  kf::FakeMainLoopClock::settle();
  const int before = f.invalidations;
  RenderedSectionSheetConfiguration cards;
  RenderedSectionSheetConfiguration spine;
  spine.kind = RenderedSectionDecorationKind::spine;
  f.update(Fixture::bag(), true, cards);
  // The second change comes while the pane is inactive and before the loop has turned. It joins
  // the invalidation already scheduled, and its spine is the kind that remains.
  f.update(Fixture::bag(), false, spine);
  EXPECT_EQ(f.invalidations, before);
  EXPECT_TRUE(f.coordinator.sectionSheetInvalidationScheduled);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.invalidations, before + 1);
  EXPECT_EQ(f.coordinator.sectionSheetKind, RenderedSectionDecorationKind::spine);
}

// A section of another id in the place of one is another list of sections, though the count
// stays: the collapse state follows it (its heading was collapsed before it came).
TEST(PaneUpdate, aSectionOfAnotherIdInThePlaceOfOneChangesTheSections) {
  Fixture f;
  // No section has this heading yet; the entry waits for the one that arrives below.
  f.instance->collapsedSections.set({u"C"});
  f.update(Fixture::bag());
  auto sections = f.instance->sections.get();
  // Heading line and item count equal those of section b, so just the id, the heading and the
  // group id differ.
  sections[1] = makeSection(u"c", u"C", 5, {makeGroup(u"gc", looseRun(25, 6))});
  f.instance->sections.set(std::move(sections));
  f.instance->bumpRebuildGeneration();
  f.update(Fixture::bag());
  EXPECT_EQ(f.updater.lastAppliedSectionIds, (std::vector<kf::Text>{u"a", u"c"}));
  EXPECT_TRUE(f.coordinator.collapsedSectionIDs().contains(u"c"));
  // The title row, section a, the collapsed heading alone, the footer.
  EXPECT_EQ(f.coordinator.unitCount(), 4);
}

// Calls the updater directly, because Fixture::update() passes its view each time. The section ids
// are recorded even though no plan is built, so a later update has something to compare with.
TEST(PaneUpdate, withoutAListViewOnlyTheBookkeepingMoves) {
  Fixture f;
  const auto report = f.updater.applyUpdate(nullptr, true, Fixture::bag(), std::nullopt, 0);
  EXPECT_FALSE(report.planRebuilt);
  EXPECT_FALSE(report.outcome);
  EXPECT_EQ(f.updater.lastAppliedSectionIds, (std::vector<kf::Text>{u"a", u"b"}));
}

}  // namespace
}  // namespace kestrow::rendered
