/*
 * Checks how a note's rows come onto an instance through load, leave it through unload, and how
 * its scroll position reaches the session state. NoteShelf stands in for the vault: cacheNote
 * gives a parse that load can show within the call, while a text put into `texts` alone goes
 * through the shelf's loader, which can be held until releaseLoads. Each test creates the fake
 * main loop clock first and then runs the loop itself with settle, turn or advance. Builds are
 * told apart by their section counts and by rebuildGeneration, which load raises when it builds
 * and a bare rebuild leaves alone.
 */
#include <memory>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "core/markup/DisplayDefaults.h"
#include "platform/base/Clock.h"
#include "platform/base/Exec.h"
#include "platform/base/MainLoop.h"
#include "platform/base/TurnAfterEvents.h"
#include "tests/app/rendered/instance/LoadingTestSupport.h"

namespace kestrow::rendered {
namespace {

using Instance = NoteRenderInstance;
using test::FakePane;
using test::inputOf;
using test::NoteShelf;
using test::parse;
using test::ParsedText;
using test::sectionIDs;
using Position = editor::NoteSessionState::RenderedScrollPosition;

// One more cache hit with no run of the loader shows that the parse was taken from the cache
// within the call. A first load without a restore seeds the top of the note, so the seed tick is
// already 1 here.
TEST(Loading, aCurrentParseIsShownAtOnceAndTheSameNoteAgainChangesNothing) {
  kf::FakeMainLoopClock clock;
  NoteShelf shelf;
  shelf.cacheNote(u"a", u"# A\n+ one\n# B\n+ two\n");
  auto instance = std::make_shared<Instance>();

  const int64_t hits = shelf.cache->hits();
  instance->load(u"a", shelf.deps(), std::nullopt);
  EXPECT_EQ(instance->sections.get().size(), 2u);
  EXPECT_EQ(instance->rebuildGeneration.get(), 1);
  EXPECT_EQ(shelf.cache->hits(), hits + 1);
  EXPECT_EQ(shelf.loads, 0);
  EXPECT_EQ(instance->activeParsedAt, NoteShelf::parseDate);
  EXPECT_EQ(instance->pendingScrollRestore, Instance::ScrollRestore{Instance::ScrollTop{}});
  EXPECT_EQ(instance->restoreSeedTick.get(), 1);

  // The same note again without a restore: a quiet skip, the scroll intent untouched.
  instance->pendingScrollRestore.reset();
  // The pending restore was cleared just before, so a newly seeded one would show up again.
  instance->load(u"a", shelf.deps(), std::nullopt);
  EXPECT_EQ(instance->rebuildGeneration.get(), 1);
  EXPECT_EQ(instance->restoreSeedTick.get(), 1);
  EXPECT_FALSE(instance->pendingScrollRestore);

  const Instance::ScrollRestore heading = Instance::ScrollAnchor{.lineNumber = 2, .offset = 0};
  // A given restore is seeded even when the rows are current: the tick and the intent generation
  // go from 1 to 2, while the rows are not built again (the generation is only 2 after the reload
  // below).
  instance->load(u"a", shelf.deps(), heading);
  EXPECT_EQ(instance->restoreSeedTick.get(), 2);
  EXPECT_EQ(instance->scrollIntentGeneration, 2);
  EXPECT_EQ(instance->pendingScrollRestore, heading);

  // Unloaded and loaded again: a first build once more.
  const auto shownBefore = instance->sections.get();
  instance->unload();
  EXPECT_TRUE(instance->sections.get().empty());
  EXPECT_FALSE(instance->vaultPath.get());
  EXPECT_FALSE(instance->displayPreference.get());
  EXPECT_FALSE(instance->lastNodes);
  EXPECT_TRUE(instance->sectionPlacements.empty());
  EXPECT_TRUE(instance->renderedLineOrderIndex.empty());
  EXPECT_TRUE(instance->deps.has_value());
  EXPECT_EQ(instance->pendingScrollRestore, heading);
  instance->load(u"a", shelf.deps(), std::nullopt);
  EXPECT_EQ(instance->rebuildGeneration.get(), 2);
  EXPECT_EQ(sectionIDs(*instance).size(), 2u);
  EXPECT_NE(instance->sections.get().front(), shownBefore.front());
}

TEST(Loading, aParseOnItsWayLeavesTheSectionsAndIsDroppedWhenAnotherNoteCameFirst) {
  kf::FakeMainLoopClock clock;
  NoteShelf shelf;
  shelf.cacheNote(u"a", u"# A\n+ one\n");
  // Only the text is stored, not a parse, so loading this note misses the cache and has to wait
  // for the held loader.
  shelf.texts[u"b"] = u"# B\n+ two\n# B2\n+ three\n";
  shelf.cacheNote(u"c", u"# C\n+ four\n");
  shelf.holdLoads = true;
  auto instance = std::make_shared<Instance>();
  instance->load(u"a", shelf.deps(), std::nullopt);
  const auto shownA = instance->sections.get();

  instance->load(u"b", shelf.deps(), std::nullopt);
  // The loader needs turns of the loop to reach its wait; after them one load is held and the rows
  // of the first note still stand.
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(shelf.heldLoads(), 1u);
  EXPECT_EQ(instance->sections.get(), shownA);
  EXPECT_EQ(instance->rebuildGeneration.get(), 1);

  // The parse arrives: shown on its turn.
  shelf.releaseLoads();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(sectionIDs(*instance).size(), 2u);
  EXPECT_EQ(instance->rebuildGeneration.get(), 2);

  // Another slow note, overtaken by a cached one: its result is dropped.
  shelf.cache->remove(u"b");
  // The loader looks the text up after its wait ends, so the new text has to be in place before
  // the release.
  shelf.texts[u"b"] = u"# Other\n+ x\n";
  auto second = std::make_shared<Instance>();
  second->load(u"b", shelf.deps(), std::nullopt);
  kf::FakeMainLoopClock::settle();
  second->load(u"c", shelf.deps(), std::nullopt);
  // The overtaken text also has one section, so a count could not tell the two notes apart; the
  // section objects are compared instead.
  const auto shownC = second->sections.get();
  ASSERT_EQ(shownC.size(), 1u);
  shelf.releaseLoads();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(second->sections.get(), shownC);
  EXPECT_EQ(second->vaultPath.get(), kf::Text(u"c"));
  EXPECT_EQ(second->rebuildGeneration.get(), 1);

  // A note that cannot be read leaves the instance as it was.
  second->load(u"missing", shelf.deps(), std::nullopt);
  // If the loader has not reached its wait yet, this release finds nothing held. The settle then
  // lets it get there, and the second release lets it go on to fail, as no text is stored under
  // that path.
  shelf.releaseLoads();
  kf::FakeMainLoopClock::settle();
  shelf.releaseLoads();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(second->sections.get(), shownC);
}

// An editor opening the note syncs it from the same parse: the rows it builds, before the parse
// arrives or while the instance waits its few turns after it, are the note's only build. The
// program's first sync hands its result on after the web views' messages, behind any number of
// postToMain's turns.
TEST(Loading, aFirstParseLeavesTheRowsASyncOfTheNoteBuiltMeanwhile) {
  // Each value is a moment at which the sync's rows can arrive relative to the parse; the outcome
  // must be the same for all three.
  enum class SyncComes { beforeTheParse, onATurnAfterIt, afterTheWebViewsMessages };
  kf::FakeMainLoopClock clock;
  NoteShelf shelf;
  shelf.texts[u"b"] = u"# B\n+ two\n# B2\n+ three\n";
  shelf.holdLoads = true;
  // One section against the two of the note's own text: the section count says whose rows are
  // shown.
  const ParsedText synced = parse(u"# Synced\n+ one\n");
  for (const SyncComes comes : {SyncComes::beforeTheParse, SyncComes::onATurnAfterIt,
                                SyncComes::afterTheWebViewsMessages}) {
    SCOPED_TRACE(static_cast<int>(comes));
    // The round before left its released parse in the cache. Without this removal the load would
    // be a hit and no load would be held.
    shelf.cache->remove(u"b");
    auto instance = std::make_shared<Instance>();
    instance->load(u"b", shelf.deps(), std::nullopt);
    kf::FakeMainLoopClock::settle();
    ASSERT_EQ(shelf.heldLoads(), 1u);
    if (comes == SyncComes::beforeTheParse) {
      ASSERT_TRUE(instance->rebuild(inputOf(synced)));
    }
    shelf.releaseLoads();
    if (comes != SyncComes::beforeTheParse) {
      // Stops at the first turn on which the parse is in the cache. Settling here would also run
      // the turns the instance waits, and the sync would come too late to be tested.
      while (!shelf.cache->cachedNote(u"b") && kf::FakeMainLoopClock::turn()) {
      }
      ASSERT_TRUE(shelf.cache->cachedNote(u"b"));
    }
    if (comes == SyncComes::onATurnAfterIt) {
      ASSERT_TRUE(instance->rebuild(inputOf(synced)));
    }
    if (comes == SyncComes::afterTheWebViewsMessages) {
      bool rebuilt = false;
      // The callback writes to a local by reference, so the loop has to be settled before this
      // block ends.
      kf::postToMainAfterEvents([&] { rebuilt = instance->rebuild(inputOf(synced)); });
      // The main loop stays busy with turns of its own meanwhile, as a long sync's are.
      for (int turn = 0; turn < 16; ++turn) kf::postToMain([] {});
      kf::FakeMainLoopClock::settle();
      EXPECT_TRUE(rebuilt);
    }
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(sectionIDs(*instance).size(), 1u);
    // A bare rebuild does not raise the generation, so 0 means that the load never built its own
    // rows over the synced ones.
    EXPECT_EQ(instance->rebuildGeneration.get(), 0);
    EXPECT_FALSE(instance->activeParsedAt);
  }

  // An instance that already shows the note takes its parse at once.
  auto shown = std::make_shared<Instance>();
  ASSERT_TRUE(shown->rebuild(inputOf(synced)));
  // With its path set by hand the instance counts as showing this note already, so the load has no
  // first build to wait for, and the two parsed sections replace the synced one.
  shown->vaultPath.set(kf::Text(u"b"));
  shelf.cache->remove(u"b");
  shown->load(u"b", shelf.deps(), std::nullopt);
  kf::FakeMainLoopClock::settle();
  shelf.releaseLoads();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(sectionIDs(*shown).size(), 2u);
  EXPECT_EQ(shown->rebuildGeneration.get(), 1);
  EXPECT_EQ(shown->activeParsedAt, NoteShelf::parseDate);
}

TEST(Loading, aNoteShownAgainKeepsTheRowsOfTheSyncWhoseCacheEntryStillStands) {
  kf::FakeMainLoopClock clock;
  NoteShelf shelf;
  // The cached tree gives other rows than the sync did (as a projection can), so a rebuild from
  // it would show.
  shelf.cacheNote(u"a", u"# A\n+ one\n# B\n+ two\n");
  const ParsedText synced = parse(u"# Synced\n+ one\n");
  auto instance = std::make_shared<Instance>();
  instance->load(u"a", shelf.deps(), std::nullopt);
  ASSERT_TRUE(instance->rebuild(inputOf(synced)));
  // The rows came from a bare rebuild, so the test itself records which cache entry they belong
  // to. While that entry stands, a load keeps the rows, though it still asks the cache and counts
  // a hit.
  instance->shownCacheEntry = shelf.cache->freshGeneration(u"a");
  ASSERT_TRUE(instance->shownCacheEntry);
  const auto shown = instance->sections.get();
  const int64_t generation = instance->rebuildGeneration.get();

  const int64_t hits = shelf.cache->hits();
  instance->load(u"a", shelf.deps(), std::nullopt);
  EXPECT_EQ(instance->sections.get(), shown);
  EXPECT_EQ(instance->rebuildGeneration.get(), generation);
  EXPECT_EQ(shelf.cache->hits(), hits + 1);

  // Another entry in its place (another writer of the note): the rows are built from it.
  shelf.cacheNote(u"a", u"# A\n+ one\n# B\n+ two\n");
  instance->load(u"a", shelf.deps(), std::nullopt);
  // Two sections show that the cached tree was built this time. Rows built by the load carry no
  // recorded entry.
  EXPECT_EQ(sectionIDs(*instance).size(), 2u);
  EXPECT_EQ(instance->rebuildGeneration.get(), generation + 1);
  EXPECT_FALSE(instance->shownCacheEntry);

  // Another note in between forgets the entry the rows were made with.
  ASSERT_TRUE(instance->rebuild(inputOf(synced)));
  instance->shownCacheEntry = shelf.cache->freshGeneration(u"a");
  shelf.cacheNote(u"b", u"# C\n+ three\n");
  instance->load(u"b", shelf.deps(), std::nullopt);
  EXPECT_FALSE(instance->shownCacheEntry);
}

TEST(Loading, capturingSavesTheOffsetFromTheLowestAnchorAtOrAboveTheVisibleTop) {
  kf::FakeMainLoopClock clock;
  kf::FakeClock now;
  // An empty `saved` means that the capture must write nothing for the note.
  struct Case {
    const char* name;
    std::map<int64_t, double> anchors;
    bool pendingRestore = false;
    bool withPane = true;
    std::optional<Position> saved;
  };
  const Case cases[] = {
      {.name = "anchors above",
       .anchors = {{4, 120}, {20, 480}, {30, 900}},
       .saved = Position{.lineNumber = 20, .offsetWithinAnchor = 20}},
      {.name = "anchor exactly at the top",
       .anchors = {{4, 120}, {9, 500}},
       .saved = Position{.lineNumber = 9, .offsetWithinAnchor = 0}},
      {.name = "no anchor at or above",
       .anchors = {{30, 900}},
       .saved = Position{.lineNumber = -1, .offsetWithinAnchor = 500}},
      {.name = "restore pending", .anchors = {{4, 120}}, .pendingRestore = true},
      {.name = "no scroll view", .anchors = {{4, 120}}, .withPane = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case, so a position saved by one cannot satisfy the next.
    auto session = editor::NoteSessionState::create(std::nullopt, now);
    auto pane = std::make_shared<FakePane>();
    pane->top = 500;
    pane->scrollView = c.withPane;
    auto instance = std::make_shared<Instance>();
    instance->vaultPath.set(u"a");
    instance->sessionState = session;
    instance->pane = pane;
    instance->anchorFrames = c.anchors;
    if (c.pendingRestore) instance->seedScrollRestore(Instance::ScrollTop{});

    instance->captureScrollAnchor();
    const auto& saved = session->renderedScrollPositions.get();
    if (c.saved) {
      // The session keys its positions by narrow strings, while the instance's path is UTF-16.
      ASSERT_TRUE(saved.contains("a"));
      EXPECT_EQ(saved.at("a").lineNumber, c.saved->lineNumber);
      EXPECT_DOUBLE_EQ(saved.at("a").offsetWithinAnchor, c.saved->offsetWithinAnchor);
    } else {
      EXPECT_FALSE(saved.contains("a"));
    }
  }
}

// Requests come at 0, 0.1 and 0.2. Nothing has run at 0.3, and one capture has by 0.4, so each
// request starts the wait again; a wait counted from the first request would have ended before
// 0.3.
TEST(Loading, theDebouncedCaptureRunsOnceAfterTheLastRequest) {
  kf::FakeMainLoopClock clock;
  kf::FakeClock now;
  auto session = editor::NoteSessionState::create(std::nullopt, now);
  auto pane = std::make_shared<FakePane>();
  auto instance = std::make_shared<Instance>();
  instance->vaultPath.set(u"a");
  instance->sessionState = session;
  instance->pane = pane;
  int changes = 0;
  session->renderedScrollPositions.changed().connect([&] { ++changes; });

  for (double top : {100.0, 200.0, 300.0}) {
    pane->top = top;
    instance->scheduleScrollAnchorCapture();
    clock.advance(0.1);
  }
  EXPECT_EQ(changes, 0);
  clock.advance(0.1);
  EXPECT_EQ(changes, 1);
  // There are no anchor frames, so the offset is the full top, and 300 is the value set with the
  // last request.
  EXPECT_DOUBLE_EQ(session->renderedScrollPositions.get().at("a").offsetWithinAnchor, 300);

  // A capture asked for by an instance that is gone meanwhile does nothing.
  instance->scheduleScrollAnchorCapture();
  // Drops the test's reference while a capture is due: the scheduled work must cope with the
  // instance being gone.
  instance.reset();
  clock.advance(1);
  EXPECT_EQ(changes, 1);
}

// Neither a path nor dependencies are set: the preference and the nodes passed in are enough to
// build from. Unlike a bare rebuild, this call raises the generation itself.
TEST(Loading, aGivenPreferenceRendersGivenNodesWithoutANote) {
  kf::FakeMainLoopClock clock;
  auto instance = std::make_shared<Instance>();
  const auto note = test::parse(u"# A\n+ task\n* bullet\n# B\n* other\n");
  DisplayPreference preference{.collapsedSections = {u"B"},
                               .hiddenCategories = {u"bullet"},
                               .upliftedCategories = markup::DisplayDefaults::upliftedCategories()};
  instance->applyDisplayPreference(preference, note.nodes);
  EXPECT_EQ(instance->displayPreference.get(), preference);
  EXPECT_EQ(instance->cachedDisplayPreference, preference);
  // The collapsed key stays even though its section ends up not being drawn.
  EXPECT_EQ(instance->collapsedSections.get(), std::set<kf::Text>{u"B"});
  EXPECT_EQ(instance->rebuildGeneration.get(), 1);
  // Section B shows only bullets, which are hidden: it is left out.
  EXPECT_EQ(sectionIDs(*instance).size(), 1u);

  instance->applyDisplayPreference(preference, note.nodes);
  EXPECT_EQ(instance->rebuildGeneration.get(), 1);
}

}  // namespace
}  // namespace kestrow::rendered
