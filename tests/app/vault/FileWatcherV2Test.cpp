/*
 * Tests FileWatcherV2 against real files in temporary folders, with the change notifications
 * themselves made up by the test. A test changes the disk, records in WriteEchoTracker what counts
 * as the application's own work, and then sends a batch of paths through FakeSource; the watcher
 * compares the disk with its snapshot and answers through onEvents. The order matters: the disk
 * and the echoes must be in place before the batch is sent, because the batch is handled during
 * that call. A fake clock drives the poll that looks for a vault folder that has gone. The saved
 * event id is shared through VaultStateStore, so a second watcher in the same test carries on from
 * the first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/vault/FileWatcherV2.h"
#include "app/vault/VaultStateStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Paths.h"
#include "platform/base/Sha256.h"
#include "platform/base/Text.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::vault {
namespace {

using Event = FileWatcherV2Event;
using Kind = FileWatcherV2Event::Kind;
using testing::put;
using testing::TempFolder;

// Hands the watcher the batches a test writes.
class FakeSource : public FileEventSource {
 public:
  // Keeps the handler for send() and numbers records from the one after `startAfter`, so a watcher
  // started with saved id 4 gets 5 as its next. The root is not used, as send() is given it.
  bool start(const std::filesystem::path&, uint64_t startAfter, Handler handler) override {
    handler_ = std::move(handler);
    nextId_ = startAfter + 1;
    return refuse_ ? false : true;
  }
  // Paths relative to `root`; a trailing "/" marks a folder, "!" a lost queue.
  void send(const std::filesystem::path& root, const std::vector<std::string>& paths) {
    std::vector<Record> batch;
    for (const auto& path : paths) {
      Record record{.id = nextId_++};
      if (path == "!") {
        record.path = root.string();
        record.mustScanSubDirs = true;
      } else if (path.ends_with('/')) {
        // The slash is only this helper's mark; the record carries the bare folder path and the
        // isFolder flag.
        record.path = (root / path.substr(0, path.size() - 1)).string();
        record.isFolder = true;
      } else {
        record.path = (root / path).string();
      }
      batch.push_back(record);
    }
    // Calls the watcher directly, so its events have arrived by the time send() returns.
    handler_(batch, kf::mainLoopNow());
  }
  // Must be set before start(), which is where it is read.
  bool refuse_ = false;

 private:
  Handler handler_;
  uint64_t nextId_ = 1;
};

class FileWatcherV2Test : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock clock;
  TempFolder support;
  TempFolder vaultFolder;
  // Initialised after `support`, whose path it needs, and before `state` is built, so the
  // redirection is already in force then.
  kf::ScopedFolderOverride override_{kf::Folder::applicationSupport, support.path()};
  std::filesystem::path vault = vaultFolder.path();
  std::shared_ptr<WriteEchoTracker> echoes = std::make_shared<WriteEchoTracker>();
  std::shared_ptr<VaultStateStore> state = std::make_shared<VaultStateStore>(vault);
  // Not owned: the watcher holds the source, and this pointer is good only as long as that watcher
  // lives.
  FakeSource* source = nullptr;
  std::unique_ptr<FileWatcherV2> watcher;
  std::vector<std::vector<Event>> calls;

  // Can be called again within a test to stand for a restart: the new watcher gets a new source
  // but the same echoes and state. The raw pointer is taken before the source is moved away, and
  // onEvents is set before start() so that no event goes unheard.
  void startWatcher() {
    auto fake = std::make_unique<FakeSource>();
    source = fake.get();
    watcher = std::make_unique<FileWatcherV2>(vault, echoes, state, std::move(fake));
    watcher->onEvents = [this](const std::vector<Event>& events) { calls.push_back(events); };
    watcher->start();
  }
  // Returns the events of this batch alone. One batch may lead to at most one onEvents call; no
  // call at all comes back as an empty list, so tests that care about the difference look at
  // `calls` as well.
  std::vector<Event> send(const std::vector<std::string>& paths) {
    calls.clear();
    source->send(vault, paths);
    EXPECT_LE(calls.size(), 1u);
    return calls.empty() ? std::vector<Event>{} : calls[0];
  }
  std::string at(const std::string& relative) { return (vault / relative).string(); }
  // Vault paths have no extension while file paths do: "Work/B" stands for the file
  // Work/B.kestrow.
  Event note(Kind kind, const std::string& vaultPath) {
    return Event::note(kind, vaultPath, at(vaultPath + ".kestrow"));
  }
  Event renamed(const std::string& from, const std::string& to) {
    return Event::renamed(from, to, at(to + ".kestrow"));
  }
};

// A is written, then renamed to B, and the batch comes only after both, so the watcher has to
// match the recorded write and move against a disk that already shows the end result.
TEST_F(FileWatcherV2Test, ownWritesAndMovesYieldNothingButTheSnapshotAndResumeStateFollow) {
  put(vault / "A.kestrow", "a");
  startWatcher();
  ASSERT_TRUE(watcher->isRunning());
  ASSERT_EQ(watcher->snapshot().size(), 1u);

  put(vault / "A.kestrow", "a2");
  echoes->recordWrite(vault / "A.kestrow", kf::TextView(u"a2"));
  put(vault / "New.kestrow", "n");
  echoes->recordWrite(vault / "New.kestrow", kf::TextView(u"n"));
  std::filesystem::rename(vault / "A.kestrow", vault / "B.kestrow");
  echoes->recordPathEvent(vault / "A.kestrow", vault / "B.kestrow");
  EXPECT_EQ(send({"A.kestrow", "New.kestrow", "A.kestrow", "B.kestrow"}), std::vector<Event>{});
  // With nothing to tell, onEvents is not called, rather than called with an empty list.
  EXPECT_TRUE(calls.empty());
  // The batch is counted even though it emitted nothing.
  EXPECT_EQ(watcher->perfStats().batches, 1);
  EXPECT_EQ(watcher->perfStats().eventsEmitted, 0);
  EXPECT_TRUE(watcher->snapshot().contains(at("B.kestrow")));
  EXPECT_TRUE(watcher->snapshot().contains(at("New.kestrow")));
  EXPECT_FALSE(watcher->snapshot().contains(at("A.kestrow")));
  // Four records were sent, numbered 1 to 4. The id is saved although they led to no event;
  // otherwise a restart would be given the same records again.
  EXPECT_EQ(state->load().lastEventId, 4u);
  EXPECT_EQ(watcher->lastEventId(), 4u);

  // A new watcher resumes after the saved id.
  startWatcher();
  EXPECT_EQ(watcher->lastEventId(), 4u);
  send({"B.kestrow"});
  EXPECT_EQ(state->load().lastEventId, 5u);
}

// The comparison is of bytes, not of decoded text: dropping a byte order mark or adding one line
// makes it an outside change, and \xFF, which is no valid UTF-8, is simply different content.
TEST_F(FileWatcherV2Test, aWriteIsOurEchoOnlyWhenTheFileHoldsExactlyTheRecordedBytes) {
  struct Case {
    const char* name;
    std::string recorded;
    std::string onDisk;
    bool echo;
  };
  const Case cases[] = {
      {.name = "the same bytes",
       .recorded = "caf\xC3\xA9\n- [ ] x\n",
       .onDisk = "caf\xC3\xA9\n- [ ] x\n",
       .echo = true},
      {.name = "a byte order mark kept",
       .recorded = "\xEF\xBB\xBFtext",
       .onDisk = "\xEF\xBB\xBFtext",
       .echo = true},
      {.name = "the mark dropped outside",
       .recorded = "\xEF\xBB\xBFtext",
       .onDisk = "text",
       .echo = false},
      {.name = "one more line", .recorded = "a\n", .onDisk = "a\nb\n", .echo = false},
      {.name = "bytes that are not UTF-8", .recorded = "a", .onDisk = "\xFF", .echo = false},
  };
  put(vault / "Note.kestrow", "first");
  startWatcher();
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    // The file gets `onDisk` while the tracker is told `recorded`, as if another program had
    // written right after the application.
    put(vault / "Note.kestrow", entry.onDisk);
    echoes->recordWrite(vault / "Note.kestrow", std::string_view(entry.recorded));
    const std::vector<Event> expected =
        entry.echo ? std::vector<Event>{} : std::vector<Event>{note(Kind::modified, "Note")};
    EXPECT_EQ(send({"Note.kestrow"}), expected);
    // Reset: the next case's file must differ from what the snapshot knows.
    put(vault / "Note.kestrow", "between cases " + std::string(entry.name));
    // The recorded text equals what was just put, so this batch is an echo: it updates the
    // snapshot without an event.
    echoes->recordWrite(vault / "Note.kestrow",
                        std::string_view("between cases " + std::string(entry.name)));
    EXPECT_EQ(send({"Note.kestrow"}), std::vector<Event>{});
  }
}

TEST_F(FileWatcherV2Test, outsideChangesArriveOnceInEmissionOrder) {
  put(vault / "a/Old.kestrow", "old");
  put(vault / "Edit.kestrow", "1");
  put(vault / "Gone.kestrow", "bye");
  put(vault / "Plan.kestrow", "plan");
  startWatcher();

  std::filesystem::rename(vault / "a/Old.kestrow", vault / "a/New.kestrow");
  // Also differs in length from the old "1", so the change does not hang on the time stamp alone.
  put(vault / "Edit.kestrow", "22");
  // A second link outside the vault keeps Gone's inode alive: were it freed, Fresh could be
  // given the same inode and read as Gone renamed.
  std::filesystem::create_hard_link(vault / "Gone.kestrow", support.path() / "Gone.keep");
  std::filesystem::remove(vault / "Gone.kestrow");
  put(vault / "Plan (Ann's conflicted copy 2024-03-01).kestrow", "other");
  put(vault / "Fresh.kestrow", "fresh");
  put(vault / ".kestrow/settings.json", "{}");
  put(vault / ".kestrow/themes/sub/Dark.json", "{}");
  put(vault / ".kestrow/themes/notes.txt", "x");
  put(vault / "kestrow-media/pic.kestrow", "png");
  put(vault / ".git/Stray.kestrow", "x");
  // Edit.kestrow is named twice and must be told once, while each "!" gives a rescan event of its
  // own. The conflict copy comes first here but its events come late in the result.
  const auto events =
      send({"Plan (Ann's conflicted copy 2024-03-01).kestrow", "a/Old.kestrow", "Edit.kestrow",
            ".kestrow/settings.json", "Gone.kestrow", "Fresh.kestrow",
            ".kestrow/themes/sub/Dark.json", ".kestrow/themes/notes.txt", "a/New.kestrow",
            "Edit.kestrow", "kestrow-media/pic.kestrow", ".git/Stray.kestrow", "!", "!"});
  // Changes, settings, themes, media and rescans keep the order of the batch; then follow
  // conflicts, renames, deletions and additions. Additions go by name: Fresh precedes the Plan
  // copy although the batch has them the other way round. That copy gives two events, as it is
  // both a conflict and a new note. The text file among the themes and the file under .git give
  // none, and a .kestrow file in kestrow-media counts as media, not as a note.
  const std::vector<Event> expected = {
      note(Kind::modified, "Edit"),
      Event::plain(Kind::settingsChanged),
      Event::file(Kind::themesChanged, at(".kestrow/themes/sub/Dark.json")),
      Event::file(Kind::mediaChanged, at("kestrow-media/pic.kestrow")),
      Event::plain(Kind::requiresFullRescan),
      Event::plain(Kind::requiresFullRescan),
      Event::conflict(
          {.baseName = "Plan",
           .conflicts = {{"Plan (Ann's conflicted copy 2024-03-01).kestrow",
                          ConflictDetector::Provider::iCloudDrive, "Ann \xC2\xB7 2024-03-01"}}}),
      renamed("a/Old", "a/New"),
      note(Kind::deleted, "Gone"),
      note(Kind::added, "Fresh"),
      note(Kind::added, "Plan (Ann's conflicted copy 2024-03-01)"),
  };
  EXPECT_EQ(events, expected);
  EXPECT_EQ(watcher->perfStats().renamed, 1);
  EXPECT_EQ(watcher->perfStats().sidecarEvents, 4);

  // Nothing changed since: the same paths yield nothing.
  EXPECT_EQ(send({"Edit.kestrow", "a/New.kestrow", "Fresh.kestrow"}), std::vector<Event>{});
  // Deleting the settings file reports it (nothing to compare with an echo).
  std::filesystem::remove(vault / ".kestrow/settings.json");
  EXPECT_EQ(send({".kestrow/settings.json"}),
            std::vector<Event>{Event::plain(Kind::settingsChanged)});
}

// A named pipe has no writer here: a watcher that opened it to read would wait for good.
TEST_F(FileWatcherV2Test, onlyRegularFilesAreNotesANamedPipeIsPassedOver) {
  put(vault / "Plan.kestrow", "plan");
  // Early is there before the start and so meets the first scan; Pipe below arrives later and
  // meets the batch handling. Both ways must pass over it.
  ASSERT_EQ(::mkfifo((vault / "Early.kestrow").c_str(), 0600), 0);
  startWatcher();
  EXPECT_FALSE(watcher->snapshot().contains(at("Early.kestrow")));

  ASSERT_EQ(::mkfifo((vault / "Pipe.kestrow").c_str(), 0600), 0);
  EXPECT_EQ(send({"Pipe.kestrow", "Early.kestrow"}), std::vector<Event>{});
  // A note whose file is replaced by a pipe is gone.
  std::filesystem::remove(vault / "Plan.kestrow");
  // The path still exists, so checking for existence alone would miss that the note has gone.
  ASSERT_EQ(::mkfifo((vault / "Plan.kestrow").c_str(), 0600), 0);
  EXPECT_EQ(send({"Plan.kestrow"}), std::vector<Event>{note(Kind::deleted, "Plan")});
  EXPECT_FALSE(watcher->snapshot().contains(at("Plan.kestrow")));
}

TEST_F(FileWatcherV2Test, theApplicationsOwnCopyIsANewNoteButNoConflict) {
  put(vault / "Plan.kestrow", "plan");
  startWatcher();

  put(vault / "Plan 2.kestrow", "outside text");
  // Keeps the name out of conflict reports but does not hide the file: unlike a recorded write,
  // the note is still told as added.
  echoes->recordOwnCopy(vault / "Plan 2.kestrow");
  EXPECT_EQ(send({"Plan 2.kestrow"}), std::vector<Event>{note(Kind::added, "Plan 2")});
  // Later batches look at every name again; the own copy is not reported then either.
  put(vault / "Other.kestrow", "x");
  EXPECT_EQ(send({"Other.kestrow"}), std::vector<Event>{note(Kind::added, "Other")});

  // A copy some other program made beside it is reported, alone.
  put(vault / "Plan 3.kestrow", "synced");
  // Plan 2 also fits the numbered pattern beside Plan, yet the group lists Plan 3 alone, so own
  // copies are left out name by name rather than by dropping the group.
  const std::vector<Event> expected = {
      Event::conflict(
          {.baseName = "Plan",
           .conflicts = {{"Plan 3.kestrow", ConflictDetector::Provider::macOSResolver, "copy 3"}}}),
      note(Kind::added, "Plan 3"),
  };
  EXPECT_EQ(send({"Plan 3.kestrow"}), expected);
}

// A rename is paired from a missing and a new file within one batch. The first batch shows only
// that Old is gone, and nothing is held back to wait for New.
TEST_F(FileWatcherV2Test, aRenameSplitOverTwoBatchesIsADeleteThenAnAdd) {
  put(vault / "Old.kestrow", "text");
  startWatcher();
  std::filesystem::rename(vault / "Old.kestrow", vault / "New.kestrow");
  EXPECT_EQ(send({"Old.kestrow"}), std::vector<Event>{note(Kind::deleted, "Old")});
  EXPECT_EQ(send({"New.kestrow"}), std::vector<Event>{note(Kind::added, "New")});
}

// The same file identity is not enough for a rename, as the system gives freed inodes to new
// files. Here content, length and time differ as well, so the watcher must tell a deletion and an
// addition.
TEST_F(FileWatcherV2Test, aNewFileOnADeletedFilesInodeIsNoRename) {
  put(vault / "Old.kestrow", "the old note");
  put(vault / "Moved.kestrow", "moved as it is");
  startWatcher();
  // The new file holds the deleted one's inode, as a file system hands a freed inode to the
  // next file it makes: a second link, the old name gone, then other bytes written in place.
  std::filesystem::create_hard_link(vault / "Old.kestrow", vault / "New.kestrow");
  std::filesystem::remove(vault / "Old.kestrow");
  put(vault / "New.kestrow", "a different note entirely");
  // Sets the time clearly apart, since two writes this close together could otherwise carry the
  // same time stamp.
  std::filesystem::last_write_time(
      vault / "New.kestrow",
      std::filesystem::last_write_time(vault / "New.kestrow") + std::chrono::seconds(5));
  // Makes sure the set-up worked: without a shared identity the result below would hold for the
  // wrong reason.
  ASSERT_EQ(FileWatcherV2::readFileResourceIdentifier(at("New.kestrow")),
            watcher->snapshot().at(at("Old.kestrow")).fileResourceIdentifier);
  // A plain rename in the same batch still pairs.
  std::filesystem::rename(vault / "Moved.kestrow", vault / "There.kestrow");
  EXPECT_EQ(send({"Old.kestrow", "New.kestrow", "Moved.kestrow", "There.kestrow"}),
            (std::vector<Event>{renamed("Moved", "There"), note(Kind::deleted, "Old"),
                                note(Kind::added, "New")}));
}

// The batch names only the folders, not the notes in them. The old paths come from the snapshot
// and the new ones from the disk, paired into one rename per note.
TEST_F(FileWatcherV2Test, aMovedFolderGivesARenamePerNote) {
  put(vault / "a/b/One.kestrow", "1");
  put(vault / "a/b/c/Two.kestrow", "2");
  put(vault / "a/b/kestrow-media/x.kestrow", "media-like");
  startWatcher();
  // Two and not three: the file inside kestrow-media has the note extension but is no note.
  ASSERT_EQ(watcher->snapshot().size(), 2u);
  std::filesystem::rename(vault / "a/b", vault / "z");
  EXPECT_EQ(send({"a/b/", "z/"}),
            (std::vector<Event>{renamed("a/b/One", "z/One"), renamed("a/b/c/Two", "z/c/Two")}));

  // A folder moved in from outside: its notes are added; moved out: deleted.
  TempFolder outside;
  put(outside.path() / "In/Three.kestrow", "3");
  std::filesystem::rename(outside.path() / "In", vault / "In");
  EXPECT_EQ(send({"In/"}), std::vector<Event>{note(Kind::added, "In/Three")});
  std::filesystem::rename(vault / "In", outside.path() / "Back");
  // The folder is no longer there to be read, so the snapshot has to tell which notes were below
  // it.
  EXPECT_EQ(send({"In/"}), std::vector<Event>{note(Kind::deleted, "In/Three")});
}

TEST_F(FileWatcherV2Test, aRescanRebuildsTheSnapshotSoLaterChangesAreToldAgainstIt) {
  startWatcher();
  put(vault / "deep/new/Made.kestrow", "while lost");
  // The new note gets no event of its own. The rescan event stands for it, while the snapshot
  // takes it in quietly.
  EXPECT_EQ(send({"!"}), std::vector<Event>{Event::plain(Kind::requiresFullRescan)});
  EXPECT_TRUE(watcher->snapshot().contains(at("deep/new/Made.kestrow")));
  put(vault / "deep/new/Made.kestrow", "edited");
  // Told as modified because the rescan put the note in the snapshot; had it not, this edit would
  // look like an addition.
  EXPECT_EQ(send({"deep/new/Made.kestrow"}),
            std::vector<Event>{note(Kind::modified, "deep/new/Made")});
}

TEST_F(FileWatcherV2Test, aVaultFolderThatGoesIsUnavailableUntilItIsBackAndNothingIsDeleted) {
  put(vault / "A.kestrow", "a");
  put(vault / "Work/B.kestrow", "b");
  startWatcher();
  // A copy, to be compared once the folder has gone.
  const auto snapshot = watcher->snapshot();
  const std::filesystem::path away = vault.string() + ".away";
  std::filesystem::rename(vault, away);
  // Three missing paths give one event and no deletion: with the vault folder itself away, missing
  // files say nothing about the notes.
  EXPECT_EQ(send({"A.kestrow", "Work/B.kestrow", "Work/"}),
            std::vector<Event>{Event::plain(Kind::vaultUnavailable)});
  EXPECT_FALSE(watcher->isVaultAvailable());
  // The snapshot stays as it was, since it is what the folder is compared with on its return.
  EXPECT_EQ(watcher->snapshot(), snapshot);
  // Told once; later batches and polls stay silent while it is away.
  EXPECT_EQ(send({"A.kestrow"}), std::vector<Event>{});
  // No batch is sent here; moving the clock runs the poll by itself.
  clock.advance(FileWatcherV2::availabilityPollInterval);
  EXPECT_TRUE(calls.empty());

  // An empty folder in its place (an unmounted drive's mount point) is not the vault.
  std::filesystem::create_directory(vault);
  clock.advance(FileWatcherV2::availabilityPollInterval);
  EXPECT_TRUE(calls.empty());
  std::filesystem::remove(vault);

  // Back, with a note edited and one added meanwhile: the poll finds it.
  put(away / "A.kestrow", "edited while away");
  put(away / "C.kestrow", "c");
  std::filesystem::rename(away, vault);
  clock.advance(FileWatcherV2::availabilityPollInterval);
  ASSERT_EQ(calls.size(), 1u);
  // The order is fixed: first that the vault is back, then the rescan, then the notes whose
  // content changed. C was added meanwhile but gets no event, as the rescan covers it; it does
  // enter the snapshot.
  EXPECT_EQ(calls[0], (std::vector<Event>{Event::plain(Kind::vaultAvailable),
                                          Event::plain(Kind::requiresFullRescan),
                                          note(Kind::modified, "A")}));
  EXPECT_TRUE(watcher->isVaultAvailable());
  EXPECT_TRUE(watcher->snapshot().contains(at("C.kestrow")));
  put(vault / "Work/B.kestrow", "b2");
  // Watching goes on as before after the return, against the rebuilt snapshot.
  EXPECT_EQ(send({"Work/B.kestrow"}), std::vector<Event>{note(Kind::modified, "Work/B")});
}

TEST_F(FileWatcherV2Test, aVaultFolderCopiedBackWithItsStateFolderIsTheVaultAgain) {
  put(vault / ".kestrow/settings.json", "{}");
  put(vault / "A.kestrow", "a");
  startWatcher();
  const std::filesystem::path copy = vault.string() + ".copy";
  // Made while the original still exists, so the copy is sure to have another inode and cannot be
  // recognised by that; its .kestrow folder is what is left to go by.
  std::filesystem::copy(vault, copy, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(vault);
  EXPECT_EQ(send({"A.kestrow"}), std::vector<Event>{Event::plain(Kind::vaultUnavailable)});
  // A.kestrow is now a different file with the same content, so no modified event follows for it.
  std::filesystem::rename(copy, vault);
  // A batch while it is back answers at once, without waiting for the poll.
  EXPECT_EQ(send({"A.kestrow"}), (std::vector<Event>{Event::plain(Kind::vaultAvailable),
                                                     Event::plain(Kind::requiresFullRescan)}));
}

TEST_F(FileWatcherV2Test, aVaultFolderMadeAgainFromItsNotesAloneIsTheVaultAgain) {
  put(vault / ".kestrow/settings.json", "{}");
  put(vault / "Plan.kestrow", "plan");
  put(vault / "Work/B.kestrow", "b");
  startWatcher();
  // Moved off rather than deleted: the old folder keeps its inode, which the new one would
  // otherwise be given and be taken for the old folder by.
  std::filesystem::rename(vault, vault.string() + ".old");
  EXPECT_EQ(send({"Plan.kestrow"}), std::vector<Event>{Event::plain(Kind::vaultUnavailable)});

  // Made again without its state folder: empty, or holding only what is no note, it is not the
  // vault yet.
  std::filesystem::create_directory(vault);
  // Three things that must not pass for a note: another extension, a note inside a hidden folder,
  // and a pipe with a note's name.
  put(vault / "notes.txt", "x");
  put(vault / ".hidden/Inside.kestrow", "x");
  ASSERT_EQ(::mkfifo((vault / "Pipe.kestrow").c_str(), 0600), 0);
  // The poll reports through the clock and not through send(), which would otherwise have cleared
  // the list.
  calls.clear();
  clock.advance(FileWatcherV2::availabilityPollInterval);
  EXPECT_TRUE(calls.empty());

  // A note downloaded into it, below a folder, with other content than it had: back, and that
  // note is told as changed.
  put(vault / "Work/B.kestrow", "b from the other program");
  clock.advance(FileWatcherV2::availabilityPollInterval);
  ASSERT_EQ(calls.size(), 1u);
  // Plan.kestrow has not come back yet, and still no deletion is told; the files of a vault being
  // filled again may arrive one by one.
  EXPECT_EQ(calls[0], (std::vector<Event>{Event::plain(Kind::vaultAvailable),
                                          Event::plain(Kind::requiresFullRescan),
                                          note(Kind::modified, "Work/B")}));
  EXPECT_TRUE(watcher->isVaultAvailable());
  // This folder lies beside the temporary vault folder, not in it, so it has to be removed by
  // name.
  std::filesystem::remove_all(vault.string() + ".old");
}

TEST_F(FileWatcherV2Test, aThemeFolderThatArrivesReportsItsDocuments) {
  startWatcher();
  put(vault / ".kestrow/themes/pack/Dark.json", "{}");
  put(vault / ".kestrow/themes/pack/readme.txt", "x");
  put(vault / ".hidden/deeper/Note.kestrow", "x");
  // A folder record for a theme pack is opened up into its files: the JSON document is told by its
  // own path and readme.txt is passed over. A note below a hidden folder stays unreported even
  // when the deeper folder is named directly.
  EXPECT_EQ(
      send({".kestrow/themes/pack/", ".hidden/", ".hidden/deeper/"}),
      std::vector<Event>{Event::file(Kind::themesChanged, at(".kestrow/themes/pack/Dark.json"))});
}

TEST_F(FileWatcherV2Test, aRefusedSourceLeavesTheWatcherSilentAndNotRunning) {
  // Built by hand, because startWatcher() starts the watcher at once and leaves no moment to set
  // refuse_.
  auto fake = std::make_unique<FakeSource>();
  fake->refuse_ = true;
  FileWatcherV2 refused(vault, echoes, state, std::move(fake));
  refused.start();
  EXPECT_FALSE(refused.isRunning());
}

TEST_F(FileWatcherV2Test, vaultPathsAndIdentities) {
  startWatcher();
  struct Case {
    std::string path;
    std::string vaultPath;
  };
  // Only the last extension is cut, so "Plan.v2" keeps its dot. A path outside the vault gives the
  // bare file name without its folders.
  const Case cases[] = {
      {at("Projects/Plan.kestrow"), "Projects/Plan"},
      {at("Plan.v2.kestrow"), "Plan.v2"},
      {"/elsewhere/Note.kestrow", "Note"},
  };
  for (const auto& c : cases) EXPECT_EQ(watcher->vaultPathForFile(c.path), c.vaultPath);

  // 5000 bytes is longer than the 4096 that are hashed, which shows that the hash covers just the
  // start of the file while the size counts all of it. A change after byte 4096 therefore leaves
  // hash4kb as it was.
  put(vault / "N.kestrow", std::string(5000, 'x'));
  const auto entry = watcher->makeEntry(at("N.kestrow"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->size, 5000);
  EXPECT_EQ(entry->hash4kb, kf::sha256(std::string(4096, 'x')));
  ASSERT_TRUE(entry->fileResourceIdentifier);
  EXPECT_EQ(entry->fileResourceIdentifier->size(), 16u);
  EXPECT_FALSE(watcher->makeEntry(vault.string()));  // a folder has no entry
}

}  // namespace
}  // namespace kestrow::vault
