/*
 * Drives a VaultLifecycleCoordinator through binding, rebinding, restoring and reindexing, with
 * real note files in test folders and fakes at its edges. The fixture holds the state that the
 * parts share: the folders, the defaults, the environment and a journal in which the fakes record
 * their calls. A typical test writes notes, lets the environment adopt the vault, makes a
 * coordinator, sets its provider and scope callbacks, and runs a task on the main loop until it
 * ends. The results are then read from log lines, stored paths, the journal and the defaults.
 * Callbacks have to be set before the task runs, as the coordinator consults them while it binds.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/bridge/DocumentPainted.h"
#include "app/editor/services/MediaStorageGateway.h"
#include "app/media/MediaFiles.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/InMemoryNoteSearchIndex.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/vault/ExternalDeleteDebouncer.h"
#include "app/vault/FileWatcherV2.h"
#include "app/vault/MediaStorageConfiguration.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/SpellingIgnoreStore.h"
#include "app/vault/VaultConfiguration.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Paths.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::shell {
namespace vault_lifecycle_coordinator_test {

using testing::FakeBoundEditor;
using testing::FakeNoteList;
using testing::FakeSearchIndex;
using testing::Journal;
using testing::runToEnd;
using testing::ShellFolders;
using testing::writeFile;

// Calls a function when the binding hands the vault's spelling store over: the moment between
// adopting the vault and reconciling it.
class SpellingHook final : public IgnoredSpellingModel {
 public:
  // May stay empty, in which case the handover does nothing.
  std::function<void()> onAdopt;
  void adoptStore(vault::SpellingIgnoreStore*) override {
    if (onAdopt) onAdopt();
  }
  bool hasStore() const override { return true; }
  void reloadFromStore() override {}
};

// Stands in for the snapshot service: it journals each restore and lets the test change the vault
// folder in the middle of it, as a real restore would.
class FakeSnapshots final : public VaultSnapshots {
 public:
  FakeSnapshots(Journal& journal, std::function<void()> duringRestore)
      : journal_(journal), duringRestore_(std::move(duringRestore)) {}
  kf::Task<kf::Expected<InPlaceRestoreResult, RestoreFailure>> performInPlaceRestore(
      std::filesystem::path, std::filesystem::path zipURL,
      std::shared_ptr<vault::WriteEchoTracker>) override {
    journal_.push_back("restore " + zipURL.filename().string());
    // The folder changes before the failure is looked at, so a restore that fails can still have
    // altered the vault. The failing case of the restore test depends on this order.
    if (duringRestore_) duringRestore_();
    if (failure) co_return kf::unexpected(*failure);
    co_return InPlaceRestoreResult{.notesRestored = 1};
  }
  kf::Task<kf::Expected<SingleNoteRestoreOutcome, RestoreFailure>> performNoteRestore(
      std::filesystem::path, std::filesystem::path, std::string logicalPath,
      std::shared_ptr<vault::WriteEchoTracker>) override {
    journal_.push_back("restore note " + logicalPath);
    if (duringRestore_) duringRestore_();
    if (failure) co_return kf::unexpected(*failure);
    co_return SingleNoteRestoreOutcome::restored;
  }
  std::shared_ptr<ScheduledSnapshot> scheduleLaunchSnapshot(
      const std::optional<std::filesystem::path>&) override {
    return nullptr;
  }
  // Both kinds of restore end with this failure while it is set, and succeed while it is empty.
  std::optional<RestoreFailure> failure;

 private:
  Journal& journal_;
  std::function<void()> duringRestore_;
};

class VaultLifecycleCoordinatorTest : public ::testing::Test {
 protected:
  // Marks the search index as current, so that a binding in a test about something else starts no
  // rebuild and logs nothing about one. Tests of the rebuild remove this key again.
  VaultLifecycleCoordinatorTest() {
    defaults.set(VaultLifecycleCoordinator::searchIndexSchemaVersionKey, int64_t{1});
  }

  // Replaces the coordinator's defaults and launch configuration before anything is bound.
  // Preferences then stay in the test's folder, and the empty launch configuration names no vault
  // that would override the bookmark.
  std::shared_ptr<VaultLifecycleCoordinator> make(
      VaultLifecycleCoordinator::Services services = {}) {
    auto coordinator = VaultLifecycleCoordinator::create(environment, nullptr, std::move(services));
    coordinator->defaults = &defaults;
    coordinator->launchConfig = LaunchConfig{};
    return coordinator;
  }
  // Takes the vault path without its extension: "Kept" becomes Kept.kestrow. The file goes to the
  // vault the environment holds at the time of the call, which may have changed since an earlier
  // one.
  void writeNote(const std::string& vaultPath, const std::string& text) const {
    writeFile(environment->vaultManager()->vaultURL() / (vaultPath + ".kestrow"), text);
  }
  // Keeps the order of the store's list, so comparisons check the order as well as the names.
  std::vector<std::string> storedPaths() const {
    std::vector<std::string> paths;
    for (const auto& note : environment->vaultStore().notes().get()) {
      paths.push_back(kf::toUtf8(note.vaultPath));
    }
    return paths;
  }

  // Declared first because the defaults and the environment are built from it; members are also
  // destroyed in reverse order, so the folders outlast both.
  ShellFolders folders;
  kf::Defaults defaults{"test", folders.root() / "config"};
  std::shared_ptr<AppEnvironment> environment = folders.environment();
  Journal journal;
};

// Separates three outcomes that are easy to confuse: which vault is bound, whether its scope is
// held, and whether the stored bookmark survives. Only a refused folder costs the bookmark. A
// missing one keeps it, so that the folder can be bound again once it is back.
TEST_F(VaultLifecycleCoordinatorTest, bindingChoosesTheBookmarkedFolderOnlyWhenItCanBeUsed) {
  struct Case {
    const char* title;
    bool hasBookmark;
    FolderAccess access;
    bool launchOverride;
    bool bindsBookmark;
    bool bookmarkKept;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {.title = "granted",
       .hasBookmark = true,
       .access = FolderAccess::granted,
       .launchOverride = false,
       .bindsBookmark = true,
       .bookmarkKept = true,
       .log = {}},
      {.title = "refused",
       .hasBookmark = true,
       .access = FolderAccess::refused,
       .launchOverride = false,
       .bindsBookmark = false,
       .bookmarkKept = false,
       .log = {"Failed to access vault bookmark; falling back to internal default"}},
      {.title = "folder missing (an unplugged drive)",
       .hasBookmark = true,
       .access = FolderAccess::missing,
       .launchOverride = false,
       .bindsBookmark = false,
       .bookmarkKept = true,
       .log = {"Vault folder '<private>' is not available; the internal default vault serves "
               "this run"}},
      {.title = "no bookmark",
       .hasBookmark = false,
       .access = FolderAccess::granted,
       .launchOverride = false,
       .bindsBookmark = false,
       .bookmarkKept = true,
       .log = {}},
      {.title = "launch vault",
       .hasBookmark = true,
       .access = FolderAccess::granted,
       .launchOverride = true,
       .bindsBookmark = false,
       .bookmarkKept = true,
       .log = {}},
  };
  const auto initial = environment->vaultManager();
  const auto bookmarked = folders.root() / "Bookmarked";
  writeFile(bookmarked / "Far.kestrow", "far\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Puts a value under the bookmark key for every case, since the refused case removes it. The
    // "no bookmark" case has it too: its provider returns nothing, and the binding must leave the
    // key alone.
    defaults.set(std::string(vault::VaultConfiguration::defaultsKey), kf::Data{});
    // The granted case leaves the bookmarked vault in the environment, so each case starts from
    // the initial one again.
    environment->adoptVaultManager(initial);
    auto coordinator = make();
    int providerCalls = 0;
    coordinator->vaultConfigProvider = [&]() -> std::optional<vault::VaultConfiguration> {
      ++providerCalls;
      if (!c.hasBookmark) return std::nullopt;
      return vault::VaultConfiguration{.bookmarkData = {}, .resolvedURL = bookmarked};
    };
    coordinator->scopeStart = [&](const auto&) { return c.access; };
    if (c.launchOverride) coordinator->launchConfig.vaultPath = initial->vaultURL();
    kf::LogCapture log;
    runToEnd(coordinator->bind());

    // A vault named at launch wins before the bookmark is even resolved, so the provider is not
    // asked.
    EXPECT_EQ(providerCalls, c.launchOverride ? 0 : 1);
    EXPECT_EQ(coordinator->vaultManager()->vaultURL(),
              c.bindsBookmark ? bookmarked : initial->vaultURL());
    EXPECT_EQ(environment->vaultManager(), coordinator->vaultManager());
    // No scope may be held for a folder that was turned down, as nothing would be using it.
    EXPECT_EQ(coordinator->heldVaultScope(),
              c.bindsBookmark ? std::optional(bookmarked) : std::nullopt);
    EXPECT_EQ(defaults.object(std::string(vault::VaultConfiguration::defaultsKey)).has_value(),
              c.bookmarkKept);
    std::vector<std::string> lines;
    for (const auto& line : log.messages()) {
      // The counts of a reconcile have a test of their own; here only the messages about the
      // choice of folder matter.
      if (!line.starts_with("Vault reconciled")) lines.push_back(line);
    }
    EXPECT_EQ(lines, c.log);
    // Far.kestrow exists only in the bookmarked folder, so the note list shows which folder was
    // really read, beyond the URL that the manager reports.
    EXPECT_EQ(storedPaths(),
              c.bindsBookmark ? std::vector<std::string>{"Far"} : std::vector<std::string>{});
  }
}

// Vault and media each have a slot for one held folder, and a change in one slot must not stop the
// other's scope.
TEST_F(VaultLifecycleCoordinatorTest, securityScopesAreStoppedOnlyWhenTheFolderChanges) {
  auto coordinator = make();
  std::vector<std::string> calls;
  coordinator->scopeStart = [&](const std::filesystem::path& url) {
    calls.push_back("start " + url.string());
    return FolderAccess::granted;
  };
  coordinator->scopeStop = [&](const std::filesystem::path& url) {
    calls.push_back("stop " + url.string());
  };
  using Slot = VaultLifecycleCoordinator::ScopeSlot;
  // Holding /a twice starts it twice and stops nothing, as the folder is the same. Holding /b
  // stops /a before it starts /b. The media slot then takes /m beside it. The first release stops
  // /b, and the second finds the slot empty and makes no call.
  coordinator->holdSecurityScope("/a", Slot::vault);
  coordinator->holdSecurityScope("/a", Slot::vault);
  coordinator->holdSecurityScope("/b", Slot::vault);
  coordinator->holdSecurityScope("/m", Slot::media);
  coordinator->releaseSecurityScope(Slot::vault);
  coordinator->releaseSecurityScope(Slot::vault);
  EXPECT_EQ(calls, (std::vector<std::string>{"start /a", "start /a", "stop /a", "start /b",
                                             "start /m", "stop /b"}));
  EXPECT_EQ(coordinator->heldVaultScope(), std::nullopt);
  EXPECT_EQ(coordinator->heldMediaScope(), std::optional<std::filesystem::path>("/m"));

  // The media folder in force follows the media configuration.
  const auto media = folders.root() / "Media";
  coordinator->mediaConfigProvider = [&] {
    return std::optional(
        vault::MediaStorageConfiguration{.bookmarkData = {}, .resolvedURL = media});
  };
  // Puts the configured folder in the media slot in place of /m. The folder is read back through a
  // static function, so it is shared by all coordinators of the process.
  coordinator->applyExternalMediaBookmark();
  EXPECT_EQ(VaultLifecycleCoordinator::externalMediaFolderURL(), media);
  coordinator->mediaConfigProvider = [] {
    return std::optional<vault::MediaStorageConfiguration>();
  };
  // Drops the calls made so far, so that the list shows only what the vanished configuration
  // causes: one stop, no start, and no folder in force afterwards.
  calls.clear();
  coordinator->applyExternalMediaBookmark();
  EXPECT_EQ(calls, std::vector<std::string>{"stop " + media.string()});
  EXPECT_EQ(VaultLifecycleCoordinator::externalMediaFolderURL(), std::nullopt);
}

// Of five notes, three are removed (-3), one is rewritten (~1) and one is left alone and not
// counted; two new files make +2.
TEST_F(VaultLifecycleCoordinatorTest, theReconcileOfABindingIsLoggedWithItsCounts) {
  for (const char* name : {"Kept", "Changed", "Gone1", "Gone2", "Gone3"}) writeNote(name, name);
  // Adopts the same manager again now that the files exist, so that the environment starts from a
  // vault with these five notes.
  environment->adoptVaultManager(environment->vaultManager());
  auto spelling = std::make_shared<SpellingHook>();
  // The folder changes after the note list was read and before the reconcile.
  spelling->onAdopt = [&] {
    for (const char* name : {"Gone1", "Gone2", "Gone3"}) {
      std::filesystem::remove(environment->vaultManager()->vaultURL() /
                              (std::string(name) + ".kestrow"));
    }
    writeNote("New1", "n1");
    writeNote("New2", "n2");
    writeNote("Changed", "changed text");
    const auto file = environment->vaultManager()->vaultURL() / "Changed.kestrow";
    // Moves the modification time ten seconds on, so that it differs from that of the first write
    // even if both writes fall within one tick of the file system's clock.
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
  };
  auto coordinator = make({.ignoredSpelling = spelling});
  kf::LogCapture log;
  runToEnd(coordinator->bind());
  // Compares the whole log, so a second reconcile or a message about the index would fail the test
  // too.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Vault reconciled: +2 ~1 -3"});
}

// The stored schema version decides whether a rebuild is due, and it may be written only after the
// index has accepted the notes. A failed attempt is therefore made again on the next call.
TEST_F(VaultLifecycleCoordinatorTest, theSearchIndexIsRebuiltOnceFromTheNotesThatParse) {
  writeNote("First", "one\n");
  // The bytes FF and FE occur in no valid UTF-8 text, so this note cannot be read as text. The
  // length is given explicitly: two bytes and the nine characters after them.
  writeNote("Broken", std::string("\xff\xfe not text", 11));
  writeNote("Third", "three\n");
  // Newest first: First, Broken, Third.
  const auto vault = environment->vaultManager()->vaultURL();
  const auto now = std::filesystem::file_time_type::clock::now();
  // Fixed, well separated times give the notes a known order. The broken one lies in the middle,
  // so finding "Third" in the index shows that the rebuild goes on after a note it cannot parse.
  std::filesystem::last_write_time(vault / "First.kestrow", now);
  std::filesystem::last_write_time(vault / "Broken.kestrow", now - std::chrono::seconds(10));
  std::filesystem::last_write_time(vault / "Third.kestrow", now - std::chrono::seconds(20));
  environment->adoptVaultManager(environment->vaultManager());
  // Without a stored version the index counts as outdated, which undoes what the fixture's
  // constructor set.
  defaults.remove(VaultLifecycleCoordinator::searchIndexSchemaVersionKey);

  auto index = std::make_shared<FakeSearchIndex>(journal);
  index->failure = "index unavailable";
  auto coordinator = make({.searchIndex = index});
  {
    kf::LogCapture log;
    runToEnd(coordinator->reindexSearchIndexIfNeeded());
    // Looks at the last line only, because the message about the skipped note comes before it.
    EXPECT_EQ(log.messages().back(), "Desktop search reindex failed: <private>");
    // Still unset after the failure; a version stored here would make the second call below return
    // without a rebuild.
    EXPECT_FALSE(defaults.object(VaultLifecycleCoordinator::searchIndexSchemaVersionKey));
  }
  index->failure.reset();
  {
    kf::LogCapture log;
    runToEnd(coordinator->reindexSearchIndexIfNeeded());
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"Desktop search reindex skipped '<private>': <private>",
                                        "Desktop search reindex completed: 2 note(s) at schema v1"}));
  }
  // The fake records what it was given before it fails, so the failed attempt appears as well,
  // with the same two notes.
  EXPECT_EQ(index->reindexed,
            (std::vector<std::vector<std::string>>{{"First", "Third"}, {"First", "Third"}}));
  EXPECT_EQ(defaults.integerForKey(VaultLifecycleCoordinator::searchIndexSchemaVersionKey), 1);

  // Once current, nothing is parsed and the index is not called.
  environment->parsedNoteCache()->invalidateAll();
  // The cache was just emptied, so parsing a note through it would have to count as a miss. An
  // unchanged counter shows that no note was looked up.
  const auto misses = environment->parsedNoteCache()->misses();
  runToEnd(coordinator->reindexSearchIndexIfNeeded());
  EXPECT_EQ(index->reindexed.size(), 2U);
  EXPECT_EQ(environment->parsedNoteCache()->misses(), misses);
}

// A rebuild parses the whole vault, so the binding puts it off until a page has painted, or until
// a time limit if none does. Both ways must lead to exactly one rebuild.
TEST_F(VaultLifecycleCoordinatorTest, theBindingRebuildsAnOldSearchIndexOnlyAfterTheFirstPaint) {
  writeNote("First", "one\n");
  environment->adoptVaultManager(environment->vaultManager());
  const auto rebuilt = [](const FakeSearchIndex& index) {
    // Turns the main loop for up to five seconds, since the rebuild is started by the trigger and
    // does not finish within it.
    return kf::turnMainLoopUntil([&index] { return !index.reindexed.empty(); }, 5.0);
  };
  struct Case {
    const char* name;
    bool painted;
  };
  for (const Case& testCase : {Case{.name = "a page paints", .painted = true},
                               Case{.name = "no page paints", .painted = false}}) {
    SCOPED_TRACE(testCase.name);
    // The case before this one ended with version 1 stored, which would leave nothing to rebuild.
    defaults.remove(VaultLifecycleCoordinator::searchIndexSchemaVersionKey);
    auto index = std::make_shared<FakeSearchIndex>(journal);
    auto coordinator = make({.searchIndex = index});
    {
      // Controls the time limit by hand and lives only in this block, so the wait for the rebuild
      // below runs without it.
      kf::FakeMainLoopClock clock;
      runToEnd(coordinator->bind());
      // The first note opens on a bound vault whose index is not rebuilt yet.
      clock.advance(1.0);
      EXPECT_TRUE(index->reindexed.empty());
      if (testCase.painted) {
        kf::NotificationCenter::shared().post(std::string(editor::documentPaintedNotification));
      } else {
        // One second has already passed, so this step of the full limit is sure to go beyond it.
        clock.advance(VaultLifecycleCoordinator::searchReindexAtLatestSeconds);
      }
    }
    ASSERT_TRUE(rebuilt(*index));
    EXPECT_EQ(index->reindexed, (std::vector<std::vector<std::string>>{{"First"}}));
    EXPECT_EQ(defaults.integerForKey(VaultLifecycleCoordinator::searchIndexSchemaVersionKey), 1);
    // A later paint starts nothing more.
    kf::NotificationCenter::shared().post(std::string(editor::documentPaintedNotification));
    (void)kf::turnMainLoopUntil([] { return false; }, 0.2);
    // Checks that the two triggers do not add up: in the second case the paint arrives after the
    // limit has already started the rebuild.
    EXPECT_EQ(index->reindexed.size(), 1U);
  }
}

// By the time the caller learns the outcome, the editor has been flushed, the vault restored, the
// store reconciled, the parsed notes dropped and the selection or the open note refreshed. This
// holds for a failed restore as well, since it may have changed files before it stopped.
TEST_F(VaultLifecycleCoordinatorTest, aRestoreRefreshesTheWindowBeforeItsOutcomeReachesTheCaller) {
  writeNote("Kept", "kept\n");
  writeNote("Lost", "lost\n");
  environment->adoptVaultManager(environment->vaultManager());
  struct Case {
    const char* title;
    bool full;
    std::optional<RestoreFailure> failure;
    std::string selected;
  };
  const Case cases[] = {
      {.title = "failing full restore, selection gone",
       .full = true,
       .failure = RestoreFailure{.code = "safetySnapshotFailed", .message = "disk full"},
       .selected = "Lost"},
      {.title = "full restore, selection kept",
       .full = true,
       .failure = std::nullopt,
       .selected = "Kept"},
      {.title = "single note, selection kept",
       .full = false,
       .failure = std::nullopt,
       .selected = "Kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The restore of the previous case deleted this file. It has to be on disk and in the store
    // again before each restore, or its removal would go unnoticed and no "deindex Lost" would be
    // journaled.
    writeNote("Lost", "lost\n");
    environment->vaultStore().load(*environment->vaultManager());
    journal.clear();
    auto index = std::make_shared<FakeSearchIndex>(journal);
    // The restore removes "Lost" from the folder.
    auto snapshots = std::make_shared<FakeSnapshots>(journal, [&] {
      std::filesystem::remove(environment->vaultManager()->vaultURL() / "Lost.kestrow");
    });
    snapshots->failure = c.failure;
    // Each watcher takes an event source of its own: how many were made tells the watchers
    // apart (a new one may reuse the freed one's address).
    int eventSourcesMade = 0;
    auto coordinator =
        make({.searchIndex = index, .snapshots = snapshots, .makeEventSource = [&eventSourcesMade] {
                ++eventSourcesMade;
                return std::make_unique<testing::SilentEventSource>();
              }});
    auto list = std::make_shared<FakeNoteList>(journal);
    auto editor = std::make_shared<FakeBoundEditor>(journal);
    list->selected = kf::toUtf16(c.selected);
    coordinator->noteListVM = list;
    coordinator->editorVM = editor;
    coordinator->startFileWatcher();
    ASSERT_EQ(eventSourcesMade, 1);
    // One entry under a note that survives the restore. The count of zero checked later shows that
    // the cache is emptied as a whole, and not just for notes that disappeared.
    environment->parsedNoteCache()->store(sync::ParsedNote{}, u"Kept");
    // Drops whatever the setup journaled, so that the comparison at the end starts with the
    // restore's own first step.
    journal.clear();

    kf::LogCapture log;
    bool failed = false;
    if (c.full) {
      // The task yields an expected value, which is false when it carries the failure, so the
      // error does reach the caller.
      failed = !runToEnd(coordinator->restoreVaultInPlace("/snapshots/s1.zip"));
      EXPECT_NE(coordinator->fileWatcher(), nullptr);
      // A full restore replaces the watcher, also when it fails: one event source from the start
      // above and one more make two. A single note leaves the running watcher in place.
      EXPECT_EQ(eventSourcesMade, 2) << "a new watcher";
    } else {
      failed = !runToEnd(coordinator->restoreNoteFromSnapshot("/snapshots/s1.zip", "Kept.kestrow"));
      EXPECT_NE(coordinator->fileWatcher(), nullptr);
      EXPECT_EQ(eventSourcesMade, 1) << "the watcher runs on";
    }
    EXPECT_EQ(failed, c.failure.has_value());
    if (c.full) {
      EXPECT_EQ(log.messages().front(), "in-place restore requested [s1.zip]");
      const auto messages = log.messages();
      // Searched for in the whole log because the reconcile after the restore may add lines of its
      // own.
      EXPECT_EQ(std::count(messages.begin(), messages.end(),
                           "in-place restore [s1.zip] failed: <private>"),
                c.failure ? 1 : 0);
    }
    EXPECT_EQ(environment->parsedNoteCache()->count(), 0);
    EXPECT_EQ(storedPaths(), std::vector<std::string>{"Kept"});
    // The flush must come first, or edits still pending in the editor could be written over the
    // restored files later. "deindex Lost" follows in every case, as the fake removes that file in
    // a single-note restore too.
    Journal expected{"editor flush", c.full ? "restore s1.zip" : "restore note Kept.kestrow",
                     "deindex Lost"};
    if (c.selected == "Lost") {
      // With the selected note gone, the selection is cleared, the note is taken out of the index
      // once more, and another note is chosen. Nothing is reloaded, because the open note has no
      // file left.
      expected.insert(expected.end(), {"select none", "deindex Lost", "select first or create"});
    } else {
      expected.push_back("editor reload");
    }
    EXPECT_EQ(journal, expected);
  }
}

// Before attach() the dependencies are those of the current vault; attach() freezes them, so a
// window keeps one consistent set while the vault changes beneath it. Only another attach() picks
// up the new vault.
TEST_F(VaultLifecycleCoordinatorTest, depsFollowTheVaultUntilAttachedAndThenStay) {
  auto coordinator = make();
  EXPECT_EQ(coordinator->deps().vaultManager, environment->vaultManager());
  const auto attached = coordinator->attach();
  EXPECT_EQ(attached.parsedNoteCache, environment->parsedNoteCache());
  auto other = folders.vault("Other");
  coordinator->vaultConfigProvider = [&] {
    return std::optional(
        vault::VaultConfiguration{.bookmarkData = {}, .resolvedURL = other->vaultURL()});
  };
  runToEnd(coordinator->rebind());
  EXPECT_EQ(coordinator->vaultManager()->vaultURL(), other->vaultURL());
  // The manager has already moved on to the other vault, yet the attached set is still equal to
  // the old one.
  EXPECT_EQ(coordinator->deps(), attached);
  EXPECT_EQ(coordinator->attach().vaultManager, coordinator->vaultManager());
}

// The gateway keeps a function that looks up the bound folder at each use. Had it kept the path
// itself, pictures added after a switch would land in the previous vault.
TEST_F(VaultLifecycleCoordinatorTest, mediaStoredThroughTheBoundVaultFolderFollowEveryVaultSwitch) {
  auto coordinator = make();
  std::optional<std::filesystem::path> chosen;
  coordinator->vaultConfigProvider = [&]() -> std::optional<vault::VaultConfiguration> {
    if (!chosen) return std::nullopt;
    return vault::VaultConfiguration{.bookmarkData = {}, .resolvedURL = *chosen};
  };
  // Built once, as the window's editor builds its media storage, before any switch.
  const auto vaultFolder = coordinator->boundVaultFolder();
  editor::LiveMediaStorageGateway gateway(vaultFolder,
                                          [] { return media::OriginalMediaNames::off; });
  const auto picture = folders.root() / "outside" / "green.png";
  writeFile(picture, "not decoded: copied as it is");

  const auto first = environment->vaultManager()->vaultURL();
  const auto external = folders.vault("External")->vaultURL();
  const auto further = folders.vault("Further")->vaultURL();
  // The application support folder is the program's own ("Kestrow" under the data home).
  const auto internalDefault = folders.support() / "Vault";
  struct Step {
    const char* title;
    std::optional<std::filesystem::path> chosen;  // none: back to the internal default
    std::filesystem::path expected;
  };
  const Step steps[] = {
      {.title = "moved to an external folder", .chosen = external, .expected = external},
      {.title = "moved on to another folder", .chosen = further, .expected = further},
      {.title = "moved back to the internal default",
       .chosen = std::nullopt,
       .expected = internalDefault},
  };
  // A first binding without a bookmark stays with the vault the environment already has. A rebind
  // without one, as in the last step, goes to the internal default instead.
  runToEnd(coordinator->bind());
  EXPECT_EQ(vaultFolder(), first);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.title);
    // The provider reads this variable by reference, so the next rebind sees the new choice.
    chosen = step.chosen;
    runToEnd(coordinator->rebind());
    EXPECT_EQ(vaultFolder(), step.expected);
    const auto stored = gateway.copyMedia(picture);
    ASSERT_TRUE(stored) << stored.error().description;
    EXPECT_TRUE(std::filesystem::is_regular_file(step.expected / "kestrow-media" / *stored));
    // Earlier steps left their copies in some of these folders, so this also shows that each copy
    // gets a file name of its own.
    for (const auto& other : {first, external, further, internalDefault, folders.support()}) {
      if (other == step.expected) continue;
      EXPECT_FALSE(std::filesystem::exists(other / "kestrow-media" / *stored)) << other;
    }
  }
  // The lookup function does not keep the coordinator alive, and answers with no folder once it is
  // gone.
  coordinator.reset();
  EXPECT_EQ(vaultFolder(), std::nullopt) << "the folder of a window that is gone";
}

// A folder cannot be created beneath a regular file, so setting up the vault has to fail. The
// caller gets an error rather than a coordinator bound to some other place.
TEST_F(VaultLifecycleCoordinatorTest, withoutAContainerAnUnusableDefaultVaultIsAnErrorNotAStandIn) {
  // The support folder is a file: the internal default vault cannot be made.
  const auto blocked = folders.root() / "blocked";
  writeFile(blocked, "not a folder");
  kf::ScopedFolderOverride support(kf::Folder::applicationSupport, blocked);
  kf::LogCapture log;
  const auto made = VaultLifecycleCoordinator::createForWindow();
  ASSERT_FALSE(made);
  ASSERT_EQ(log.messages().size(), 1U);
  // Only the start is compared, as the rest of the message depends on the cause of the error.
  EXPECT_TRUE(log.messages()[0].starts_with("Failed to construct internal default vault: "));
}

// The environment does not own the coordinators. Once the last registered one is gone it names
// none, and does not fall back to the first although that is still alive.
TEST_F(VaultLifecycleCoordinatorTest, theContainerNamesTheCoordinatorOfTheWindowRegisteredLast) {
  auto first = make();
  auto second = make();
  environment->registerWindow({.vaultLifecycle = first});
  environment->registerWindow({.vaultLifecycle = second});
  EXPECT_EQ(environment->vaultLifecycle(), second);
  second.reset();
  EXPECT_EQ(environment->vaultLifecycle(), nullptr);
}

TEST(InMemoryNoteSearchIndex, keepsTheLastRebuildLessTheRemovedNotes) {
  // The second path is stored as "e" followed by a combining accent but removed with the single
  // character U+00E9. Unicode treats the two as equivalent; a plain comparison of code units would
  // leave two items instead of one. A second rebuild then replaces the contents, so "A" is gone as
  // well.
  InMemoryNoteSearchIndex index;
  (void)runToEnd(index.reindexAll({{.vaultPath = u"A"}, {.vaultPath = u"Caf\u0065\u0301"}}));
  // Either spelling of a path names the same item.
  index.removeNote(u"Caf\u00e9");
  EXPECT_EQ(index.items().size(), 1U);
  (void)runToEnd(index.reindexAll({{.vaultPath = u"B"}}));
  ASSERT_EQ(index.items().size(), 1U);
  EXPECT_TRUE(index.items().contains(u"B"));
}

}  // namespace vault_lifecycle_coordinator_test
}  // namespace kestrow::shell
