/*
 * Exercises what can be done to an instance once it is bound to a note: collapsing sections,
 * reloading from the vault, refreshing links, restarting timers, matching media names and seeding
 * scroll restores. Bound ties an instance to a path and to fakes for the cache, the preference
 * store and the link resolver. Reloads finish on later turns of the main loop, so the tests turn
 * it until a counter or a task handle says they got there. Whether an operation rebuilt the note
 * is read from rebuildGeneration, and the fakes' counters show what was asked of them.
 */
#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <sigc++/connection.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/ItemNode.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/instance/InstanceTestSupport.h"

namespace kestrow::rendered {
namespace {

using Instance = NoteRenderInstance;

// Holds just the notes a test puts in. A path without one gives null from cachedNote and a
// "missing" error from parsedNote, which is how the failed reloads are made.
class FakeCache final : public sync::ParsedNoteSource {
 public:
  std::shared_ptr<const sync::ParsedNote> cachedNote(kf::TextView path) override {
    const auto found = notes.find(kf::Text(path));
    return found == notes.end() ? nullptr : found->second;
  }
  kf::Task<kf::Expected<std::shared_ptr<const sync::ParsedNote>, kf::FileReadError>> parsedNote(
      kf::Text path) override {
    // Counted before the lookup, so failed loads count too and a test can wait for a load whatever
    // its outcome.
    ++loads;
    if (auto note = cachedNote(path)) co_return note;
    co_return tl::unexpected(kf::FsError{.code = ENOENT, .message = "missing"});
  }
  // Makes a new note object on every call and replaces the entry; whoever still holds the old one
  // keeps it unchanged. The document is stored without any resolver output.
  void put(const kf::Text& path, kf::TextView text) {
    const auto parsed = test::parse(text);
    auto note = std::make_shared<sync::ParsedNote>();
    note->document = parsed.document;
    notes[path] = note;
  }
  // A note as the vault's loader hands it out: resolved, with the resolver's output.
  void putResolved(const kf::Text& path, kf::TextView text) {
    const document::DocumentBuilder builder(
        markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
    std::shared_ptr<document::DocumentNode> document =
        builder.build(text, document::DocumentID{u"n"});
    // The resolver runs on the document before the note is stored as const, and its output goes
    // into the same note, so the two belong together.
    resolution::FinishedResolve finished = resolution::resolve(*document, {});
    auto note = std::make_shared<sync::ParsedNote>();
    note->document = document;
    note->resolverOutput = std::move(finished.output);
    notes[path] = note;
  }

  std::map<kf::Text, std::shared_ptr<const sync::ParsedNote>> notes;
  int loads = 0;
};

// Answers every target as found, so `Other` becomes `Other.md`, and counts the questions. The
// generation stays at 1, so the resolver never reports that its answers may have changed.
class CountingResolver final : public resolution::NoteLinkResolving {
 public:
  formatting::NoteLinkResolution resolve(kf::TextView target) override {
    ++calls;
    return {formatting::NoteLinkResolution::Resolved{.vaultPath = kf::Text(target) + u".md"}};
  }
  void recordOutgoing(kf::TextView, const std::set<kf::Text>&) override {}
  int64_t generation() const override { return 1; }
  int calls = 0;
};

// The instance's dependencies are plain pointers to the members here. The instance is declared
// last and so released first, and a Bound must stay where it was made: a copy's instance would
// still point into the original.
struct Bound {
  FakeCache cache;
  vault::DisplayPreferenceStore store{std::nullopt};
  CountingResolver resolver;
  std::shared_ptr<Instance> instance = std::make_shared<Instance>();

  Bound() {
    instance->vaultPath.set(u"a.md");
    instance->deps = RenderDependencies{
        .parsedNoteCache = &cache, .displayPreferenceStore = &store, .noteLinkIndex = &resolver};
  }
  // Waits until the cache has been asked once more than before. A failed ASSERT leaves this helper
  // only; the calling test carries on.
  void reloadAndWait(bool force) {
    const int before = cache.loads;
    instance->reloadFromVault(force);
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return cache.loads > before; }, 5));
  }
};

// Four sections come from three headings and the text above them. The text has no key; the second
// `A` gets the key `A`, U+001F and `1`, which keeps it apart from the first.
TEST(Operations, collapsingAllStoresEveryHeadingsKeyOnce) {
  Bound bound;
  bound.cache.put(u"a.md", u"intro\n# A\n+ x\n# B\n+ y\n# A\n+ z\n");
  bound.reloadAndWait(false);
  ASSERT_EQ(bound.instance->sections.get().size(), 4u);
  int writes = 0;
  // Connected after the reload, so only the writes of the collapse are counted: three keys, one
  // write.
  bound.store.changed().connect([&] { ++writes; });
  const DisplayPreference before = *bound.instance->displayPreference.get();

  bound.instance->setAllSectionsCollapsed(true);
  const std::set<kf::Text> keys = {u"A", u"B", u"A\u001F1"};
  EXPECT_EQ(bound.instance->collapsedSections.get(), keys);
  const auto stored = bound.store.prefs(u"a.md");
  ASSERT_TRUE(stored.has_value());
  // Compared as sets, because the order of the stored keys does not matter.
  EXPECT_EQ(std::set<kf::Text>(stored->collapsedSections.begin(), stored->collapsedSections.end()),
            keys);
  EXPECT_EQ(stored->hiddenCategories, before.hiddenCategories);
  EXPECT_EQ(stored->upliftedCategories, before.upliftedCategories);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(bound.instance->cachedDisplayPreference, stored);

  bound.instance->setAllSectionsCollapsed(false);
  EXPECT_TRUE(bound.instance->collapsedSections.get().empty());
  EXPECT_TRUE(bound.store.prefs(u"a.md")->collapsedSections.empty());

  // Without a path and a store there is nothing to collapse, and no preference may be made up for
  // it.
  auto unbound = std::make_shared<Instance>();
  unbound->setAllSectionsCollapsed(true);
  EXPECT_FALSE(unbound->displayPreference.get().has_value());
}

// The unforced second reload finds the same content and leaves the generation at 1; a forced one
// raises it for the same content.
TEST(Operations, aForcedReloadBumpsTheGenerationEvenWhenNothingChanged) {
  Bound bound;
  bound.cache.put(u"a.md", u"# A\n+ x\n");
  bound.reloadAndWait(false);
  EXPECT_EQ(bound.instance->rebuildGeneration.get(), 1);
  bound.reloadAndWait(false);
  EXPECT_EQ(bound.instance->rebuildGeneration.get(), 1);
  // A settings change that alters drawing re-chunks the same items.
  const auto groups = bound.instance->sections.get()[0]->categoryGroups();
  // Its display settings generation is raised before the rebuild generation the pane follows.
  std::vector<int64_t> displayAtRebuild;
  sigc::connection watch = bound.instance->rebuildGeneration.changed().connect(
      [&] { displayAtRebuild.push_back(bound.instance->displaySettingsGeneration.get()); });
  // The watch was connected at generation 1, so its first entry is taken as the generation becomes
  // 2. That entry being 1 shows that the display settings generation had been raised by then.
  bound.instance->reloadAfterSettingsChange();
  ASSERT_TRUE(
      kf::turnMainLoopUntil([&] { return bound.instance->rebuildGeneration.get() == 2; }, 5));
  EXPECT_EQ(displayAtRebuild, std::vector<int64_t>{1});

  // A failed load and a load finishing after a rebind change nothing.
  bound.instance->vaultPath.set(u"missing.md");
  bound.reloadAndWait(true);
  EXPECT_EQ(bound.instance->rebuildGeneration.get(), 2);
  bound.instance->vaultPath.set(u"a.md");
  // The path changes before the loop gets a turn, so the load ends while the instance is bound to
  // another note.
  bound.instance->reloadFromVault(true);
  bound.instance->vaultPath.set(u"b.md");
  // The fifth load: two plain reloads, the settings change, the missing note and this one.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return bound.cache.loads == 5; }, 5));
  EXPECT_EQ(bound.instance->rebuildGeneration.get(), 2);

  // A forced reload for a changed file leaves the display settings generation.
  bound.instance->vaultPath.set(u"a.md");
  bound.reloadAndWait(true);
  EXPECT_EQ(bound.instance->rebuildGeneration.get(), 3);
  // The second entry comes from the forced reload and is still 1, as no setting changed.
  EXPECT_EQ(displayAtRebuild, (std::vector<int64_t>{1, 1}));
  // The slot writes to a local vector that is destroyed before the instance, and a sigc connection
  // does not disconnect by itself.
  watch.disconnect();
}

TEST(Operations, anAwaitedReloadRebuildsOrLeavesEverythingAsItWas) {
  Bound bound;
  // Waits for the task to finish, not just for the cache to be asked, so the outcome of the reload
  // is settled when this returns.
  const auto reloadNow = [&] {
    const kf::TaskHandle handle = kf::spawnMain([instance = bound.instance]() -> kf::Task<void> {
      co_await instance->reloadFromVaultNow();
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return handle.isFinished(); }, 5));
  };
  reloadNow();  // nothing stored under the path: logged, nothing changes
  EXPECT_EQ(bound.instance->rebuildGeneration.get(), 0);
  EXPECT_TRUE(bound.instance->sections.get().empty());
  bound.cache.put(u"a.md", u"# A\n+ x\n");
  reloadNow();
  EXPECT_EQ(bound.instance->rebuildGeneration.get(), 1);
  EXPECT_EQ(bound.instance->sections.get().size(), 1u);
}

// A reload from the vault (a file changed outside, the settings closed) shows a moved task and a
// written-to line in the section their directives name, as the editor's sync does.
TEST(Operations, reloadsShowMovesAndWriteTosInTheSectionsTheyName) {
  Bound bound;
  bound.cache.putResolved(u"a.md",
                          u"# Inbox\n+ write report\n+ email bob\n\n# Work\n> + report @ Work\n"
                          u". + new from write-to @ Work\n");
  // Each row's first line and the heading it is drawn under.
  const auto sections = [&] {
    std::map<int64_t, std::optional<kf::Text>> byLine;
    for (const ItemNodePtr& node : *bound.instance->lastNodes) {
      byLine[node->range().start.line] = node->cachedSectionHeading();
    }
    return byLine;
  };
  const auto reloadNow = [&] {
    const kf::TaskHandle handle = kf::spawnMain([instance = bound.instance]() -> kf::Task<void> {
      co_await instance->reloadFromVaultNow();
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return handle.isFinished(); }, 5));
  };
  for (const bool awaited : {true, false}) {
    SCOPED_TRACE(awaited ? "awaited" : "spawned");
    // Clears the rows of the round before; otherwise the spawned reload could pass on what the
    // awaited one had built.
    bound.instance->lastNodes.reset();
    if (awaited) {
      reloadNow();
    } else {
      // Forced, because the note has not changed since the awaited round. The wait for the cache
      // is not enough here, so the rows are waited for as well.
      bound.reloadAndWait(true);
      ASSERT_TRUE(kf::turnMainLoopUntil([&] { return bound.instance->lastNodes.has_value(); }, 5));
    }
    ASSERT_TRUE(bound.instance->lastNodes.has_value());
    const auto shown = sections();
    const std::optional<kf::Text> work(u"Work");
    ASSERT_TRUE(shown.contains(1) && shown.contains(2) && shown.contains(6));
    EXPECT_EQ(shown.at(1), work) << "the moved task";
    EXPECT_EQ(shown.at(2), std::optional<kf::Text>(u"Inbox"));
    EXPECT_EQ(shown.at(6), work) << "the written-to line";
  }
}

TEST(Operations, refreshingNoteLinksRebuildsOnlyNotesThatHaveThem) {
  Bound bound;
  bound.cache.put(u"a.md", u"# A\n+ plain task\n");
  bound.reloadAndWait(false);
  const int64_t generation = bound.instance->rebuildGeneration.get();
  // A note without links is left alone: the resolver is not asked and nothing is rebuilt.
  bound.instance->refreshNoteLinks();
  EXPECT_EQ(bound.resolver.calls, 0);
  EXPECT_EQ(bound.instance->rebuildGeneration.get(), generation);

  bound.cache.put(u"a.md", u"# A\n* see [[Other]]\n");
  bound.reloadAndWait(false);
  const int64_t linked = bound.instance->rebuildGeneration.get();
  bound.instance->refreshNoteLinks();
  // The count covers the whole test, so the single call is the refresh asking for the one link;
  // neither reload asked the resolver.
  EXPECT_EQ(bound.resolver.calls, 1);
  EXPECT_EQ(bound.instance->rebuildGeneration.get(), linked + 1);
}

// An instance without a path has no entry to clear and leaves both. A bound one removes the entry
// under its own path and keeps that of the other note.
TEST(Operations, restartingTimersClearsTheDismissalAndSchedulesOneWrite) {
  auto state = editor::NoteSessionState::create(std::nullopt);
  const std::string path = "a.md";
  state->fullPaneTimerDismissalSignatures.set({{path, "s"}, {"b.md", "t"}});
  auto unbound = std::make_shared<Instance>();
  unbound->restartTimers(*state);
  EXPECT_EQ(state->fullPaneTimerDismissalSignatures.get().size(), 2u);

  Bound bound;
  bound.instance->restartTimers(*state);
  EXPECT_EQ(state->fullPaneTimerDismissalSignatures.get(),
            (std::map<std::string, std::string>{{"b.md", "t"}}));
  const auto& order = state->recencyOrder();
  EXPECT_NE(std::find(order.begin(), order.end(), path), order.end());
}

// The asked name is trimmed and loses its folder before it is compared, so `
// kestrow-media/photo.png ` and `photo.png` both match the one media line.
TEST(Operations, mediaNamesMatchWithoutTheFolderPrefixAndSpaces) {
  auto instance = std::make_shared<Instance>();
  ASSERT_TRUE(instance->rebuild(test::inputOf(test::parse(u"# A\n@ kestrow-media/photo.png\n"))));
  EXPECT_TRUE(instance->referencesMedia(u" kestrow-media/photo.png "));
  EXPECT_TRUE(instance->referencesMedia(u"photo.png"));
  EXPECT_FALSE(instance->referencesMedia(u"other.png"));
}

TEST(Operations, everySeededRestoreCountsAndOnlyTheLastStaysPending) {
  auto instance = std::make_shared<Instance>();
  instance->seedScrollRestore(Instance::ScrollTop{});
  instance->seedScrollRestore(Instance::ScrollAnchor{12, 4.5});
  EXPECT_EQ(instance->restoreSeedTick.get(), 2);
  EXPECT_EQ(instance->scrollIntentGeneration, 2);
  EXPECT_EQ(instance->pendingScrollRestore,
            (std::optional<Instance::ScrollRestore>{Instance::ScrollAnchor{12, 4.5}}));
}

}  // namespace
}  // namespace kestrow::rendered
