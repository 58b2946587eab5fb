#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/instance/LoadingTestSupport.h"

namespace kestrow::rendered {
namespace {

using Instance = NoteRenderInstance;
using Kind = Instance::ConvergenceKind;
using test::FakePane;
using test::headedNote;
using test::NoteShelf;
using test::sectionIDs;

// An instance on `text` with a pane whose frames the test paints.
struct Shown {
  NoteShelf shelf;
  std::shared_ptr<FakePane> pane = std::make_shared<FakePane>();
  std::shared_ptr<Instance> instance = std::make_shared<Instance>();

  Shown(kf::Text text, std::optional<Instance::ScrollRestore> restore) {
    shelf.cacheNote(u"n", std::move(text));
    instance->pane = pane;
    instance->load(u"n", shelf.deps(), restore);
    // The convergence task starts and asks the pane for a frame.
    kf::FakeMainLoopClock::settle();
  }
  // What the pane does with each update: reads the step's kind and resets it.
  Kind takeKind() { return std::exchange(instance->convergenceKind, Kind::none); }
};

// The section ids of headedNote positions [lower, upper).
std::vector<kf::Text> idsOf(const std::vector<kf::Text>& all, size_t lower, size_t upper) {
  return {all.begin() + static_cast<ptrdiff_t>(lower), all.begin() + static_cast<ptrdiff_t>(upper)};
}

TEST(Convergence, aLongNoteOpenedAtTheTopGetsItsTailAfterThePaneHasPainted) {
  kf::FakeMainLoopClock clock;
  Shown shown(headedNote(30), std::nullopt);
  EXPECT_EQ(shown.instance->sections.get().size(), 24u);
  EXPECT_EQ(shown.instance->rebuildGeneration.get(), 1);
  // The tail is built from the list the window was built from, not from a copy of it.
  ASSERT_TRUE(shown.instance->windowedDeferredNodes && shown.instance->lastNodes);
  const auto windowList = shown.instance->lastNodes->shared();
  EXPECT_EQ(shown.instance->windowedDeferredNodes->shared(), windowList);
  EXPECT_FALSE(shown.instance->lastAddedLineRuns.empty());

  // Idle turns are not enough: the rest waits for a painted frame.
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(shown.instance->sections.get().size(), 24u);
  ASSERT_EQ(shown.pane->rowsDrawnCallbacks.size(), 1u);

  shown.pane->drawRows();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(shown.instance->sections.get().size(), 30u);
  EXPECT_EQ(shown.instance->rebuildGeneration.get(), 2);
  EXPECT_EQ(shown.takeKind(), Kind::topOpenTail);
  EXPECT_FALSE(shown.instance->windowedDeferredNodes);
  EXPECT_FALSE(shown.instance->deepRestorePinActive);
  EXPECT_EQ(shown.instance->lastNodes->shared(), windowList);
  // The open's events, one for each line, go with their room once the tail adds no item.
  EXPECT_EQ(shown.instance->lastAddedLineRuns.runCapacity(), 0u);
}

TEST(Convergence, aDeepRestoreBuildsTheBandThenBelowThenAbove) {
  kf::FakeMainLoopClock clock;
  // Section i's heading is on line 2i: line 100 opens section 50.
  Shown shown(headedNote(100), Instance::ScrollAnchor{.lineNumber = 100, .offset = 12});
  const auto full = test::parse(headedNote(100));
  auto reference = std::make_shared<Instance>();
  ASSERT_TRUE(
      reference->rebuild({.nodes = full.nodes, .window = Instance::RebuildWindow::complete()}));
  const std::vector<kf::Text> all = sectionIDs(*reference);
  ASSERT_EQ(all.size(), 100u);

  EXPECT_EQ(sectionIDs(*shown.instance), idsOf(all, 38, 62));
  EXPECT_TRUE(shown.instance->deepRestorePinActive);
  ASSERT_TRUE(shown.instance->windowedDeepBand);
  EXPECT_EQ(*shown.instance->windowedDeepBand, (Instance::DeepBand{38, 62, 100}));
  const auto window = shown.instance->sections.get();

  shown.pane->drawRows();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(sectionIDs(*shown.instance), idsOf(all, 38, 100));
  EXPECT_EQ(shown.takeKind(), Kind::deepBelow);
  EXPECT_EQ(shown.instance->rebuildGeneration.get(), 2);
  for (size_t i = 0; i < window.size(); ++i)
    EXPECT_EQ(shown.instance->sections.get()[i], window[i]);

  shown.instance->convergeDeepAbove();
  EXPECT_EQ(sectionIDs(*shown.instance), all);
  EXPECT_EQ(shown.takeKind(), Kind::deepAbove);
  EXPECT_EQ(shown.instance->rebuildGeneration.get(), 3);
  EXPECT_FALSE(shown.instance->windowedDeferredNodes);
  EXPECT_TRUE(shown.instance->deepRestorePinActive);

  // Nothing is left to converge.
  shown.instance->convergeDeepAbove();
  EXPECT_EQ(shown.instance->rebuildGeneration.get(), 3);
  EXPECT_EQ(shown.takeKind(), Kind::none);
}

TEST(Convergence, anEditorSyncBeforeTheStepBuildsEverythingAndTheStepDoesNothing) {
  kf::FakeMainLoopClock clock;
  Shown shown(headedNote(30), std::nullopt);
  ASSERT_EQ(shown.instance->sections.get().size(), 24u);

  const auto edited = test::parse(headedNote(30) + u"+ one more\n");
  ASSERT_TRUE(shown.instance->rebuild(test::inputOf(edited)));
  shown.instance->bumpRebuildGeneration();
  EXPECT_EQ(shown.instance->sections.get().size(), 30u);
  EXPECT_FALSE(shown.instance->windowedDeferredNodes);

  shown.pane->drawRows();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(shown.instance->convergenceKind, Kind::none);
  EXPECT_EQ(shown.instance->rebuildGeneration.get(), 2);
  EXPECT_EQ(shown.instance->sections.get().size(), 30u);
}

TEST(Convergence, aWindowOfTheNoteShownBeforeIsNotCompletedUnderTheNextOne) {
  kf::FakeMainLoopClock clock;
  Shown shown(headedNote(30), std::nullopt);
  const auto window = shown.instance->sections.get();
  shown.shelf.texts[u"slow"] = u"# S\n+ s\n";
  shown.shelf.holdLoads = true;
  shown.instance->load(u"slow", shown.shelf.deps(), std::nullopt);
  EXPECT_FALSE(shown.instance->windowedDeferredNodes);

  shown.pane->drawRows();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(shown.instance->sections.get(), window);
  EXPECT_EQ(shown.instance->rebuildGeneration.get(), 1);
  EXPECT_EQ(shown.instance->convergenceKind, Kind::none);

  shown.shelf.releaseLoads();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(sectionIDs(*shown.instance).size(), 1u);
}

// A note's first build comes before the pane has a view for it: the tail waits for that view's
// first frame, and an instance no view takes up gets its tail without one.
TEST(Convergence, theTailWaitsForAPaneViewMadeAfterTheFirstBuild) {
  kf::FakeMainLoopClock clock;
  for (const bool viewComes : {true, false}) {
    SCOPED_TRACE(viewComes);
    NoteShelf shelf;
    shelf.cacheNote(u"n", headedNote(30));
    auto instance = std::make_shared<Instance>();
    instance->load(u"n", shelf.deps(), std::nullopt);
    kf::FakeMainLoopClock::settle();
    clock.advance(0.1);
    EXPECT_EQ(instance->sections.get().size(), 24u);
    if (viewComes) {
      const auto pane = std::make_shared<FakePane>();
      instance->pane = pane;
      clock.advance(1.0);
      EXPECT_EQ(instance->sections.get().size(), 24u);
      ASSERT_EQ(pane->rowsDrawnCallbacks.size(), 1u);
      pane->drawRows();
    } else {
      clock.advance(1.0);
    }
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(instance->sections.get().size(), 30u);
    EXPECT_EQ(instance->convergenceKind, Kind::topOpenTail);
  }
}

// The rows reach the pane's view after the tail's task has started: frames drawn before them
// do not let the tail in, and a view that never draws them gets the tail after a bound.
TEST(Convergence, theTailFollowsTheFrameThatDrawsTheRowsOrABoundWithoutIt) {
  kf::FakeMainLoopClock clock;
  for (const bool rowsDrawn : {true, false}) {
    SCOPED_TRACE(rowsDrawn);
    Shown shown(headedNote(30), std::nullopt);
    clock.advance(0.5);
    EXPECT_EQ(shown.instance->sections.get().size(), 24u);
    ASSERT_EQ(shown.pane->rowsDrawnCallbacks.size(), 1u);
    if (rowsDrawn) {
      shown.pane->drawRows();
      kf::FakeMainLoopClock::settle();
    } else {
      clock.advance(0.6);
    }
    EXPECT_EQ(shown.instance->sections.get().size(), 30u);
    EXPECT_EQ(shown.takeKind(), Kind::topOpenTail);
    EXPECT_EQ(shown.instance->rebuildGeneration.get(), 2);
    // Rows drawn after the bound find the tail done.
    shown.pane->drawRows();
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(shown.instance->rebuildGeneration.get(), 2);
  }
}

// A view made while the tail waited has shown only this note: rows it drew already are this
// note's, and the tail does not wait for more.
TEST(Convergence, aViewMadeLateThatHasDrawnItsRowsLetsTheTailInAtOnce) {
  kf::FakeMainLoopClock clock;
  NoteShelf shelf;
  shelf.cacheNote(u"n", headedNote(30));
  auto instance = std::make_shared<Instance>();
  instance->load(u"n", shelf.deps(), std::nullopt);
  kf::FakeMainLoopClock::settle();
  clock.advance(0.05);
  const auto pane = std::make_shared<FakePane>();
  pane->rowsDrawn = true;
  instance->pane = pane;
  clock.advance(0.05);
  EXPECT_TRUE(pane->rowsDrawnCallbacks.empty());
  EXPECT_EQ(instance->sections.get().size(), 30u);
  EXPECT_EQ(instance->convergenceKind, Kind::topOpenTail);
}

TEST(Convergence, aReleasedInstanceIsNotTouchedByItsStep) {
  kf::FakeMainLoopClock clock;
  auto shown = std::make_unique<Shown>(headedNote(30), std::nullopt);
  const auto pane = shown->pane;
  std::weak_ptr<Instance> weak = shown->instance;
  shown->instance.reset();
  EXPECT_TRUE(weak.expired());
  pane->drawRows();
  kf::FakeMainLoopClock::settle();
}

TEST(ScrollRestore, everySeedCountsAndAnOlderApplyDoesNotClearANewerSeed) {
  auto instance = std::make_shared<Instance>();
  int ticks = 0;
  // What a pane applying the restore on the tick sees: the seed and its own generation.
  std::vector<int64_t> generationsSeen;
  instance->restoreSeedTick.changed().connect([&] {
    ++ticks;
    EXPECT_TRUE(instance->pendingScrollRestore.has_value());
    generationsSeen.push_back(instance->scrollIntentGeneration);
  });
  const Instance::ScrollRestore restore = Instance::ScrollAnchor{.lineNumber = 4, .offset = 0};
  instance->seedScrollRestore(restore);
  // The pane starts applying this seed and remembers its generation.
  const int64_t applying = instance->scrollIntentGeneration;
  instance->seedScrollRestore(restore);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(generationsSeen, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(instance->restoreSeedTick.get(), 2);
  EXPECT_EQ(instance->scrollIntentGeneration, 2);
  // The older apply ends: the generation moved on, so the pane keeps the pending restore.
  EXPECT_NE(applying, instance->scrollIntentGeneration);
  EXPECT_EQ(instance->pendingScrollRestore, restore);
}

// The lines [first, end).
std::vector<int64_t> lineRun(int64_t first, int64_t end) {
  std::vector<int64_t> lines;
  for (int64_t line = first; line < end; ++line) lines.push_back(line);
  return lines;
}

TEST(ScrollRestore, theExternalEditLineFollowsTheNearestQualifyingEvent) {
  using Event = Instance::EditEvent;
  struct Case {
    const char* name;
    std::optional<Instance::RebuildCause> cause = Instance::RebuildCause::data;
    std::optional<int64_t> cursor;
    std::vector<Event> external;
    // The lines of the items the rebuild added.
    std::vector<int64_t> added;
    // The lines of one block shown, anchored at its first.
    std::vector<int64_t> blockLines;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {.name = "preference only",
       .cause = Instance::RebuildCause::preference,
       .cursor = 5,
       .external = {{.triggerLine = 5, .primaryLine = 5}}},
      {.name = "external event ten lines away",
       .cursor = 5,
       .external = {{.triggerLine = 15, .primaryLine = 14}},
       .expected = 14},
      {.name = "added event three lines away", .cursor = 5, .added = {8}},
      {.name = "added event two lines away", .cursor = 5, .added = {7}, .expected = 7},
      {.name = "added events need a cursor", .added = {0}},
      {.name = "the cursor's own line among a note's every line",
       .cursor = 10,
       .added = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       .expected = 10},
      {.name = "only the lines near the cursor of runs that pass it",
       .cursor = 10,
       .added = {20, 21, 22, 3, 4, 5, 6, 7, 8, 30, 12, 13},
       .expected = 8},
      {.name = "added lines at the same distance either side",
       .cursor = 10,
       .added = {12, 13, 8},
       .expected = 8},
      {.name = "nearest wins, ties to the smaller line",
       .cursor = 10,
       .external = {{.triggerLine = 20, .primaryLine = 20}, {.triggerLine = 12, .primaryLine = 12}},
       .added = {8},
       .expected = 8},
      {.name = "full tie keeps the earlier",
       .cursor = 10,
       .external = {{.triggerLine = 12, .primaryLine = 30}, {.triggerLine = 12, .primaryLine = 31}},
       .expected = 30},
      {.name = "without a cursor the distance is from line 0",
       .external = {{.triggerLine = 9, .primaryLine = 9}, {.triggerLine = 3, .primaryLine = 2}},
       .expected = 2},
      // A block's lines are anchored at its first; the follow places the cursor's own line.
      {.name = "no events, cursor on a block's first line",
       .cursor = 10,
       .blockLines = {10, 11},
       .expected = 10},
      {.name = "no events, cursor on a block's second line",
       .cursor = 11,
       .blockLines = {10, 11},
       .expected = 11},
      {.name = "no events, cursor deep inside a long block",
       .cursor = 56,
       .blockLines = lineRun(10, 70),
       .expected = 56},
      {.name = "no events, cursor on no anchor", .cursor = 11, .blockLines = {10, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instance instance;
    instance.lastRebuildCause = c.cause;
    instance.lastSyncCursorLine = c.cursor;
    instance.lastExternalEditEvents = c.external;
    instance.lastAddedLineRuns = LineRuns();
    for (const int64_t line : c.added) instance.lastAddedLineRuns.push(line);
    if (!c.blockLines.empty()) {
      ChunkValue block{.kind = ChunkValue::Kind::namedBlock};
      for (const int64_t line : c.blockLines) block.items.push_back(test::makeItem({.line = line}));
      auto group =
          std::make_shared<CategoryGroup>(CategoryGroup::Init{.id = u"g", .chunkNodes = {block}});
      instance.sections.set({std::make_shared<RenderedSection>(
          RenderedSection::Init{.id = u"s", .categoryGroups = {group}})});
      instance.rebuildLineIndexes();
    }
    EXPECT_EQ(instance.externalEditAnchorLine(), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::rendered
