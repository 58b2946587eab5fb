/*
 * Drives the coordinator's handling of vault changes through two entrances: finished events given
 * to handleWatcherEvents, and path records given to the watcher, which first works out what
 * happened. Results are read from the vault store, the parse cache, the session state and one
 * journal shared by the fakes, so the order of effects can be compared too. A deletion is first
 * held as pending and takes effect 30 seconds later unless something cancels it. Time stands still
 * until a test advances one of three separate fake clocks.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/media/MediaFileIdentity.h"
#include "app/rename/NoteRenameService.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/vault/ExternalDeleteDebouncer.h"
#include "app/vault/FileWatcherV2.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::shell {
namespace {

using testing::FakeBoundEditor;
using testing::FakeNoteList;
using testing::FakeRenderHost;
using testing::FakeSearchIndex;
using testing::FakeThemes;
using testing::Journal;
using testing::ShellFolders;
using Event = vault::FileWatcherV2Event;
using Kind = vault::FileWatcherV2Event::Kind;

// A bound window: a vault with notes, the container over it, a coordinator whose watcher runs
// on a silent source (batches are handed in directly, to the watcher or to the coordinator), and
// fakes for the window's models. The application's writes are recorded on `echoClock`.
class VaultWatcherEventsTest : public ::testing::Test {
 public:
  // The notes are on disk before the environment is made, so tests find them stored without a load
  // of their own. A has 5000 bytes and so reaches past the 4096 that are hashed, while Work/B lies
  // wholly within them.
  VaultWatcherEventsTest() {
    writeNote("A", std::string(5000, 'a'));
    writeNote("Work/B", "b\n");
    auto manager = std::make_shared<vault::VaultManager>(
        folders.root() / "Vault", std::make_shared<vault::WriteEchoTracker>(echoClock));
    (void)manager->ensureFolders();
    environment = AppEnvironment::create(manager, markup::PrefixMapping::defaultMapping());
    index = std::make_shared<FakeSearchIndex>(journal);
    themes = std::make_shared<FakeThemes>(journal);
    coordinator = VaultLifecycleCoordinator::create(
        environment, nullptr, {.searchIndex = index, .themes = themes, .makeEventSource = [] {
                                 return std::make_unique<testing::SilentEventSource>();
                               }});
    // The models have to be attached before startFileWatcher, which otherwise logs a message and
    // starts no watcher.
    coordinator->noteListVM = list;
    coordinator->editorVM = editor;
    coordinator->renderHost = host;
    coordinator->noteSessionState = session;
    coordinator->startFileWatcher();
    // Whatever the setup logged is dropped, so each test compares only its own effects.
    journal.clear();
  }

  std::filesystem::path file(const std::string& vaultPath) const {
    return environment->vaultManager()->vaultURL() / (vaultPath + ".kestrow");
  }
  // Builds the path from `folders` because the constructor calls it before `environment` exists;
  // `file` needs the environment.
  void writeNote(const std::string& vaultPath, const std::string& text) const {
    testing::writeFile(folders.root() / "Vault" / (vaultPath + ".kestrow"), text);
  }
  Event note(Kind kind, const std::string& vaultPath) const {
    return Event::note(kind, vaultPath, file(vaultPath).string());
  }
  bool stored(const std::string& vaultPath) const {
    return environment->vaultStore().byPath().contains(kf::toUtf16(vaultPath));
  }
  // An empty parse is enough, since the tests ask only whether an entry is present.
  void cacheNote(const std::string& vaultPath) const {
    environment->parsedNoteCache()->store(sync::ParsedNote{}, kf::toUtf16(vaultPath));
  }
  bool cached(const std::string& vaultPath) const {
    return environment->parsedNoteCache()->cachedNote(kf::toUtf16(vaultPath)) != nullptr;
  }

  // Members are built from the top down and destroyed from the bottom up. The clocks and the
  // journal therefore exist before the objects that use them, and the coordinator goes first.
  // `list`, `editor` and `host` take the journal in their initialisers, so it must stay declared
  // above them.
  kf::FakeMainLoopClock loopClock;
  // Dates the session state, such as the age of a tombstone. `loopClock` fires delayed work and
  // `echoClock` dates recorded writes, so a test can age one without touching the others.
  kf::FakeClock wallClock{kf::Date{.secondsSinceReference = 1000}};
  kf::FakeClock echoClock{kf::Date{.secondsSinceReference = 1000}};
  ShellFolders folders;
  Journal journal;
  std::shared_ptr<AppEnvironment> environment;
  std::shared_ptr<FakeSearchIndex> index;
  std::shared_ptr<FakeThemes> themes;
  std::shared_ptr<FakeNoteList> list = std::make_shared<FakeNoteList>(journal);
  std::shared_ptr<FakeBoundEditor> editor = std::make_shared<FakeBoundEditor>(journal);
  std::shared_ptr<FakeRenderHost> host = std::make_shared<FakeRenderHost>(journal);
  std::shared_ptr<editor::NoteSessionState> session =
      editor::NoteSessionState::create(std::nullopt, wallClock);
  std::shared_ptr<VaultLifecycleCoordinator> coordinator;
};

TEST_F(VaultWatcherEventsTest, aNoteDeletedAndAddedBackWithinTheGraceWindowStaysAndGetsItsState) {
  // Gives the session some state for A that a deletion could lose.
  session->setEditorScrollOffset(42, "A");
  std::filesystem::remove(file("A"));
  // The file is gone, but the note stays stored while its deletion is pending.
  coordinator->handleWatcherEvents({note(Kind::deleted, "A")});
  EXPECT_TRUE(stored("A"));
  EXPECT_TRUE(coordinator->externalDeleteDebouncer()->isPending("A"));

  // 20 s is inside the 30 s wait. Had the add not cancelled the deletion, it would have taken
  // effect 10 s into the next advance of 60 s, removing A and logging "deindex A".
  loopClock.advance(20);
  // The same first 4096 bytes, a different tail: the state still belongs to this note.
  writeNote("A", std::string(4096, 'a') + "changed tail");
  coordinator->handleWatcherEvents({note(Kind::added, "A")});
  loopClock.advance(60);

  EXPECT_TRUE(stored("A"));
  EXPECT_FALSE(coordinator->externalDeleteDebouncer()->isPending("A"));
  EXPECT_EQ(session->editorScrollOffsets.get().at("A"), 42);
  EXPECT_EQ(session->recencyOrder().back(), "A");
  // The state was handed back to the note, so no tombstone is left for a later add to claim.
  EXPECT_TRUE(session->tombstones.get().empty());
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "deindex A"), 0);
}

TEST_F(VaultWatcherEventsTest, theDeletedStateMovesToAnotherPathOnlyWhenItsFirst4KBMatch) {
  struct Case {
    const char* title;
    std::string addedBytes;
    double wait;
    bool restored;
  };
  // The first and last rows add the same bytes and differ only in the wait, which shows that age
  // alone can rule out a match. A tombstone of exactly 1800 s is already too old.
  const Case cases[] = {
      {.title = "same first 4 KB under a new name",
       .addedBytes = std::string(5000, 'a'),
       .wait = 10,
       .restored = true},
      {.title = "different bytes", .addedBytes = "other", .wait = 10, .restored = false},
      {.title = "tombstone 1800 s old",
       .addedBytes = std::string(5000, 'a'),
       .wait = 1800,
       .restored = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The round before ended with A deleted, so A is written and loaded again before it can be
    // deleted anew.
    writeNote("A", std::string(5000, 'a'));
    environment->vaultStore().load(*environment->vaultManager());
    session->setEditorScrollOffset(7, "A");
    coordinator->handleWatcherEvents({note(Kind::deleted, "A")});
    // Only the wall clock moves. The tombstone ages while the 30 s wait on the loop clock stands
    // still, so A is still pending when the new path arrives, even in the 1800 s case.
    wallClock.advance(c.wait);
    writeNote("Moved", c.addedBytes);
    coordinator->handleWatcherEvents({note(Kind::added, "Moved")});
    EXPECT_EQ(session->editorScrollOffsets.get().contains("Moved"), c.restored);
    // The new path becomes the most recent one whether or not state was restored, so only the
    // scroll offset tells the cases apart.
    EXPECT_EQ(session->recencyOrder().back(), "Moved");
    // The old path still leaves 30 s after its deletion.
    loopClock.advance(30);
    EXPECT_FALSE(stored("A"));
    EXPECT_TRUE(stored("Moved"));
    // The file, the store entry and the session state all go. An offset left under "Moved" by the
    // first case would make the later ones look restored.
    std::filesystem::remove(file("Moved"));
    environment->vaultStore().remove(u"Moved");
    session->forgetNote("Moved");
  }
}

TEST_F(VaultWatcherEventsTest,
       aNoteNotAddedBackLeavesEverythingExactly30SecondsAfterItsLastDeletion) {
  // The note is selected so that the commit has a selection to clear.
  list->selected = u"Work/B";
  cacheNote("Work/B");
  std::filesystem::remove(file("Work/B"));
  coordinator->handleWatcherEvents({note(Kind::deleted, "Work/B")});
  loopClock.advance(20);
  // A second deletion event restarts the wait.
  coordinator->handleWatcherEvents({note(Kind::deleted, "Work/B")});
  // This is 49.9 s after the first deletion but 29.9 s after the second, so nothing may have
  // happened yet. A wait counted from the first would have ended at 30 s.
  loopClock.advance(29.9);
  EXPECT_TRUE(stored("Work/B"));
  EXPECT_TRUE(cached("Work/B"));
  EXPECT_EQ(list->selected, kf::Text(u"Work/B"));
  EXPECT_EQ(journal, Journal{});

  // Completes 30 s since the second deletion, and the commit runs at that very moment.
  loopClock.advance(0.1);
  EXPECT_FALSE(stored("Work/B"));
  EXPECT_FALSE(cached("Work/B"));
  EXPECT_EQ(list->selected, std::nullopt);
  // The selection is cleared before the note leaves the search index.
  EXPECT_EQ(journal, (Journal{"select none", "deindex Work/B"}));
}

TEST_F(VaultWatcherEventsTest, pendingDeletionsEndWithoutCommitWhenCancelled) {
  struct Case {
    const char* title;
    // Runs while the deletion is pending; it gets the fixture so that a captureless lambda in the
    // table can reach its members.
    std::function<void(VaultWatcherEventsTest&)> between;
  };
  const Case cases[] = {
      {.title = "watcher restart", .between = [](auto& t) { t.coordinator->startFileWatcher(); }},
      {.title = "rename from the path",
       .between =
           [](auto& t) {
             t.writeNote("C", "b\n");
             t.coordinator->handleWatcherEvents(
                 {Event::renamed("Work/B", "C", t.file("C").string())});
           }},
      {.title = "a deletion for an unknown path changes nothing",
       .between =
           [](auto& t) { t.coordinator->handleWatcherEvents({t.note(Kind::deleted, "Nope")}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Each round needs the note on disk and in the store again, since an earlier round may have
    // renamed it away.
    writeNote("Work/B", "b\n");
    environment->vaultStore().load(*environment->vaultManager());
    coordinator->handleWatcherEvents({note(Kind::deleted, "Work/B")});
    // Well inside the 30 s wait, so the deletion is still open when the step runs.
    loopClock.advance(5);
    c.between(*this);
    // Cleared after the step, which may log effects of its own. What appears from here on could
    // only come from a late commit.
    journal.clear();
    loopClock.advance(60);
    // This case is the counterpart: an event for an unknown path must not cancel the wait, so
    // Work/B does leave within the 60 s. The branch is picked by the start of the title, so
    // rewording that title changes what is checked.
    if (std::string(c.title).starts_with("a deletion")) {
      EXPECT_FALSE(stored("Work/B"));
    } else {
      EXPECT_EQ(journal, Journal{}) << "nothing committed";
    }
  }
}

TEST_F(VaultWatcherEventsTest, aModifiedOpenNoteIsOnlyFlaggedWhileOtherNotesAreResolvedAfresh) {
  list->selected = u"A";
  cacheNote("A");
  cacheNote("Work/B");
  // A copy of the entry, compared later to show that the store was not updated for the open note.
  const auto before = environment->vaultStore().byPath().at(u"A");
  writeNote("A", "edited elsewhere");
  // Within the echo window and past the first 4 KB the watcher still knows it changed.
  writeNote("Work/B", "b\n" + std::string(5000, 'x'));
  coordinator->handleWatcherEvents({note(Kind::modified, "A"), note(Kind::modified, "Work/B")});

  // A is the selected note: its editor is told, while its store entry and cached parse stay as
  // they were. Work/B is not selected, so its parse is dropped and no model is called for it.
  EXPECT_EQ(journal, Journal{"externallyModified"});
  EXPECT_EQ(environment->vaultStore().byPath().at(u"A"), before);
  EXPECT_TRUE(cached("A"));
  EXPECT_FALSE(cached("Work/B")) << "the stale parse is dropped";
}

TEST_F(VaultWatcherEventsTest, aModifiedOpenNoteWithoutUnsavedTypingIsReloadedByTheEditorAlone) {
  environment->vaultStore().load(*environment->vaultManager());
  list->selected = u"A";
  // With A also active in the render host, a needless reload of the pane would appear in the
  // journal.
  host->active = u"A";
  editor->unsaved = false;
  cacheNote("A");
  const auto before = environment->vaultStore().byPath().at(u"A");
  writeNote("A", "rewritten by another editor\n+ from outside\n");
  coordinator->handleWatcherEvents({note(Kind::modified, "A")});
  EXPECT_EQ(journal, Journal{"editor reload"});
  // Runs work put off to the next turn of the loop, so that a late second reload could not escape
  // the check below.
  loopClock.advance(0);
  // The editor's sync of the new text rebuilds the pane, its moves and write-tos resolved; a
  // rebuild from the file's parse after it would show the rows without them.
  EXPECT_EQ(journal, Journal{"editor reload"});
  // Unlike a note that is only flagged, a reloaded one gets a fresh store entry and loses its old
  // parse.
  EXPECT_NE(environment->vaultStore().byPath().at(u"A").contentHash4kb, before.contentHash4kb);
  EXPECT_FALSE(cached("A"));
}

// The editor's own save, seen by the watcher only after its echo window ran out (a stalled main
// loop, a slow disk), is reported as modified, but it is no outside change: the editor neither
// shows the banner, which would stop its saves, nor reloads. Bytes it never wrote still are one.
TEST_F(VaultWatcherEventsTest, theEditorsOwnWriteSeenAfterTheEchoWindowIsNoOutsideChange) {
  struct Case {
    const char* name;
    bool ownBytesOnDisk;
    bool unsaved;
    // Left out in the first two rows and therefore empty, which means that the editor must not be
    // called at all.
    Journal journal;
  };
  const Case cases[] = {
      {.name = "own write, typed on since", .ownBytesOnDisk = true, .unsaved = true},
      {.name = "own write, nothing typed since", .ownBytesOnDisk = true, .unsaved = false},
      {.name = "written over outside, typed on since",
       .ownBytesOnDisk = false,
       .unsaved = true,
       .journal = {"externallyModified"}},
      {.name = "written over outside, nothing typed since",
       .ownBytesOnDisk = false,
       .unsaved = false,
       .journal = {"editor reload"}},
  };
  list->selected = u"A";
  uint64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = std::string("saved by the editor: ") + c.name + "\n";
    // The editor knows these bytes as its own in every case. Whether they are also on disk is what
    // separates the first two rows from the last two.
    editor->ownVersions = {kf::toUtf16(saved)};
    editor->unsaved = c.unsaved;
    writeNote("A", c.ownBytesOnDisk ? saved : std::string("written elsewhere: ") + c.name);
    // The write is recorded with the saved bytes even when the file holds others, as when another
    // program writes over a save.
    environment->vaultManager()->echoTracker()->recordWrite(file("A"), std::string_view(saved));
    // Half a second past the window the record no longer counts as an echo. What is left to
    // identify the editor's own save is the comparison with `ownVersions`.
    echoClock.advance(vault::WriteEchoTracker::echoWindowSeconds + 0.5);
    // Goes through the watcher and not straight to the coordinator, because the test needs the
    // watcher's own verdict on the late write.
    coordinator->fileWatcher()->handleEventBatch({{.path = file("A").string(), .id = ++id}}, 0);
    EXPECT_EQ(journal, c.journal);
    journal.clear();
  }
}

// A checkout or a restore deletes the open note's file and makes it again, or moves another file
// onto its path, in batches of their own: the editor takes the new version as it takes a write
// in place (a reload, or the banner over unsaved typing), never keeping the old one to write
// back at the next keystroke.
TEST_F(VaultWatcherEventsTest, theOpenNoteFollowsItsFileDeletedAndMadeAgainOrMovedOnto) {
  // With `sameBatch` the watcher hears of A only once the new file is there. With `laterBatch` the
  // deletion is reported first and is pending when the file returns. `movedOnto` also reports the
  // deletion first, then renames a note that is already known onto the path.
  enum class Remake { sameBatch, laterBatch, movedOnto };
  struct Case {
    const char* name;
    Remake remake;
    bool unsaved;
    Journal journal;
  };
  const Case cases[] = {
      {.name = "made again in the same batch",
       .remake = Remake::sameBatch,
       .unsaved = false,
       .journal = {"editor reload"}},
      {.name = "made again in a later batch",
       .remake = Remake::laterBatch,
       .unsaved = false,
       .journal = {"editor reload"}},
      {.name = "made again over unsaved typing",
       .remake = Remake::laterBatch,
       .unsaved = true,
       .journal = {"externallyModified"}},
      {.name = "another file moved onto it",
       .remake = Remake::movedOnto,
       .unsaved = false,
       .journal = {"deindex Moved", "editor reload"}},
  };
  environment->vaultStore().load(*environment->vaultManager());
  list->selected = u"A";
  host->active = u"A";
  uint64_t id = 0;
  // Each record gives only a path and an id, so the file operations must be done before the call
  // for the watcher to find their outcome on disk.
  const auto batch = [&](std::vector<std::string> vaultPaths) {
    std::vector<vault::FileEventSource::Record> records;
    for (const std::string& vaultPath : vaultPaths) {
      records.push_back({.path = file(vaultPath).string(), .id = ++id});
    }
    coordinator->fileWatcher()->handleEventBatch(records, 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor->unsaved = c.unsaved;
    // The case name makes the bytes differ from those of the round before, so each round is a
    // change of content.
    const std::string older = std::string("checked out: ") + c.name + "\n";
    if (c.remake == Remake::movedOnto) {
      writeNote("Moved", older);
      // Makes "Moved" a known note first, so that the later rename has an entry to take away, seen
      // as "deindex Moved".
      batch({"Moved"});
    }
    std::filesystem::remove(file("A"));
    if (c.remake == Remake::laterBatch || c.remake == Remake::movedOnto) batch({"A"});
    if (c.remake == Remake::movedOnto) {
      std::filesystem::rename(file("Moved"), file("A"));
      // Drops what the arrival of "Moved" and the deletion of A may have logged, leaving only the
      // effects of the move.
      journal.clear();
      // Both ends of the rename come in one batch: the path that is now empty and the one that was
      // filled.
      batch({"Moved", "A"});
    } else {
      writeNote("A", older);
      batch({"A"});
    }
    // Runs deferred work without moving time, so a deletion still waiting would not commit here.
    // The pending check below is what shows that it was cancelled.
    loopClock.advance(0);
    EXPECT_EQ(journal, c.journal);
    EXPECT_TRUE(stored("A"));
    EXPECT_FALSE(stored("Moved"));
    EXPECT_FALSE(coordinator->externalDeleteDebouncer()->isPending("A"));
    journal.clear();
  }
}

// A backup or sync tool touches notes without changing them: no note moves in the list (its
// dates stay), and a long note's cached parse goes in case bytes past its hashed prefix changed.
TEST_F(VaultWatcherEventsTest, touchedNotesKeepTheirDates) {
  environment->vaultStore().load(*environment->vaultManager());
  list->selected = u"Work/B";
  cacheNote("A");
  // A copy of the whole map, so later changes in the store cannot alter what it is compared with.
  const auto before = environment->vaultStore().byPath();
  const int64_t generation = environment->vaultStore().generation().get();
  uint64_t id = 0;
  // A comes twice, the second time with its cached parse already dropped.
  for (const std::string vaultPath : {"A", "Work/B", "A"}) {
    SCOPED_TRACE(vaultPath);
    // Counted from the file's present time, so that each touch is a new one: A ends two hours
    // later than it began.
    const auto later = std::filesystem::last_write_time(file(vaultPath)) + std::chrono::hours(1);
    std::filesystem::last_write_time(file(vaultPath), later);
    coordinator->fileWatcher()->handleEventBatch({{.path = file(vaultPath).string(), .id = ++id}},
                                                 0);
  }
  loopClock.advance(0);
  EXPECT_EQ(environment->vaultStore().byPath(), before);
  // An unchanged generation shows that the store did not publish equal entries again, which
  // comparing the maps alone would miss.
  EXPECT_EQ(environment->vaultStore().generation().get(), generation);
  // A has 5000 bytes and the hash covers 4096, so an equal hash says nothing about the last 904.
  EXPECT_FALSE(cached("A"));
  EXPECT_TRUE(journal.empty()) << "the open note's editor is not asked either";

  // A change in the first 4096 bytes still moves the note.
  writeNote("A", "changed" + std::string(5000, 'a'));
  coordinator->fileWatcher()->handleEventBatch({{.path = file("A").string(), .id = ++id}}, 0);
  EXPECT_NE(environment->vaultStore().byPath().at(u"A").contentHash4kb,
            before.at(u"A").contentHash4kb);
}

TEST_F(VaultWatcherEventsTest, aVaultFolderOutOfReachKeepsEveryNoteUntilItIsBack) {
  environment->vaultStore().load(*environment->vaultManager());
  const auto vault = environment->vaultManager()->vaultURL();
  const auto notes = environment->vaultStore().byPath();
  const auto metadata = environment->noteMetadataStore().entries();
  // Deletions seen as the folder went, then the folder gone.
  coordinator->handleWatcherEvents({note(Kind::deleted, "A"), note(Kind::deleted, "Work/B")});
  // Moved aside and not deleted, so the same notes can come back later.
  std::filesystem::rename(vault, vault.string() + ".away");
  coordinator->handleWatcherEvents({Event::plain(Kind::vaultUnavailable)});
  EXPECT_FALSE(coordinator->vaultAvailable.get());
  // Losing the folder cancels the waiting deletions. Otherwise the advance of 60 s below would
  // remove both notes for good.
  EXPECT_FALSE(coordinator->externalDeleteDebouncer()->isPending("A"));
  // A rescan while it is away lists nothing: nothing is removed.
  coordinator->handleWatcherEvents({Event::plain(Kind::requiresFullRescan)});
  loopClock.advance(60);
  EXPECT_EQ(environment->vaultStore().byPath(), notes);
  EXPECT_EQ(environment->noteMetadataStore().entries(), metadata);
  EXPECT_EQ(journal, Journal{});

  std::filesystem::rename(vault.string() + ".away", vault);
  // The folder is reported back before the rescan in the same batch, so the rescan finds the vault
  // available again.
  coordinator->handleWatcherEvents(
      {Event::plain(Kind::vaultAvailable), Event::plain(Kind::requiresFullRescan)});
  EXPECT_TRUE(coordinator->vaultAvailable.get());
  EXPECT_EQ(environment->vaultStore().byPath().size(), notes.size());
}

TEST_F(VaultWatcherEventsTest, aFolderInTheVaultsPlaceTakesNoNotesUntilItIsTheVaultAgain) {
  const auto& manager = *environment->vaultManager();
  const auto vault = manager.vaultURL();
  std::filesystem::remove_all(vault);
  coordinator->handleWatcherEvents({Event::plain(Kind::vaultUnavailable)});
  // Made again, empty, under the same name: still no vault, so no note is written into it.
  std::filesystem::create_directory(vault);
  // A folder at the right path is not enough to count as the vault, so a bare directory is still
  // refused.
  EXPECT_FALSE(manager.isVaultFolderPresent());

  // Taken as the vault again (its notes downloaded into it): its own folders are made again.
  coordinator->handleWatcherEvents({Event::plain(Kind::vaultAvailable)});
  EXPECT_TRUE(coordinator->vaultAvailable.get());
  // Handling the event has restored what the presence check looks for.
  EXPECT_TRUE(manager.isVaultFolderPresent());
  EXPECT_TRUE(std::filesystem::is_directory(vault / ".kestrow"));
  EXPECT_TRUE(std::filesystem::is_directory(vault / "kestrow-media"));

  // Told back while it is gone again: nothing is made in its place.
  std::filesystem::remove_all(vault);
  // The event alone is no proof that the folder exists. Making the inner folders without looking
  // would leave an empty vault where the notes used to be.
  coordinator->handleWatcherEvents({Event::plain(Kind::vaultAvailable)});
  EXPECT_FALSE(std::filesystem::exists(vault));
}

TEST_F(VaultWatcherEventsTest, anExternalRenameMovesTheEntriesAndResolvesTheNewFile) {
  // The windows' models hear of it through the rename service; no link is rewritten.
  struct Participant final : editor::NoteRenameParticipant {
    void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override {
      told.push_back(kf::toUtf8(oldPath) + " -> " + kf::toUtf8(newPath));
    }
    std::vector<std::string> told;
  };
  const auto participant = std::make_shared<Participant>();
  environment->noteRenameService()->addParticipant(participant);
  cacheNote("A");
  // The pane already shows the new path, so the rename has to make it read the vault again.
  host->active = u"Renamed";
  std::filesystem::rename(file("A"), file("Renamed"));
  coordinator->handleWatcherEvents({Event::renamed("A", "Renamed", file("Renamed").string())});
  EXPECT_FALSE(stored("A"));
  EXPECT_TRUE(stored("Renamed"));
  EXPECT_FALSE(cached("A"));
  // The reload is deferred to the next turn of the loop, so the journal is read only after that
  // turn has run.
  loopClock.advance(0);
  EXPECT_EQ(journal, Journal{"render reload vault now"});
  EXPECT_EQ(participant->told, std::vector<std::string>{"A -> Renamed"});
  // Work left pending here would mean that links in other notes were about to be rewritten.
  EXPECT_FALSE(environment->noteRenameService()->hasPendingPropagation());
}

TEST_F(VaultWatcherEventsTest, themeChangesReloadOnceAfterTheOtherEventsOfTheBatch) {
  kf::LogCapture log;
  // Two empty conflict entries are enough, as the log line reports only their number and hides the
  // base name.
  vault::ConflictDetector::ConflictGroup group{.baseName = "Plan", .conflicts = {{}, {}}};
  // The theme events stand first, in the middle and last, so neither the position of the first nor
  // the number of them can explain where the single reload ends up.
  coordinator->handleWatcherEvents({
      Event::file(Kind::themesChanged, "/t/1.json"),
      Event::plain(Kind::pinsChanged),
      Event::file(Kind::themesChanged, "/t/2.json"),
      Event::plain(Kind::settingsChanged),
      Event::file(Kind::mediaChanged, "/v/kestrow-media/pic.png"),
      Event::conflict(group),
      Event::file(Kind::themesChanged, "/t/3.json"),
  });
  // The other events act in batch order, with the themes after them. The settings event accounts
  // for "settings" and "render reload parsed", and the conflict leaves only a log line.
  EXPECT_EQ(journal, (Journal{"pins", "settings", "render reload parsed", "media pic.png",
                              "themes reload", "appearance"}));
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"Vault conflict detected for '<private>': 2 copies"});

  journal.clear();
  // A batch without theme events reloads no themes, so the request does not carry over from the
  // batch before.
  coordinator->handleWatcherEvents({Event::plain(Kind::pinsChanged)});
  EXPECT_EQ(journal, Journal{"pins"});
}

TEST_F(VaultWatcherEventsTest, theWatcherRaisesTheGenerationOfAChangedMediaFile) {
  ASSERT_NE(coordinator->fileWatcher(), nullptr);
  ASSERT_TRUE(coordinator->fileWatcher()->bumpMediaGeneration);
  const std::string path = "/nonexistent-vault/kestrow-media/raised.png";
  // The store is shared by the whole process, so the check compares with the value before the call
  // and not with a fixed number.
  const auto& store = media::MediaExternalGenerationStore::shared();
  const uint64_t before = store.generation(media::canonicalMediaPath(path));
  coordinator->fileWatcher()->bumpMediaGeneration(path);
  EXPECT_EQ(store.generation(media::canonicalMediaPath(path)), before + 1);
}

TEST_F(VaultWatcherEventsTest, batchesNeedTheWindowsModels) {
  kf::LogCapture log;
  // The coordinator does not keep the editor alive. Once the fixture lets go of it the batch is
  // dropped, even though a pins event does not concern the editor.
  editor.reset();
  coordinator->handleWatcherEvents({Event::plain(Kind::pinsChanged)});
  EXPECT_EQ(journal, Journal{});

  // Nothing was attached to this coordinator, so both the watcher and the debouncer stay null.
  auto unattached = VaultLifecycleCoordinator::create(environment);
  unattached->startFileWatcher();
  EXPECT_EQ(unattached->fileWatcher(), nullptr);
  EXPECT_EQ(unattached->externalDeleteDebouncer(), nullptr);
  // The capture also covers the dropped batch above, so a single message means that dropping it is
  // silent.
  EXPECT_EQ(log.messages(), std::vector<std::string>{
                                "startFileWatcher called before bind(...) — watcher not started"});
}

}  // namespace
}  // namespace kestrow::shell
