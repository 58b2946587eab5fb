/*
 * Puts a note on show under a preference the test picks, runs the instance's preference operations
 * on it, and checks that the instance and the shelf's store end up agreeing. Three tests go
 * through Shown, which stores the preference, caches the text and loads, in that order. The one
 * about a change before the first build drives a NoteShelf itself so it can hold the load back,
 * and the last one edits through EditedNote. Several tests read the generation counter, preference
 * hash or splice counter before an operation, to tell a rebuild from a mere change of state.
 */
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/instance/EditedNote.h"
#include "tests/app/rendered/instance/LoadingTestSupport.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::rendered {
namespace {

using Instance = NoteRenderInstance;
using test::NoteShelf;
using test::sectionIDs;
using Texts = std::vector<kf::Text>;

// A shown note with a preference the test chooses (stored for the note before it loads).
struct Shown {
  NoteShelf shelf;
  std::shared_ptr<Instance> instance = std::make_shared<Instance>();
  int storeWrites = 0;

  // The handler connected here captures this, so a Shown has to stay where it was constructed.
  explicit Shown(kf::Text text, std::optional<DisplayPreference> stored = std::nullopt) {
    // Keyed by the same u"n" that load uses below, so the note's first build already runs under
    // this preference.
    if (stored) shelf.preferences.update(*stored, u"n");
    shelf.preferences.changed().connect([this] { ++storeWrites; });
    // With the text cached before load, the tests read the built sections straight after
    // construction, with no settle in between.
    shelf.cacheNote(u"n", std::move(text));
    instance->load(u"n", shelf.deps(), std::nullopt);
  }
  // A note with nothing stored reads as a default preference, so this can't tell the two apart.
  [[nodiscard]] DisplayPreference storedPreference() const {
    return shelf.preferences.prefs(u"n").value_or(DisplayPreference{});
  }
};

// Each case toggles bullet once. A category absent from the target list is appended to it and
// leaves the other list: uplifting bullet with {footnote-definition, bullet} downcast leaves
// {footnote-definition} there and puts bullet last among the uplifted. A category already in the
// target list is taken out, first copy only, so {bullet, task, bullet} becomes {task, bullet}.
TEST(DisplayPreferenceOperations, upliftingAndDowncastingMoveACategoryBetweenTheTwoLists) {
  struct Case {
    const char* name;
    Texts uplifted;
    Texts downcast;
    bool uplift;  // else downcast
    Texts upliftedAfter;
    Texts downcastAfter;
  };
  const Case cases[] = {
      {.name = "downcast category uplifted",
       .uplifted = {u"task", u"highlight"},
       .downcast = {u"footnote-definition", u"bullet"},
       .uplift = true,
       .upliftedAfter = {u"task", u"highlight", u"bullet"},
       .downcastAfter = {u"footnote-definition"}},
      {.name = "uplifted again",
       .uplifted = {u"task", u"highlight", u"bullet"},
       .downcast = {u"footnote-definition"},
       .uplift = true,
       .upliftedAfter = {u"task", u"highlight"},
       .downcastAfter = {u"footnote-definition"}},
      {.name = "only the first of two copies goes",
       .uplifted = {u"bullet", u"task", u"bullet"},
       .uplift = true,
       .upliftedAfter = {u"task", u"bullet"}},
      {.name = "uplifted category downcast",
       .uplifted = {u"task", u"bullet"},
       .downcast = {},
       .uplift = false,
       .upliftedAfter = {u"task"},
       .downcastAfter = {u"bullet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kf::FakeMainLoopClock clock;
    Shown shown(u"# A\n+ t\n* b\n", DisplayPreference{.upliftedCategories = c.uplifted,
                                                      .downcastedCategories = c.downcast});
    // Read after the load, so only the toggle could move it.
    const int64_t generation = shown.instance->rebuildGeneration.get();
    if (c.uplift) {
      shown.instance->toggleUpliftedCategory(u"bullet");
    } else {
      shown.instance->toggleDowncastCategory(u"bullet");
    }
    // The lists compare element by element, so a category landing at the wrong position fails as
    // well as a missing one.
    const DisplayPreference expected{.upliftedCategories = c.upliftedAfter,
                                     .downcastedCategories = c.downcastAfter};
    EXPECT_EQ(shown.instance->displayPreference.get(), expected);
    EXPECT_EQ(shown.instance->cachedDisplayPreference, expected);
    EXPECT_EQ(shown.storedPreference(), expected);
    // Rebuilt under the new lists, but the counter is left alone.
    EXPECT_EQ(shown.instance->lastPrefHash, preferenceHashOf(expected));
    EXPECT_EQ(shown.instance->rebuildGeneration.get(), generation);
  }
}

// Collapsed keys are kept as a list in the preference and as a set for what is shown. Starting
// from {A, B, A}, the first toggle of A removes one copy and leaves {B, A}, yet A is no longer in
// the shown set. The second finds the remaining copy and leaves {B}; the third finds none and
// appends, giving {B, A}.
TEST(DisplayPreferenceOperations, collapsingTogglesOneKeyAndRebuildsNothing) {
  kf::FakeMainLoopClock clock;
  Shown shown(u"# A\n+ a\n# B\n+ b\n", DisplayPreference{.collapsedSections = {u"A", u"B", u"A"}});
  EXPECT_EQ(shown.instance->collapsedSections.get(), (std::set<kf::Text>{u"A", u"B"}));
  EXPECT_EQ(shown.instance->sectionCollapseState(),
            (Instance::SectionCollapseState{.anyCollapsible = true, .allCollapsed = true}));
  const auto sections = shown.instance->sections.get();
  // The toggles end on {B, A}, not on the {A, B, A} loaded, so the hash has to differ at the end.
  const int64_t lastPrefHash = shown.instance->lastPrefHash;

  shown.instance->toggleSectionCollapsed(u"A");
  EXPECT_EQ(shown.instance->displayPreference.get()->collapsedSections, (Texts{u"B", u"A"}));
  EXPECT_EQ(shown.instance->collapsedSections.get(), (std::set<kf::Text>{u"B"}));
  EXPECT_EQ(shown.instance->sectionCollapseState(),
            (Instance::SectionCollapseState{.anyCollapsible = true, .allCollapsed = false}));
  shown.instance->toggleSectionCollapsed(u"A");
  EXPECT_EQ(shown.instance->displayPreference.get()->collapsedSections, (Texts{u"B"}));
  shown.instance->toggleSectionCollapsed(u"A");
  EXPECT_EQ(shown.instance->displayPreference.get()->collapsedSections, (Texts{u"B", u"A"}));
  EXPECT_EQ(shown.storedPreference().collapsedSections, (Texts{u"B", u"A"}));
  EXPECT_EQ(shown.instance->sections.get(), sections);
  // The sections stand as built, and count as built under the keys now collapsed.
  EXPECT_NE(shown.instance->lastPrefHash, lastPrefHash);
  EXPECT_EQ(shown.instance->lastPrefHash,
            preferenceHashOf(shown.instance->displayPreference.get()));

  // Without a heading there is nothing to collapse, and the state equals a default one.
  Shown plain(u"+ a\n* b\n");
  EXPECT_EQ(plain.instance->sectionCollapseState(), Instance::SectionCollapseState{});
  // None collapsed: the sections with a heading can be.
  Shown open(u"+ a\n# A\n* b\n");
  EXPECT_EQ(open.instance->sectionCollapseState(),
            (Instance::SectionCollapseState{.anyCollapsible = true, .allCollapsed = false}));
}

// The stored preference is the user's defaults with the one change laid over them: the hidden
// quotation and the uplifted task come along although only the order was set.
TEST(DisplayPreferenceOperations, aChangeBeforeTheFirstBuildIsStoredFromTheUserDefaults) {
  kf::FakeMainLoopClock clock;
  NoteShelf shelf;
  shelf.texts[u"n"] = u"# A\n+ a\n";
  // Keeps the text from arriving until releaseLoads, so the order below is set while there are no
  // sections.
  shelf.holdLoads = true;
  auto instance = std::make_shared<Instance>();
  instance->userDefaultPreference = [] {
    return DisplayPreference{.hiddenCategories = {u"quotation"}, .upliftedCategories = {u"task"}};
  };
  instance->load(u"n", shelf.deps(), std::nullopt);

  instance->setCategoryOrder({u"bullet", u"task"});
  const DisplayPreference expected{.hiddenCategories = {u"quotation"},
                                   .categoryOrder = {u"bullet", u"task"},
                                   .upliftedCategories = {u"task"}};
  EXPECT_EQ(shelf.preferences.prefs(u"n"), expected);
  EXPECT_TRUE(instance->sections.get().empty());
  EXPECT_EQ(instance->rebuildGeneration.get(), 0);

  // The parse arrives and is shown under the stored preference.
  kf::FakeMainLoopClock::settle();
  // The first settle lets the load reach the shelf, where it is held; only then is there something
  // to release, and the second settle brings its result to the instance.
  ASSERT_EQ(shelf.heldLoads(), 1u);
  shelf.releaseLoads();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(instance->displayPreference.get(), expected);
  EXPECT_EQ(instance->sections.get().size(), 1u);

  // Without a note nothing is written.
  Instance unbound;
  // The store is at hand here, so it is the lack of a note that makes the toggles do nothing.
  unbound.deps = shelf.deps();
  unbound.toggleHiddenCategory(u"task");
  unbound.toggleSectionCollapsed(u"A");
  EXPECT_FALSE(unbound.displayPreference.get());
}

TEST(DisplayPreferenceOperations, hidingACategoryHidesItAndCopiesTheUserListsIntoTheVault) {
  kf::FakeMainLoopClock clock;
  vault::testing::TempFolder folder;
  vault::VaultManager manager(folder.path(), std::make_shared<vault::WriteEchoTracker>());
  ASSERT_TRUE(manager.ensureFolders());
  vault::VaultSettings before = manager.loadSettings();
  // A setting the preference has no part in, set so the end of the test can show that writing the
  // lists keeps it.
  before.tutorialSeeded = true;
  ASSERT_TRUE(manager.saveSettings(before));

  Shown shown(u"# A\n+ a\n* b\n# B\n* c\n");
  // Each filled list holds a different category, so lists swapped on their way to the vault would
  // show.
  shown.instance->userDefaultPreference = [] {
    return DisplayPreference{.hiddenCategories = {u"highlight"},
                             .categoryOrder = {u"task"},
                             .upliftedCategories = {u"quotation"},
                             .downcastedCategories = {}};
  };
  RenderDependencies deps = shown.shelf.deps();
  // A plain pointer: the manager is declared before shown and so outlives the instance that uses
  // it.
  deps.vaultManager = &manager;
  shown.instance->deps = deps;
  ASSERT_EQ(shown.instance->sections.get().size(), 2u);
  const int64_t generation = shown.instance->rebuildGeneration.get();

  shown.instance->toggleHiddenCategory(u"bullet");
  // The user's highlight is not in the note's own list, since the note was loaded before these
  // defaults were set; it goes to the vault settings instead.
  EXPECT_EQ(shown.instance->displayPreference.get()->hiddenCategories, (Texts{u"bullet"}));
  // Section B held only bullets.
  EXPECT_EQ(shown.instance->sections.get().size(), 1u);
  EXPECT_EQ(shown.instance->rebuildGeneration.get(), generation);

  const vault::VaultSettings written = manager.loadSettings();
  EXPECT_EQ(written.defaultHiddenCategories, (Texts{u"highlight"}));
  EXPECT_EQ(written.defaultCategoryOrder, (Texts{u"task"}));
  EXPECT_EQ(written.defaultUpliftedCategories, (Texts{u"quotation"}));
  EXPECT_TRUE(written.defaultDowncastCategories.empty());
  EXPECT_TRUE(written.tutorialSeeded);
  EXPECT_EQ(shown.instance->vaultSettings.get(), written);

  // The second toggle takes bullet out again, and section B comes back with its only item.
  shown.instance->toggleHiddenCategory(u"bullet");
  EXPECT_TRUE(shown.instance->displayPreference.get()->hiddenCategories.empty());
  EXPECT_EQ(shown.instance->sections.get().size(), 2u);
}

// A section collapsed or expanded at its chevron changes only which sections the pane folds:
// the sections built stay as they are, and the next Return is spliced into them as it is
// without the toggle.
TEST(DisplayPreferenceOperations, aCollapseToggleLeavesTheNextReturnSpliced) {
  // The untoggled pass is the baseline: both must give the same single spliced rebuild.
  for (const bool toggled : {false, true}) {
    SCOPED_TRACE(toggled ? "a section collapsed first" : "nothing collapsed");
    kf::FakeMainLoopClock clock;
    NoteShelf shelf;
    test::EditedNote edits(
        {u"# Facts", u"a fact", u"+ call Bob", u"# Last", u"+ post it", u"last words"});
    // EditedNote rebuilds the instance without load, so the note's path and the store are set by
    // hand; a toggle without a note changes nothing.
    edits.instance().vaultPath.set(u"n");
    edits.instance().deps = shelf.deps();
    // A Return at the end builds the note from the one before it, as typing goes on.
    edits.splice(5, {u"last words", u"more"});
    edits.expectSameAsFullBuild();
    if (toggled) {
      // The key is the heading's text without its marker.
      edits.instance().toggleSectionCollapsed(u"Facts");
      ASSERT_EQ(edits.instance().collapsedSections.get(), std::set<kf::Text>{u"Facts"});
    }
    const int64_t splicedBefore = edits.instance().splicedRebuilds;
    // Lines count from 0, so this splits "a fact" in two and moves each line after it down by one.
    edits.splice(1, {u"a fact", u"another fact"});
    edits.expectSameAsFullBuild();
    // A full rebuild would show the same sections, so only the counter tells that this one was
    // spliced.
    EXPECT_EQ(edits.instance().splicedRebuilds - splicedBefore, 1);
  }
}

}  // namespace
}  // namespace kestrow::rendered
