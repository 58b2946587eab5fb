/*
 * Checks restoring a whole vault or one note from a snapshot archive, using real files in a test
 * folder. The fixture fills a vault, takes a snapshot and supplies a Trash function that can be
 * told to refuse; tests then change the vault and restore. A whole restore first stages and
 * validates the entries, then takes or reuses a safety snapshot, and last applies writes and
 * trashes. A marker file in the snapshot folder records an attempt that stopped while applying,
 * and both the next restore and pruning read it.
 */
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/snapshots/VaultSnapshotMetadata.h"
#include "app/snapshots/VaultSnapshotScheduler.h"
#include "app/snapshots/VaultSnapshotService.h"
#include "app/snapshots/ZipArchiveWriter.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Clock.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "tests/app/snapshots/SnapshotTesting.h"

namespace kestrow::snapshots {
namespace {

using testing::march5;
using testing::SnapshotFolders;
using testing::utc;
using Service = VaultSnapshotService;

// A vault with a snapshot of two notes, a settings file and a theme, and a Trash that keeps what
// it is handed in a folder of the test (or refuses while `refuse` is set).
class RestoreTest : public ::testing::Test {
 protected:
  // The files must be written before the snapshot is taken, since tests compare later states with
  // these first versions.
  RestoreTest() {
    folders_.write("Plan.kestrow", "# Plan v1\n");
    folders_.write("Work/Ideas.kestrow", "# Ideas v1\n");
    folders_.write(".kestrow/settings.json", "{\"v\":1}");
    folders_.write(".kestrow/themes/Dusk.json", "{\"name\":\"Dusk\"}");
    zip_ = snapshot(march5);
    std::filesystem::create_directories(trashFolder());
  }

  // The time decides the archive's name: march5 gives 20240305-140709. If the service reports
  // anything but a written snapshot, std::get throws, so no test goes on with a path to nothing.
  std::filesystem::path snapshot(int64_t when) {
    const auto outcome = folders_.service().writeSnapshot(utc(when), true, std::nullopt, 0);
    return std::get<Service::SnapshotWritten>(*outcome).zipURL;
  }
  std::filesystem::path trashFolder() const { return folders_.root() / "Trash"; }
  Service::TrashFunction trash() {
    // Captures the fixture, so `refuse_` is read at the time of each call and the function must
    // not outlive the test.
    return [this](const std::filesystem::path& url) -> kf::Expected<void, kf::FsError> {
      // Refusing comes before recording and moving, so `trashed_` lists accepted files and a
      // refused one stays in the vault.
      if (refuse_) return kf::unexpected(kf::FsError::posix(EACCES, "trash", url));
      trashed_.push_back(url.lexically_relative(folders_.vault()).string());
      // Files are stored under their running number, the first as "1", so two versions of the same
      // note do not overwrite each other.
      std::filesystem::rename(url, trashFolder() / std::to_string(trashed_.size()));
      return {};
    };
  }
  // The file must exist, because the read result is dereferenced unchecked; tests for absence use
  // std::filesystem::exists instead.
  std::string note(const std::string& path) const { return *kf::readFile(folders_.vault() / path); }
  std::filesystem::path marker() const { return folders_.snapshots() / "restore-in-progress.json"; }

  SnapshotFolders folders_;
  std::filesystem::path zip_;
  std::vector<std::string> trashed_;
  bool refuse_ = false;
  std::shared_ptr<vault::WriteEchoTracker> echoes_ = std::make_shared<vault::WriteEchoTracker>();
};

TEST(VaultSnapshotRestoreRules, restoresNotesSettingsAndFlatThemesOnly) {
  using Kind = Service::RestoreKind;
  // A note may have a hidden name, but absolute paths and paths with ".." are refused. Inside the
  // .kestrow folder the listed settings files and themes directly under themes/ count, while a
  // deeper theme, a note or another JSON file does not.
  const std::pair<const char*, std::optional<Kind>> cases[] = {
      {"a.kestrow", Kind::note},
      {"Work/.later.kestrow", Kind::note},
      {".kestrow/settings.json", Kind::sidecar},
      {".kestrow/pins.json", Kind::sidecar},
      {".kestrow/themes/x.json", Kind::theme},
      {"/a.kestrow", std::nullopt},
      {"a/../b.kestrow", std::nullopt},
      {".kestrow/themes/sub/x.json", std::nullopt},
      {".kestrow/a.kestrow", std::nullopt},
      {".kestrow/other.json", std::nullopt},
      {"kestrow-media/p.png", std::nullopt},
  };
  for (const auto& [path, kind] : cases) {
    // One expectation serves the whole table, so the trace tells which path failed.
    SCOPED_TRACE(path);
    EXPECT_EQ(Service::restoreKind(path), kind);
  }
  auto logical = [](std::vector<std::string> names) {
    std::vector<ZipArchiveReader::Entry> entries;
    for (auto& name : names) entries.push_back({.path = name});
    std::vector<std::string> paths;
    for (const auto& [path, entry] : Service::logicalEntries(entries)) paths.push_back(path);
    return paths;
  };
  // One folder holds everything, so it is stripped: "top/b/c.kestrow" becomes "b/c.kestrow", and
  // the entry for the folder itself disappears.
  EXPECT_EQ(logical({"top/", "top/a.kestrow", "top/b/c.kestrow"}),
            (std::vector<std::string>{"a.kestrow", "b/c.kestrow"}));
  // A note at the root means there is no shared folder, so "top/" is a real vault folder here and
  // stays.
  EXPECT_EQ(logical({"a.kestrow", "top/b.kestrow"}),
            (std::vector<std::string>{"a.kestrow", "top/b.kestrow"}));
  // With two top folders neither is a wrapper, and both are kept.
  EXPECT_EQ(logical({"x/a.kestrow", "y/b.kestrow"}),
            (std::vector<std::string>{"x/a.kestrow", "y/b.kestrow"}));
}

TEST_F(RestoreTest, putsTheVaultBackAndKeepsTheReplacedVersionsSafe) {
  folders_.write("Plan.kestrow", "# Plan v2\n");
  // A deleted note tests the other way of restoring: there is no live version to replace, yet it
  // still counts among the two restored.
  std::filesystem::remove(folders_.vault() / "Work/Ideas.kestrow");
  folders_.write("Added.kestrow", "# Added\n");
  folders_.write(".kestrow/settings.json", "{\"v\":2}");
  // Media is not a restorable kind, so its absence from the snapshot must not send it to the Trash
  // as an added note would be.
  folders_.write("kestrow-media/p.png", "png");
  kf::LogCapture logs;
  const auto result = folders_.service().restoreInPlace(zip_, utc(march5 + 60), trash(), echoes_);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(note("Plan.kestrow"), "# Plan v1\n");
  EXPECT_EQ(note("Work/Ideas.kestrow"), "# Ideas v1\n");
  EXPECT_EQ(note(".kestrow/settings.json"), "{\"v\":1}");
  EXPECT_EQ(trashed_, std::vector<std::string>{"Added.kestrow"});
  EXPECT_TRUE(std::filesystem::exists(folders_.vault() / "kestrow-media/p.png"));
  EXPECT_EQ(result->notesRestored, 2);
  EXPECT_EQ(result->notesTrashed, 1);
  EXPECT_EQ(result->notesSkippedIdentical, 0);
  EXPECT_EQ(result->sidecarsRestored, 1);
  EXPECT_EQ(result->themesRestored, 0);  // identical, not written
  EXPECT_FALSE(result->reusedSafetySnapshot);
  // The safety snapshot holds the vault as it was before.
  ASSERT_TRUE(result->safetySnapshotZipURL.has_value());
  // Work/Ideas is not listed because it had been deleted before the restore began.
  const auto safety = Service::noteEntries(*result->safetySnapshotZipURL);
  EXPECT_EQ(*safety,
            (std::vector<Service::SnapshotNoteEntry>{{"Added.kestrow"}, {"Plan.kestrow"}}));
  // The list runs newest first, so the snapshot taken at march5 + 60 comes ahead of the fixture's
  // own.
  EXPECT_EQ(folders_.service().listSnapshots().front().metadata.label, "before-restore");
  // A completed restore removes its marker; one left behind would make the next restore look for
  // an unfinished episode.
  EXPECT_FALSE(std::filesystem::exists(marker()));
  EXPECT_TRUE(std::filesystem::is_empty(folders_.temporary()));
  // The file watcher takes the restore's writes and trashes for the application's own.
  EXPECT_TRUE(echoes_->isEcho(folders_.vault() / "Plan.kestrow", std::string_view("# Plan v1\n")));
  // A trashed note leaves no content to compare, so it is recognised by its path, whereas a
  // written note is matched by its text.
  EXPECT_TRUE(echoes_->hasRecentPathEvent(folders_.vault() / "Added.kestrow"));
  EXPECT_EQ(logs.messages().back(), "in-place restore: 2 restored, 1 trashed, 0 identical");
}

TEST_F(RestoreTest, leavesIdenticalNotesTwinsAndLeftOutNotesAlone) {
  // An old date exposes a needless rewrite, which would give the file the current time even if its
  // content stayed the same.
  SnapshotFolders::setTime(folders_.vault() / "Plan.kestrow", 1600000000);
  // Reading the date back compares the value as the file system stored it, without rounding
  // differences.
  const auto dated = std::filesystem::last_write_time(folders_.vault() / "Plan.kestrow");
  // The same note under a decomposed name is the same note.
  folders_.write("Caf\xc3\xa9.kestrow", "# Caf\xc3\xa9\n");
  // The fixture's snapshot was taken before this note existed, so the test needs a new one that
  // contains it.
  zip_ = snapshot(march5 + 30);
  // The name changes from one composed character (c3 a9) to a plain "e" followed by a combining
  // accent (cc 81), while the content stays the same.
  std::filesystem::rename(folders_.vault() / "Caf\xc3\xa9.kestrow",
                          folders_.vault() / "Cafe\xcc\x81.kestrow");
  // A note the snapshot left out because its content was not here stays too.
  folders_.write("Far.kestrow", "far");
  // Metadata lies beside its archive under the same name, with the extension json.
  std::filesystem::path metadataURL = zip_;
  metadataURL.replace_extension("json");
  auto metadata = *VaultSnapshotMetadata::decode(*kf::readFile(metadataURL));
  // The entry is put in by hand, since Far.kestrow was created after the snapshot. Without it the
  // restore would take the note for an added one and trash it.
  metadata.skippedDatalessPaths = {"Far.kestrow"};
  SnapshotFolders::writeAt(metadataURL, *metadata.encode());
  const auto result = folders_.service().restoreInPlace(zip_, utc(march5 + 60), trash(), echoes_);
  ASSERT_TRUE(result.has_value());
  // The three are Plan, Work/Ideas and the accented note. Far.kestrow is left alone without being
  // counted.
  EXPECT_EQ(result->notesSkippedIdentical, 3);
  EXPECT_EQ(result->notesRestored, 0);
  EXPECT_EQ(std::filesystem::last_write_time(folders_.vault() / "Plan.kestrow"), dated);
  // Comparing names byte by byte would have written a second file under the composed name.
  EXPECT_FALSE(std::filesystem::exists(folders_.vault() / "Caf\xc3\xa9.kestrow"));
  EXPECT_TRUE(trashed_.empty());
}

TEST_F(RestoreTest, aFailedApplyLeavesAnEpisodeThatTheNextAttemptReuses) {
  folders_.write("Added.kestrow", "# Added\n");
  // The other notes still match the snapshot, so trashing Added.kestrow is where this restore
  // fails, after its safety snapshot and marker have been written.
  refuse_ = true;
  const auto failed = folders_.service().restoreInPlace(zip_, utc(march5 + 60), trash(), echoes_);
  ASSERT_FALSE(failed.has_value());
  const auto& failure = std::get<Service::RestoreStepFailure>(failed.error());
  EXPECT_EQ(failure.step, "apply: trash 'Added.kestrow'");
  ASSERT_TRUE(std::filesystem::exists(marker()));
  const auto episode = Service::RestoreEpisode::decode(*kf::readFile(marker()));
  ASSERT_TRUE(episode.has_value());
  const std::string safety = *episode->safetySnapshotBaseName;

  // Pruning spares the safety snapshot the open episode names, whatever its age.
  refuse_ = false;
  // This newer snapshot takes the one place that pruning gives to the newest. At 200 days both the
  // daily and the weekly windows have passed, so the fixture's archive goes, and the safety
  // snapshot stays just because the marker names it.
  const auto other = snapshot(march5 + 120);
  (void)folders_.service().prune(utc(march5 + 200 * 86400), 1, 7, 8, 524288000);
  EXPECT_TRUE(std::filesystem::exists(folders_.snapshots() / (safety + ".zip")));
  EXPECT_FALSE(std::filesystem::exists(zip_));
  // The retry restores from a different archive, which shows that reuse follows the marker and not
  // the source of the first attempt.
  const auto retried =
      folders_.service().restoreInPlace(other, utc(march5 + 180), trash(), echoes_);
  ASSERT_TRUE(retried.has_value());
  EXPECT_TRUE(retried->reusedSafetySnapshot);
  EXPECT_EQ(retried->safetySnapshotZipURL, folders_.snapshots() / (safety + ".zip"));
  EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(RestoreTest, anEpisodeWhoseSafetySnapshotIsGoneTakesANewOne) {
  // The marker is well formed but names a safety snapshot that has no archive in the folder.
  Service::RestoreEpisode episode{.sourceZipName = "old.zip",
                                  .safetySnapshotBaseName = "20200101-000000",
                                  .startedAt = utc(march5)};
  SnapshotFolders::writeAt(marker(), *episode.encode());
  auto result = folders_.service().restoreInPlace(zip_, utc(march5 + 60), trash(), echoes_);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->reusedSafetySnapshot);
  // The new name comes from the restore's time: 14:07:09 plus 60 seconds is 14:08:09.
  EXPECT_EQ(result->safetySnapshotZipURL, folders_.snapshots() / "20240305-140809.zip");
  // A marker that does not read is no episode either.
  SnapshotFolders::writeAt(marker(), "{");
  result = folders_.service().restoreInPlace(zip_, utc(march5 + 120), trash(), echoes_);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->reusedSafetySnapshot);
}

TEST_F(RestoreTest, refusesBeforeChangingAnything) {
  folders_.write("Plan.kestrow", "# Plan v2\n");
  // Comparing the folder's file names later catches both a safety snapshot and a marker written
  // too early.
  const auto before = folders_.snapshotFiles();
  // A damaged note entry: its recorded CRC no longer matches.
  std::string bytes = *kf::readFile(zip_);
  // The central directory follows the file data in a zip, so the last match of its signature
  // belongs to the last entry. The CRC starts at byte 16 of that record, after the 4-byte
  // signature and six 2-byte fields.
  const size_t central = bytes.rfind(std::string("PK\x01\x02", 4));
  std::filesystem::path damaged = folders_.root() / "damaged.zip";
  bytes[central + 16] ^= 0x55;  // the CRC of the last entry, Work/Ideas.kestrow
  SnapshotFolders::writeAt(damaged, bytes);
  auto result = folders_.service().restoreInPlace(damaged, utc(march5 + 60), trash(), echoes_);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(std::get<Service::RestoreStepFailure>(result.error()).step,
            "stage+validate 'Work/Ideas.kestrow'");
  // Plan keeps its edit although the damage is in another note, so nothing is applied until
  // staging has passed.
  EXPECT_EQ(note("Plan.kestrow"), "# Plan v2\n");
  EXPECT_EQ(folders_.snapshotFiles(), before);
  EXPECT_TRUE(std::filesystem::is_empty(folders_.temporary()));

  // Another restore of the vault is running.
  const std::string vaultPath = folders_.service().vaultURL().string();
  // The shared registry is keyed by vault path, so the test uses the path as the service reports
  // it. Both whole and single-note restores consult it.
  ASSERT_TRUE(Service::RestoreFlight::shared().begin(vaultPath).has_value());
  result = folders_.service().restoreInPlace(zip_, utc(march5 + 60), trash(), echoes_);
  EXPECT_EQ(result.error(), Service::RestoreProblem(Service::RestoreError::restoreAlreadyInFlight));
  EXPECT_EQ(folders_.service().restoreNote(zip_, "Plan.kestrow", trash(), echoes_).error(),
            Service::RestoreProblem(Service::RestoreError::restoreAlreadyInFlight));
  // The registry outlives this test's objects, so the entry has to be released or later restores
  // of this path would be refused.
  Service::RestoreFlight::shared().end(vaultPath);

  // This is a copy, so taking away its snapshot folder leaves the fixture's service as it was.
  auto disabled = folders_.service();
  disabled.setSnapshotsDirectoryURL(std::nullopt);
  EXPECT_EQ(disabled.restoreInPlace(zip_, utc(march5), trash(), echoes_).error(),
            Service::RestoreProblem(Service::RestoreError::snapshotStorageUnavailable));
  EXPECT_EQ(note("Plan.kestrow"), "# Plan v2\n");

  // Too little room for the staged notes and the margin: refused before anything is written.
  auto cramped = folders_.service();
  // Exactly the margin is free, which leaves nothing for staging: the notes of 10 and 11 bytes
  // already exceed it.
  cramped.setFreeSpaceProbe([](const std::filesystem::path&) -> std::optional<int64_t> {
    return Service::diskSpaceMargin;
  });
  EXPECT_EQ(cramped.restoreInPlace(zip_, utc(march5 + 60), trash(), echoes_).error(),
            Service::RestoreProblem(Service::RestoreError::insufficientDiskSpace));
  EXPECT_EQ(note("Plan.kestrow"), "# Plan v2\n");
  EXPECT_EQ(folders_.snapshotFiles(), before);
}

TEST_F(RestoreTest, anEmptyLiveVaultTakesNoSafetySnapshot) {
  // This removes the settings and themes along with the notes, so the theme is written this time
  // and counts as 1 instead of being skipped as identical.
  std::filesystem::remove_all(folders_.vault());
  std::filesystem::create_directories(folders_.vault());
  kf::LogCapture logs;
  const auto result = folders_.service().restoreInPlace(zip_, utc(march5 + 60), trash(), echoes_);
  ASSERT_TRUE(result.has_value());
  // With nothing to preserve, the missing archive is a normal result and not a failure.
  EXPECT_EQ(result->safetySnapshotZipURL, std::nullopt);
  EXPECT_EQ(result->notesRestored, 2);
  EXPECT_EQ(result->themesRestored, 1);
  const auto messages = logs.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "in-place restore: safety snapshot <empty vault> taken"),
            messages.end());
}

TEST_F(RestoreTest, restoresOneNote) {
  const auto service = folders_.service();
  // Identical: nothing happens.
  EXPECT_EQ(*service.restoreNote(zip_, "Plan.kestrow", trash(), echoes_),
            shell::SingleNoteRestoreOutcome::unchanged);
  EXPECT_TRUE(trashed_.empty());
  // Deleted with its folder: recreated.
  std::filesystem::remove_all(folders_.vault() / "Work");
  // The outcome depends on whether a live version existed: "recreated" when it did not, "restored"
  // when one was replaced.
  EXPECT_EQ(*service.restoreNote(zip_, "Work/Ideas.kestrow", trash(), echoes_),
            shell::SingleNoteRestoreOutcome::recreated);
  EXPECT_EQ(note("Work/Ideas.kestrow"), "# Ideas v1\n");
  // Edited: the edit goes to the Trash.
  folders_.write("Plan.kestrow", "# Plan v2\n");
  EXPECT_EQ(*service.restoreNote(zip_, "Plan.kestrow", trash(), echoes_),
            shell::SingleNoteRestoreOutcome::restored);
  EXPECT_EQ(note("Plan.kestrow"), "# Plan v1\n");
  // The name "1" also shows that the two earlier calls trashed nothing.
  EXPECT_EQ(*kf::readFile(trashFolder() / "1"), "# Plan v2\n");
  EXPECT_TRUE(echoes_->isEcho(folders_.vault() / "Plan.kestrow", std::string_view("# Plan v1\n")));
  // A refused trash keeps the current version where it was, and no temporary file stays.
  folders_.write("Plan.kestrow", "# Plan v3\n");
  refuse_ = true;
  EXPECT_TRUE(std::holds_alternative<Service::RestoreStepFailure>(
      service.restoreNote(zip_, "Plan.kestrow", trash(), echoes_).error()));
  EXPECT_EQ(note("Plan.kestrow"), "# Plan v3\n");
  // Looking at the top level is enough, since Plan.kestrow lies there.
  for (const auto& item : std::filesystem::directory_iterator(folders_.vault())) {
    EXPECT_FALSE(item.path().filename().string().ends_with(".tmp")) << item.path();
  }
  // Only notes are restored one by one.
  const auto missing = service.restoreNote(zip_, ".kestrow/settings.json", trash(), echoes_);
  EXPECT_EQ(missing.error(),
            Service::RestoreProblem(Service::RestoreError::noteNotFoundInSnapshot));
  // The internal problem becomes a code and a readable message for the shell.
  EXPECT_EQ(Service::restoreFailure(missing.error()),
            (shell::RestoreFailure{.code = "noteNotFoundInSnapshot",
                                   .message = "The note is not in this snapshot."}));
  // The lookup respects case, so "plan" does not find "Plan".
  EXPECT_EQ(service.restoreNote(zip_, "plan.kestrow", trash(), echoes_).error(),
            Service::RestoreProblem(Service::RestoreError::noteNotFoundInSnapshot));
}

TEST_F(RestoreTest, aTargetThroughALinkOutOfTheVaultIsRefused) {
  std::filesystem::remove_all(folders_.vault() / "Work");
  std::filesystem::create_directories(folders_.root() / "elsewhere");
  // Work now leads to a folder beside the vault, so a write that followed the link would land
  // outside it.
  std::filesystem::create_directory_symlink(folders_.root() / "elsewhere",
                                            folders_.vault() / "Work");
  EXPECT_TRUE(std::holds_alternative<Service::RestoreStepFailure>(
      folders_.service().restoreNote(zip_, "Work/Ideas.kestrow", trash(), echoes_).error()));
  const auto result = folders_.service().restoreInPlace(zip_, utc(march5 + 60), trash(), echoes_);
  ASSERT_FALSE(result.has_value());
  // The link is refused when the note is written, not during staging, so the step begins with
  // "apply".
  EXPECT_EQ(std::get<Service::RestoreStepFailure>(result.error()).step,
            "apply: write 'Work/Ideas.kestrow'");
  EXPECT_TRUE(std::filesystem::is_empty(folders_.root() / "elsewhere"));
}

TEST(VaultSnapshotNoteEntries, listRootNotesFirstThenFoldersThenNamesWithoutCase) {
  SnapshotFolders folders;
  const auto top = folders.root() / "top";
  for (const char* path : {"Banana.kestrow", "apple.kestrow", "a/zed.kestrow", "B/x.kestrow",
                           ".kestrow/settings.json", "a/Cherry.kestrow"}) {
    SnapshotFolders::writeAt(top / path, "x");
  }
  const auto zip = folders.root() / "notes.zip";
  ASSERT_TRUE(ZipArchiveWriter::write(zip, *ZipArchiveWriter::folderEntries(top)).has_value());
  const auto entries = Service::noteEntries(zip);
  std::vector<std::string> paths;
  for (const auto& entry : *entries) paths.push_back(entry.logicalPath);
  // Note names ignore case, which puts apple before Banana, but folders do not: "B" sorts before
  // "a" by byte value. The settings file is left out because it is not a note.
  EXPECT_EQ(paths, (std::vector<std::string>{"apple.kestrow", "Banana.kestrow", "B/x.kestrow",
                                             "a/Cherry.kestrow", "a/zed.kestrow"}));
  // An archive that cannot be read gives an error, not an empty list.
  EXPECT_FALSE(Service::noteEntries(folders.root() / "missing.zip").has_value());
}

TEST_F(RestoreTest, theProgramsRestoresRunOnTheSnapshotQueue) {
  kf::FakeClock clock(utc(march5 + 60));
  // The free-space function is replaced so that the state of the real disk cannot make the restore
  // refuse.
  VaultSnapshotScheduler scheduler(
      {.clock = &clock, .trash = trash(), .freeSpace = SnapshotFolders::plentyOfSpace});
  folders_.write("Plan.kestrow", "# Plan v2\n");
  std::optional<kf::Expected<shell::SingleNoteRestoreOutcome, shell::RestoreFailure>> outcome;
  kf::spawnMain([&]() -> kf::Task<> {
    outcome =
        co_await scheduler.performNoteRestore(folders_.vault(), zip_, "Plan.kestrow", echoes_);
  });
  // The work runs on the snapshot queue, and the coroutine needs the main loop turning to resume
  // and store the outcome.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return outcome.has_value(); }, 20));
  ASSERT_TRUE(outcome->has_value());
  EXPECT_EQ(**outcome, shell::SingleNoteRestoreOutcome::restored);
  EXPECT_EQ(note("Plan.kestrow"), "# Plan v1\n");
}

}  // namespace
}  // namespace kestrow::snapshots
