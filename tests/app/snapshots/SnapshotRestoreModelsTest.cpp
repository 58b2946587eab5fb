/*
 * Tests the models behind the restore section and its note picker, without widgets. The section
 * model talks to a fake port whose restores sleep on a fake clock, so a test starts a restore,
 * settles the loop to reach the wait, and advances a second to get the answer. The picker model
 * loads its entries on a worker, so those tests turn the main loop until it reports that it is
 * loaded. Two of them read files from the temporary folder through the model's default reader.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/snapshots/SnapshotNotePickerModel.h"
#include "app/snapshots/SnapshotRestoreSectionModel.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"

namespace kestrow::snapshots {
namespace {

using shell::InPlaceRestoreResult;
using shell::RestoreFailure;
using shell::SingleNoteRestoreOutcome;

std::string text(const kf::Text& value) { return kf::toUtf8(value); }

// The counts are fixed, so two calls with the same stem and label describe the same snapshot.
// Without a label argument the snapshot has none.
VaultSnapshotInfo snapshotNamed(const std::string& stem, std::optional<std::string> label = {}) {
  return {.zipURL = "/snapshots/" + stem + ".zip",
          .metadata = {.noteCount = 3, .zipBytes = 1200, .label = std::move(label)}};
}

// The application's side: a list that a full restore grows by its safety snapshot, and
// restores that take a second of main-loop time before they answer as told.
class FakeRestorePort final : public SnapshotRestorePort {
 public:
  // Starts as an empty list, which is not the same as std::nullopt, where there is no list at all.
  std::optional<std::vector<VaultSnapshotInfo>> listed = std::vector<VaultSnapshotInfo>{};
  bool hasBinding = true;
  kf::Expected<InPlaceRestoreResult, RestoreFailure> fullResult = InPlaceRestoreResult{};
  kf::Expected<SingleNoteRestoreOutcome, RestoreFailure> noteResult =
      SingleNoteRestoreOutcome::restored;
  std::vector<std::string> calls;

  [[nodiscard]] std::optional<std::vector<VaultSnapshotInfo>> listSnapshots() const override {
    return listed;
  }
  [[nodiscard]] bool canRestore() const override { return hasBinding; }
  kf::Task<kf::Expected<InPlaceRestoreResult, RestoreFailure>> restoreInPlace(
      std::filesystem::path zipURL) override {
    // Logged before the wait, so a test sees that a restore was begun even when its answer is
    // still out.
    calls.push_back("full " + zipURL.filename().string());
    (void)co_await kf::sleepFor(1);
    // The list grows after the wait and only on success. The model sees the new entry only if it
    // asks for the list again once the restore is done.
    if (fullResult && listed)
      listed->insert(listed->begin(), snapshotNamed("safety", "before-restore"));
    co_return fullResult;
  }
  kf::Task<kf::Expected<SingleNoteRestoreOutcome, RestoreFailure>> restoreNote(
      std::filesystem::path zipURL, std::string logicalPath) override {
    calls.push_back("note " + zipURL.filename().string() + " " + logicalPath);
    (void)co_await kf::sleepFor(1);
    // Read after the wait, so the answer is whatever noteResult holds at that time.
    co_return noteResult;
  }
};

class SnapshotRestoreSectionModelTest : public ::testing::Test {
 protected:
  // Declared first, so it is in place before the model can start anything and is destroyed after
  // the port and the model.
  kf::FakeMainLoopClock clock_;
  // Shared, because a restore that is still waiting needs the port after the model that started it
  // is gone.
  std::shared_ptr<FakeRestorePort> port_ = std::make_shared<FakeRestorePort>();
  SnapshotRestoreSectionModel model_{port_};
};

TEST_F(SnapshotRestoreSectionModelTest, aVaultWithoutSnapshotsListsNoneAndShowsNoStatus) {
  model_.loadSnapshots();
  EXPECT_TRUE(model_.snapshots().empty());
  EXPECT_EQ(model_.statusLine(), std::nullopt);
}

TEST_F(SnapshotRestoreSectionModelTest, aFullRestoreReportsRestoredAndIdenticalNotesAndRelists) {
  port_->listed = {snapshotNamed("20240305-140709")};
  port_->fullResult =
      InPlaceRestoreResult{.notesRestored = 3, .notesSkippedIdentical = 2, .notesTrashed = 4};
  model_.loadSnapshots();
  // A copy, since the relisting after the restore replaces the list that front() refers to.
  const VaultSnapshotInfo chosen = model_.snapshots().front();
  model_.requestFullRestore(chosen);
  EXPECT_EQ(model_.pendingFullRestore(), chosen);
  // The pending request is dropped before the start, so the restore has to work from the snapshot
  // passed to it.
  model_.dismissFullRestore();
  model_.startFullRestore(chosen);

  // Runs the started task up to the port's one-second sleep. The model is then busy, and only the
  // clock can move it on.
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(model_.isRestoring());
  EXPECT_EQ(text(*model_.statusLine()), "Restoring…");
  clock_.advance(1);
  EXPECT_FALSE(model_.isRestoring());
  // 3 restored and 2 already identical make 5; the 4 trashed notes are not counted.
  EXPECT_EQ(text(*model_.statusLine()), "Restored 5 notes from the snapshot.");
  EXPECT_EQ(port_->calls, std::vector<std::string>{"full 20240305-140709.zip"});
  // The safety snapshot and the original one: the model has listed again without a call from the
  // test.
  ASSERT_EQ(model_.snapshots().size(), 2u);
  EXPECT_EQ(model_.snapshots().front().metadata.label, "before-restore");
}

TEST_F(SnapshotRestoreSectionModelTest, failuresAreReportedAndTheInFlightRefusalByItsOwnText) {
  struct Case {
    RestoreFailure failure;
    const char* message;
  };
  const std::vector<Case> cases{
      {{.code = "restoreAlreadyInFlight", .message = "Another restore is already running."},
       "Another restore is already running."},
      {{.code = "restoreStepFailure", .message = "No space left on device [stage]"},
       "Restore failed: No space left on device [stage]"},
  };
  // One model serves both cases, and each restore runs to its end before the next starts, so every
  // message checked belongs to the restore just finished.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    port_->fullResult = kf::unexpected(c.failure);
    port_->noteResult = kf::unexpected(c.failure);
    model_.startFullRestore(snapshotNamed("a"));
    kf::FakeMainLoopClock::settle();
    clock_.advance(1);
    // The code decides the wording: restoreAlreadyInFlight shows its message alone, and the other
    // failure gets "Restore failed: " in front.
    EXPECT_EQ(text(*model_.restoreResult()), c.message);
    model_.restoreSingleNote({.logicalPath = "Plan.kestrow"}, snapshotNamed("a"));
    kf::FakeMainLoopClock::settle();
    clock_.advance(1);
    EXPECT_EQ(text(*model_.restoreResult()), c.message);
    EXPECT_FALSE(model_.isRestoring());
  }
}

TEST_F(SnapshotRestoreSectionModelTest, aSingleNoteRestoreNamesTheNoteAndKeepsTheList) {
  port_->listed = {snapshotNamed("a")};
  model_.loadSnapshots();
  // Changed behind the model's back after loading. The single entry expected at the end shows that
  // a single-note restore does not list again, unlike a full one.
  port_->listed = {snapshotNamed("b"), snapshotNamed("a")};
  model_.openNotePicker(model_.snapshots().front());
  model_.restoreSingleNote({.logicalPath = "Daily/Log.kestrow"}, *model_.notePickerSnapshot());
  // Closed before the loop has turned, so the restore must hold its own copy of the snapshot and
  // not read the picker's.
  model_.closeNotePicker();
  kf::FakeMainLoopClock::settle();
  clock_.advance(1);
  EXPECT_EQ(text(*model_.restoreResult()),
            "Restored “Log”. The previous version moved to the Trash.");
  EXPECT_EQ(port_->calls, std::vector<std::string>{"note a.zip Daily/Log.kestrow"});
  EXPECT_EQ(model_.snapshots().size(), 1u);
  EXPECT_EQ(model_.notePickerSnapshot(), std::nullopt);
}

TEST_F(SnapshotRestoreSectionModelTest, withoutAVaultBindingNothingStarts) {
  port_->hasBinding = false;
  model_.startFullRestore(snapshotNamed("a"));
  model_.restoreSingleNote({.logicalPath = "Plan.kestrow"}, snapshotNamed("a"));
  // Twice the time the fake needs for an answer, so a restore that had started would be over and
  // have left its result.
  clock_.advance(2);
  EXPECT_FALSE(model_.isRestoring());
  EXPECT_EQ(model_.statusLine(), std::nullopt);
  EXPECT_TRUE(port_->calls.empty());
}

TEST_F(SnapshotRestoreSectionModelTest, aRestoreOutlivesTheSectionThatStartedIt) {
  auto section = std::make_unique<SnapshotRestoreSectionModel>(port_);
  section->startFullRestore(snapshotNamed("a"));
  kf::FakeMainLoopClock::settle();
  // The section goes while the port's restore is waiting. The advance that follows must not lead
  // back into the destroyed model.
  section.reset();
  clock_.advance(1);
  EXPECT_EQ(port_->calls, std::vector<std::string>{"full a.zip"});
}

// The picker's list, from a reader that runs on a worker.
SnapshotNotePickerModel::EntryReader entriesOf(std::vector<std::string> paths) {
  // Captures the paths by value, because the reader is called after this function has returned.
  // The archive path it is given is ignored.
  return [paths](const std::filesystem::path&) {
    std::vector<SnapshotNotePickerModel::Entry> entries;
    for (const std::string& path : paths) entries.push_back({.logicalPath = path});
    return kf::Expected<std::vector<SnapshotNotePickerModel::Entry>, std::string>(entries);
  };
}

std::vector<std::string> paths(const std::vector<SnapshotNotePickerModel::Entry>& entries) {
  std::vector<std::string> result;
  for (const auto& entry : entries) result.push_back(entry.logicalPath);
  return result;
}

// Returns void because ASSERT_TRUE needs that. A timeout marks the test as failed but only leaves
// this helper, so the caller goes on.
void loadToEnd(SnapshotNotePickerModel& model) {
  model.loadEntries();
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return model.isLoaded(); }, 30));
}

TEST(SnapshotNotePickerModel, filtersThePathsWithoutRegardToCase) {
  const std::vector<std::string> all{"Plan.kestrow", "Projects/2024/Plan.kestrow",
                                     "Projects/Roadmap.kestrow", "Zebra.kestrow"};
  SnapshotNotePickerModel model("/snapshots/a.zip", entriesOf(all));
  // Nothing is listed before the load, whatever the reader would give.
  EXPECT_TRUE(model.filteredEntries().empty());
  loadToEnd(model);
  struct Case {
    const char* filter;
    std::vector<std::string> listed;
  };
  // Blanks around the filter are ignored, so a filter of blanks lists everything. The match runs
  // over the whole path: "PROJECTS" finds a folder, and "kestrow" finds every note by its
  // extension. The order of the list is kept.
  const std::vector<Case> cases{
      {"", all},
      {"   \t ", all},
      {"plan", {"Plan.kestrow", "Projects/2024/Plan.kestrow"}},
      {"  PROJECTS ", {"Projects/2024/Plan.kestrow", "Projects/Roadmap.kestrow"}},
      {"kestrow", all},
      {"nothing like it", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    model.setFilter(kf::toUtf16(c.filter));
    EXPECT_EQ(paths(model.filteredEntries()), c.listed);
    // A filter that matches nothing still has notes to show: not the empty snapshot's text.
    EXPECT_EQ(model.entries().size(), all.size());
  }
}

TEST(SnapshotNotePickerModel, anArchiveThatCannotBeReadFailsWithOneLogLine) {
  const std::filesystem::path bad = std::filesystem::temp_directory_path() /
                                    ("kestrow-picker-" + std::to_string(::getpid()) + ".zip");
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the model opens it.
  std::ofstream(bad) << "not a zip archive";
  // Has to exist before the load, or the error line would be missed.
  kf::LogCapture log;
  SnapshotNotePickerModel model(bad);
  loadToEnd(model);
  EXPECT_TRUE(model.loadFailed());
  EXPECT_TRUE(model.entries().empty());
  EXPECT_EQ(text(SnapshotNotePickerModel::loadFailedText()),
            "Restore failed: The snapshot could not be read.");
  std::vector<kf::LogEntry> errors;
  for (const auto& entry : log.entries()) {
    // Other parts of the program may log during the load, so only this category is counted.
    if (entry.category == "SnapshotRestoreUI") errors.push_back(entry);
  }
  // An ASSERT, because the lines below read errors[0].
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].level, kf::LogLevel::error);
  // The line names the file without its folder. The reason after the colon comes from the reader
  // and is left open here.
  EXPECT_TRUE(errors[0].message.starts_with("note picker failed to read [" +
                                            bad.filename().string() + "]: "))
      << errors[0].message;
  std::filesystem::remove(bad);
}

TEST(SnapshotNotePickerModel, readsTheNotesOfARealArchive) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kestrow-picker-zip-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "20240305-140709" / "Projects");
  std::ofstream(folder / "20240305-140709" / "Plan.kestrow") << "# Plan\n";
  std::ofstream(folder / "20240305-140709" / "Projects" / "Roadmap.kestrow") << "# Roadmap\n";
  // The archive lies beside the folder it is made from, both below `folder`, so a single
  // remove_all clears them.
  const std::filesystem::path zip = folder / "20240305-140709.zip";
  ASSERT_TRUE(VaultSnapshotService::archiveFolder(folder / "20240305-140709", zip));
  SnapshotNotePickerModel model(zip);
  loadToEnd(model);
  EXPECT_FALSE(model.loadFailed());
  // The paths are relative to the archived folder, whose own name is not part of them.
  EXPECT_EQ(paths(model.entries()),
            (std::vector<std::string>{"Plan.kestrow", "Projects/Roadmap.kestrow"}));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kestrow::snapshots
