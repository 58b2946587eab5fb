/*
 * Plans, diffs and applies the flat list of units that a rendered note is shown as, against a
 * recording collection view. A typical test sets sections, stubs or collapsed keys on the
 * fixture's instance, has the coordinator plan and apply, then checks both the returned outcome
 * and the calls the view logged. Taking the log empties it, so each expectation sees only what
 * came after the previous take. Completions are held by the view until a test runs them, which
 * lets a test change the layout in between. Expected numbers such as "reload 3" or "-2..3" are
 * positions in the flat list, counted from the title row at 0.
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
#include "core/document/ItemNode.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/instance/LoadingTestSupport.h"
#include "tests/app/rendered/pane/PaneTestSections.h"
#include "tests/app/rendered/pane/RenderedPaneCoordinatorFixture.h"

namespace kestrow::rendered {
namespace rendered_pane_coordinator_test {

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

TEST(RenderedPaneCoordinator, plansTheTitleRowTheSectionsAndTheFooter) {
  Fixture f;
  auto a = small(u"A", 0);
  auto big = makeSection(u"B", u"B", 10, {makeGroup(u"gb", looseRun(21, 11))});
  f.instance->sections.set({a, big});
  f.coordinator.rebuildSlicePlan();
  EXPECT_EQ(ids(f.coordinator),
            (std::vector<std::string>{"chrome-0", "whole-A", "head-B", "slice-B|gb|loose-n12|20",
                                      "slice-B|gb|loose-n32|1", "footer"}));
  // The line maps follow the new units: line 31 is the lone line of the second slice.
  EXPECT_EQ(f.coordinator.lineMaps().lineUnits.positionOf(31),
            (LinePosition{.flatIndex = 4, .fraction = 0.5}));

  // The second leading row carries the revision in its id ("chrome-1|r5") while the title row's id
  // stays "chrome-0", so a new revision changes the id of the metadata row and not that of the
  // title row.
  f.coordinator.leadingChromeCount = 2;
  f.coordinator.metadataChromeRevision = 5;
  // Collapsing B leaves its heading unit in the plan and drops both slices.
  f.instance->collapsedSections.set({u"B"});
  f.instance->windowedStubDescriptors =
      sharedStubs({{.sectionID = u"C", .descriptorIndex = 2, .startLine = 40}});
  // Has to come before the plan is made: planning reads the collapsed section ids worked out here,
  // not the keys set on the instance.
  f.coordinator.refreshCollapseMapping();
  f.coordinator.rebuildSlicePlan();
  EXPECT_EQ(ids(f.coordinator), (std::vector<std::string>{"chrome-0", "chrome-1|r5", "whole-A",
                                                          "head-B", "stub-C", "footer"}));
  EXPECT_EQ(f.coordinator.collapseKeyFor(u"B"), u"B");
}

// Collapsed sections are remembered by a key built from heading words, not by section id. These
// steps follow a key through duplicate headings and through a heading edited while its section is
// collapsed.
TEST(RenderedPaneCoordinator, aCollapseKeyIsTheOneThatCollapsedTheSectionOrMadeFromTheHeadings) {
  Fixture f;
  // Separates the heading from a count of the earlier sections with the same heading. The first
  // "A" has the key "A" alone, and the second gets "A", this character and "1".
  const kf::Text US(1, u'\u001F');
  const auto a = makeSection(u"a", u"A", 0, {});
  const auto c = makeSection(u"c", u"C", 20, {});
  f.instance->sections.set({a, makeSection(u"b", u"A", 10, {}), c});
  f.coordinator.refreshCollapseMapping();
  EXPECT_EQ(f.coordinator.collapseKeyFor(u"a"), u"A");
  EXPECT_EQ(f.coordinator.collapseKeyFor(u"b"), u"A" + US + u"1");
  EXPECT_EQ(f.coordinator.collapseKeyFor(u"none"), std::nullopt);

  f.instance->collapsedSections.set({u"A" + US + u"1"});
  f.coordinator.refreshCollapseMapping();
  // Only the second of the two sections headed "A" collapses, since the stored key carries its
  // count.
  EXPECT_EQ(f.coordinator.collapsedSectionIDs(), (std::set<kf::Text>{u"b"}));
  // The heading edited under the same id: the section stays collapsed until the mapping is
  // made again, and its key is still the one that collapsed it, so a toggle expands it.
  f.instance->sections.set({a, makeSection(u"b", u"B", 10, {}), c});
  EXPECT_EQ(f.coordinator.collapseKeyFor(u"b"), u"A" + US + u"1");
  EXPECT_EQ(f.coordinator.collapseKeyFor(u"c"), u"C");
  f.coordinator.refreshCollapseMapping();
  // The instance still holds the key with count 1, but just one section is headed "A" now, so no
  // section produces that key and nothing is collapsed.
  EXPECT_TRUE(f.coordinator.collapsedSectionIDs().empty());
  EXPECT_EQ(f.coordinator.collapseKeyFor(u"b"), u"B");
}

// The count starts at 1 for the title row. The metadata row adds one only if there is something to
// show (a creation date or own metadata) and the note's path is marked expanded in the session.
TEST(RenderedPaneCoordinator, theMetadataRowShowsWhenTheNoteHasMetadataAndItIsExpanded) {
  Fixture f;
  auto session = editor::NoteSessionState::create(std::nullopt);
  // A path missing from this map counts as collapsed, which the "never toggled" case relies on.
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
    // A new bag for each case, so that a creation date set by one case does not carry over into
    // the next.
    EnvironmentBag bag;
    bag.noteSessionState = session;
    if (c.createdAt) bag.noteCreatedAt = kf::Date{};
    EXPECT_EQ(f.coordinator.leadingChromeCountFor(bag), c.count);
  }
  // Without a session the expanded state cannot be looked up, so the row stays hidden even though
  // a date is present and "a.md" is marked expanded in the other bag's session.
  EnvironmentBag noSession;
  noSession.noteCreatedAt = kf::Date{};
  f.instance->vaultPath.set(u"a.md");
  EXPECT_EQ(f.coordinator.leadingChromeCountFor(noSession), 1);
}

TEST(RenderedPaneCoordinator, metadataSignaturesCompareDateAndValues) {
  const auto draft = markup::MetadataValues::normalized({}, {u"draft"}, {}, {});
  const MetadataChromeSignature none{};
  EXPECT_FALSE(none.hasContent());
  // A default date still counts as content: what matters is that a date is present, not which one
  // it is.
  EXPECT_TRUE((MetadataChromeSignature{.createdAt = kf::Date{}}).hasContent());
  EXPECT_TRUE((MetadataChromeSignature{.metadata = draft}).hasContent());
  EXPECT_NE(none, (MetadataChromeSignature{.createdAt = kf::Date{}}));
  EXPECT_NE(none, (MetadataChromeSignature{.metadata = draft}));
  // The two sides come from separate calls with the same input, so equal values must give equal
  // signatures. Otherwise the same metadata read again would look like a change.
  EXPECT_EQ((MetadataChromeSignature{.metadata = draft}),
            (MetadataChromeSignature{
                .metadata = markup::MetadataValues::normalized({}, {u"draft"}, {}, {})}));
}

// Covers the two ways an id change can avoid a full reload. The first lists the positions to
// reload in place, and the second finds a single run to remove and insert. Either gives nullopt
// when its route does not apply.
TEST(RenderedPaneCoordinator, idListsTurnIntoReloadsOrOneContiguousRun) {
  using IDs = PlanIDs;
  EXPECT_EQ(kindPreservingChanges({u"whole-A", u"whole-B"}, {u"whole-B", u"whole-A"}),
            (std::vector<int64_t>{0, 1}));
  // "whole" against "head" is a change of kind, so reloading the row in place is refused.
  EXPECT_EQ(kindPreservingChanges({u"whole-A", u"footer"}, {u"head-A", u"footer"}), std::nullopt);
  // Two stubs are refused although their kinds match.
  EXPECT_EQ(kindPreservingChanges({u"stub-A"}, {u"stub-B"}), std::nullopt);
  // Equal lists give nullopt rather than an empty list of positions, so a caller cannot take
  // nullopt alone to mean that a reload is needed.
  EXPECT_EQ(kindPreservingChanges({u"footer"}, {u"footer"}), std::nullopt);
  EXPECT_EQ(kindPreservingChanges({}, {}), std::nullopt);
  EXPECT_EQ(kindPreservingChanges({u"a"}, {u"a", u"b"}), std::nullopt);

  struct Case {
    const char* name;
    IDs before;
    IDs after;
    // Two half-open ranges: the positions removed from `before`, then those inserted from `after`.
    // Inserting "y" between "x" and "z" removes the empty range 1..1 and inserts 1..2.
    std::optional<PlanDiff> diff;
  };
  // The common start and end are stripped, and what is left in the middle is the run. For the
  // moved id the middles are a, b and b, a; they share ids, so no diff is given. With {a, a} and
  // {a, a, a} the common start already uses both old items, so the common end must be empty, or
  // the same old items would be counted twice.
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

// Walks one coordinator through successive changes, so each outcome depends on the ids applied in
// the step before. Keep the order of the steps when adding to it.
TEST(RenderedPaneCoordinator, appliesEachChangeWithTheLeastDisruptiveUpdate) {
  Fixture f;
  auto a = small(u"A", 0);
  auto b = small(u"B", 10);
  f.instance->sections.set({a, b});
  // Nothing has been applied yet, so there is no earlier list to compare with and everything
  // loads.
  EXPECT_EQ(f.apply({.sectionsChanged = true}), PlanApplyOutcome::fullReload);
  EXPECT_EQ(f.view.take(), (Calls{"resetHeights", "reloadData", "layout"}));
  EXPECT_EQ(f.apply({}), PlanApplyOutcome::unchanged);
  EXPECT_TRUE(f.view.take().empty());

  // The metadata changed: only the metadata row's id moves.
  f.coordinator.leadingChromeCount = 2;
  EXPECT_EQ(f.apply({}), PlanApplyOutcome::fullReload) << "a new row is a new list";
  f.view.take();
  f.coordinator.metadataChromeRevision = 1;
  // Read just before the update, because the check below is that reloading items in place raises
  // the generation by exactly one.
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
  // Title row, metadata row, A, B and footer.
  EXPECT_EQ(f.coordinator.lastAppliedPlanIDs().size(), 5u);
}

// The stub and the built section both sit at position 2, after the title row and A. Going from
// "stub-B" to "whole-B" changes the kind, so an in-place reload is out; converging allows the
// single-run batch, and otherwise the whole list reloads.
TEST(RenderedPaneCoordinator, aBuiltSectionReplacesItsStubInOneRunOnlyWhileConverging) {
  for (bool converging : {true, false}) {
    SCOPED_TRACE(converging ? "converging" : "settled");
    Fixture f;
    auto a = small(u"A", 0);
    f.instance->sections.set({a});
    f.instance->windowedStubDescriptors =
        sharedStubs({{.sectionID = u"B", .descriptorIndex = 1, .startLine = 10}});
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

// The slices of B sit at 3, 4 and 5, so collapsing removes 3..6 and inserts nothing. Its heading
// at 2 stays, and C moves from 6 to 3.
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
  // The completion reads these as positions in the new plan, where 3 is C. It reloads 1, 2 and 3
  // and leaves out the title row at 0.
  f.view.visible = {0, 1, 2, 3};
  EXPECT_EQ(f.apply({.collapseChanged = true, .collapseOnly = true}),
            PlanApplyOutcome::batchUpdate);
  EXPECT_EQ(f.view.take(), (Calls{"batch -3..6 +3..3 animated"}));
  ASSERT_EQ(f.view.completions.size(), 1u);
  // Runs what the view would run once the animation has ended; the reload of the visible units
  // waits until then and is not part of the batch.
  f.view.completions.front()();
  EXPECT_EQ(f.view.take(), (Calls{"reload 1 2 3"})) << "the whole and heading units on screen";

  // The same ids with another collapse set: the visible cells redraw, their heights sliding when
  // nothing but the collapse state changed.
  f.instance->collapsedSections.set({u"B", u"Nothing"});
  // "Nothing" names no section, so the unit ids stay the same and the outcome is unchanged. The
  // visible cells are still redrawn, because the set of collapsed keys differs from the one last
  // applied.
  EXPECT_EQ(f.apply({.collapseChanged = true, .collapseOnly = true}), PlanApplyOutcome::unchanged);
  EXPECT_EQ(f.view.take(), (Calls{"slide", "reload 0 1 2 3"}));
  f.instance->collapsedSections.set({u"B"});
  // The set changes again but without `collapseOnly`, so the cells reload with no slide before
  // them.
  EXPECT_EQ(f.apply({.collapseChanged = true}), PlanApplyOutcome::unchanged);
  EXPECT_EQ(f.view.take(), (Calls{"reload 0 1 2 3"}));

  // Without the animation flag a collapse change that moves units reloads everything.
  f.instance->collapsedSections.set({});
  EXPECT_EQ(f.apply({.collapseChanged = true}), PlanApplyOutcome::fullReload);
}

// The units are title row, heading, a slice of 20, a slice of 1 and footer. Only the last chunk is
// replaced, so only the slice at 3 gets another id.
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
  // The section keeps the same group object and only its chunks are swapped, so comparing sections
  // or groups by identity would not reveal the change.
  group->setChunkNodes(chunks);
  EXPECT_EQ(f.apply({}), PlanApplyOutcome::itemReloads);
  EXPECT_EQ(f.view.take(), (Calls{"forget 3", "reload 3", "layout"}));
}

TEST(RenderedPaneCoordinator, aPlanAppliedAgainStillSeesChunksChangedInPlace) {
  Fixture f;
  auto group = makeGroup(u"g", looseRun(21, 1));
  f.instance->sections.set({makeSection(u"S", u"S", 0, {group})});
  f.apply({.sectionsChanged = true});
  f.view.take();
  // The same plan applied again, as a second update of one resync does.
  EXPECT_EQ(f.coordinator.applySlicePlan(f.view, {}), PlanApplyOutcome::unchanged);
  // The group's chunks change in place with no plan made since: the slice that names another
  // first chunk now reloads, as it does after a plan is made again.
  auto chunks = looseRun(20, 1);
  chunks.push_back(test::loose(99));
  group->setChunkNodes(chunks);
  // No plan is made between the swap and this call. Applying therefore has to work the ids out
  // from the group's present chunks; ids stored when the plan was made would wrongly give
  // unchanged here.
  EXPECT_EQ(f.coordinator.applySlicePlan(f.view, {}), PlanApplyOutcome::itemReloads);
  EXPECT_EQ(f.view.take(), (Calls{"forget 3", "reload 3", "layout"}));
  EXPECT_EQ(f.coordinator.applySlicePlan(f.view, {}), PlanApplyOutcome::unchanged);
  EXPECT_EQ(f.coordinator.applySlicePlanKeepingTopAnchor(f.view, false),
            PlanApplyOutcome::unchanged);
  EXPECT_TRUE(f.view.take().empty());
}

// An edit near the top must not disturb the slices below it. That holds because a slice id names
// its first chunk and not its line, and because a new plan keeps the earlier cuts.
TEST(RenderedPaneCoordinator, anEditAboveReloadsItsOwnSliceAndOnlyMovesTheOthers) {
  Fixture f;
  const std::vector<ChunkValue> first = looseRun(60, 1);
  auto group = makeGroup(u"g", first);
  f.instance->sections.set({makeSection(u"S", u"S", 0, {group})});
  f.apply({.sectionsChanged = true});
  ASSERT_EQ(ids(f.coordinator).size(), 6u);  // title, heading, three slices, footer
  f.view.take();

  // Lines are inserted after line 5: every item below moves down, and the first slice grows.
  auto edited = first;
  for (size_t i = 5; i < edited.size(); ++i) {
    const auto& item = edited[i].items.front();
    item->setRange(document::SourceRange::wholeLine(item->lineNumber() + 3));
  }
  const std::vector<ChunkValue> pasted = looseRun(3, 900);
  for (int64_t n = 0; n < 3; ++n) {
    pasted[static_cast<size_t>(n)].items.front()->setRange(
        document::SourceRange::wholeLine(6 + n));
  }
  std::vector<ChunkValue> chunks = edited;
  chunks.insert(chunks.begin() + 5, pasted.begin(), pasted.end());
  group->setChunkNodes(chunks);
  // The first slice now holds 23 chunks and the other two still begin where they did. Cutting the
  // 63 chunks afresh every 20 would give each later slice another first chunk and reload them all.
  EXPECT_EQ(f.apply({}), PlanApplyOutcome::itemReloads);
  EXPECT_EQ(f.view.take(), (Calls{"forget 2", "reload 2", "layout"}));

  // Enough for the first slice to be cut again: one run of slices is replaced, the units
  // around it stay.
  auto more = chunks;
  const std::vector<ChunkValue> lots = looseRun(20, 500);
  more.insert(more.begin() + 5, lots.begin(), lots.end());
  group->setChunkNodes(more);
  // The first slice would now hold 43 chunks, so it is replaced by two. This is a batch without
  // the converging flag: the two slices after it only move from 3 and 4 to 4 and 5.
  EXPECT_EQ(f.apply({}), PlanApplyOutcome::batchUpdate);
  EXPECT_EQ(f.view.take(), (Calls{"batch -2..3 +2..4"}));
}

// The visible top at 300 falls in C, 60 below C's own top at 240. That distance is what must
// survive when the stubs above are replaced by sections of other heights.
TEST(RenderedPaneCoordinator, keepsTheTopUnitInPlaceWhileSectionsAboveAreBuilt) {
  Fixture f;
  auto c = small(u"C", 20);
  f.instance->sections.set({c});
  f.instance->windowedStubDescriptors =
      sharedStubs({{.sectionID = u"A", .descriptorIndex = 0, .startLine = 0},
                   {.sectionID = u"B", .descriptorIndex = 1, .startLine = 10}});
  f.apply({.sectionsChanged = true});
  f.view.take();
  // chrome 0..40, stub A 40..140, stub B 140..240, C 240..400, footer.
  f.view.tops = {0, 40, 140, 240, 400};
  f.view.heights = {40, 100, 100, 160, 50};
  f.view.top = 300;

  f.instance->sections.set({small(u"A", 0), small(u"B", 10), c});
  f.instance->windowedStubDescriptors.reset();
  // The anchored apply works on the plan already made, so the plan has to be rebuilt after the
  // sections change and before the call.
  f.coordinator.rebuildSlicePlan();
  EXPECT_EQ(f.coordinator.applySlicePlanKeepingTopAnchor(f.view, true),
            PlanApplyOutcome::batchUpdate);
  // Layout comes first, so the anchor is measured on settled positions before the batch moves
  // anything. The batch covers the two stubs only, leaving C as a unit that exists before and
  // after.
  EXPECT_EQ(f.view.take(), (Calls{"layout", "batch -1..3 +1..3"}));
  // After the update the built sections are taller: C moved down to 500.
  f.view.tops = {0, 40, 260, 500, 660};
  ASSERT_EQ(f.view.completions.size(), 1u);
  // Runs after the new tops are set, since the completion reads where C is now: 500 plus the
  // remembered 60 gives 560.
  f.view.completions.front()();
  EXPECT_EQ(f.view.take(), (Calls{"scrollTo 560"}));

  EXPECT_EQ(f.coordinator.applySlicePlanKeepingTopAnchor(f.view, false),
            PlanApplyOutcome::unchanged);
}

// An anchor needs a scroll position and a unit other than a stub at the top of the view. With
// neither to hold on to, the update is a full reload and leaves no completion that would scroll.
TEST(RenderedPaneCoordinator, aStubAtTheTopOrNoScrollViewGivesNoAnchorAndAFullReload) {
  // 150 lies inside stub B, which spans 140 to 240; the empty value stands for no scroll view.
  for (std::optional<double> top : {std::optional<double>(150), std::optional<double>()}) {
    Fixture f;
    auto c = small(u"C", 20);
    f.instance->sections.set({c});
    f.instance->windowedStubDescriptors =
        sharedStubs({{.sectionID = u"A", .descriptorIndex = 0, .startLine = 0},
                     {.sectionID = u"B", .descriptorIndex = 1, .startLine = 10}});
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

// Reading the first row of gaps: 28 around sections, 12 below a heading, 6 between slices of one
// group and 16 between groups. Cards and bordered sheets change only the gap after the title row
// (20) and those between sections (34), while the spine matches having no sheet.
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
    // Position 8 is one past the footer. It is asked for on purpose, as is -1 below, to show that
    // positions outside the plan give 0.
    for (int64_t i = 0; i <= 8; ++i) gaps.push_back(f.coordinator.spacingBeforeItem(i));
    EXPECT_EQ(gaps, c.gaps);
  }
  EXPECT_EQ(f.coordinator.spacingBeforeItem(-1), 0);
  std::vector<bool> headed;
  for (int64_t i = -1; i <= 8; ++i) headed.push_back(f.coordinator.itemStartsWithSectionHeading(i));
  // The first entry belongs to position -1, so the true values stand for positions 1, 2 and 6: A,
  // the heading of B, and C.
  EXPECT_EQ(headed,
            (std::vector<bool>{false, false, true, true, false, false, false, true, false, false}));
}

// Follows an anchor from a host to the instance. The host reports positions relative to itself,
// and the sink adds the host's origin: 5 becomes 105 with the origin at 100.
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
  // The waiting flag clears during the publish, but the callback runs from the main loop, so the
  // loop has to be turned before it can be seen.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !continued.empty(); }, 10));
  EXPECT_EQ(continued, std::vector<kf::Text>{u"publish"});

  f.coordinator.anchorSink().unpublish(host);
  EXPECT_TRUE(f.instance->anchorFrames.empty());

  // A follow generation, when given, must be the follow's own.
  f.instance->followAwaitingAnchor = true;
  f.instance->activeFollowGeneration = 3;
  // Generation 2 belongs to another follow than the active one, 3, so the wait goes on even though
  // the line matches.
  f.instance->handleAnchorPublished(7, 2, u"scroll");
  EXPECT_TRUE(f.instance->followAwaitingAnchor);
  f.instance->handleAnchorPublished(7, 3, u"scroll");
  EXPECT_FALSE(f.instance->followAwaitingAnchor);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return continued.size() == 2; }, 10));
  EXPECT_EQ(continued.back(), u"scroll");
}

// Saving waits for a pause in scrolling, so many moves give one save. Time is advanced by hand
// through the fake main loop clock, which is declared before the fixture and so outlives it.
TEST(RenderedPaneCoordinator, scrollMovesOfTheActivePaneSaveThePositionOnceTheyAreQuiet) {
  kf::FakeMainLoopClock clock;
  kf::FakeClock now;
  Fixture f;
  auto session = editor::NoteSessionState::create(std::nullopt, now);
  auto pane = std::make_shared<test::FakePane>();
  f.instance->vaultPath.set(u"a");
  f.instance->sessionState = session;
  f.instance->pane = pane;
  f.instance->anchorFrames = {{4, 120}, {30, 900}};
  int changes = 0;
  session->renderedScrollPositions.changed().connect([&] { ++changes; });

  // A pane that does not show the active note (a background note of the pane) saves nothing.
  pane->top = 200;
  f.coordinator.scrollBoundsDidChange();
  // Far longer than the pause that triggers a save further down, so a count of 0 shows that no
  // save was scheduled, not that one is still pending.
  clock.advance(1);
  EXPECT_EQ(changes, 0);

  f.coordinator.isActiveState = true;
  // Each move comes 0.1 after the last and starts the wait again. The save arrives between 0.1 and
  // 0.2 after the final move, and only once for all three.
  for (double top : {300.0, 400.0, 500.0}) {
    pane->top = top;
    f.coordinator.scrollBoundsDidChange();
    clock.advance(0.1);
  }
  EXPECT_EQ(changes, 0) << "still moving";
  clock.advance(0.1);
  ASSERT_EQ(changes, 1);
  const auto saved = session->renderedScrollPositions.get().at("a");
  EXPECT_EQ(saved.lineNumber, 4);
  EXPECT_DOUBLE_EQ(saved.offsetWithinAnchor, 380);

  // Moves while a restore is on its way keep the position that restore is to reach.
  f.instance->seedScrollRestore(NoteRenderInstance::ScrollTop{});
  pane->top = 0;
  f.coordinator.scrollBoundsDidChange();
  clock.advance(1);
  // Still one change: the move to 0 made while a restore is pending does not replace the saved
  // position.
  EXPECT_EQ(changes, 1);
}

}  // namespace rendered_pane_coordinator_test
}  // namespace kestrow::rendered
