/*
 * Pins the exact wording that the restore screens show for sizes, counts, labels, note names and
 * outcomes. The functions under test take plain values and return text or a flag, so each test
 * feeds them literals and compares the result, with no model or main loop involved.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/snapshots/SnapshotRestoreTexts.h"

namespace kestrow::snapshots {
namespace {

std::string utf8(const kf::Text& value) { return kf::toUtf8(value); }

TEST(SnapshotRestoreTexts, writesFileSizesInDecimalMultiples) {
  struct Case {
    int64_t bytes;
    const char* expected;
  };
  // Each unit is 1000 of the one before. KB is shown whole, MB with up to one decimal and GB with
  // up to two, and trailing zeros are dropped. Rounding can lift a size into the next unit: 999499
  // is 999 KB, but 999999 would round to 1000 KB and so reads 1 MB.
  const std::vector<Case> cases{
      {0, "0 bytes"},        {1, "1 byte"},
      {999, "999 bytes"},    {1000, "1 KB"},
      {1499, "1 KB"},        {12345, "12 KB"},
      {999499, "999 KB"},    {999999, "1 MB"},
      {12000000, "12 MB"},   {12300000, "12.3 MB"},
      {12345678, "12.3 MB"}, {1234567890, "1.23 GB"},
      {2000000000, "2 GB"},  {5400000000000, "5.4 TB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8(fileSizeText(c.bytes)), c.expected);
  }
}

TEST(SnapshotRestoreTexts, countsNotesSizeAndTheFilesLeftOut) {
  // With no skipped paths the line ends after the size.
  VaultSnapshotMetadata metadata{.noteCount = 42, .zipBytes = 12300000};
  EXPECT_EQ(utf8(snapshotCountsLine(metadata)), "42 notes · 12.3 MB");
  // Only the number of paths matters, not their names.
  metadata.skippedDatalessPaths = {"a.kestrow", "b.kestrow", "c/d.kestrow"};
  EXPECT_EQ(utf8(snapshotCountsLine(metadata)), "42 notes · 12.3 MB · 3 files not downloaded");
  // Each of the three parts has its own singular.
  EXPECT_EQ(
      utf8(snapshotCountsLine({.noteCount = 1, .skippedDatalessPaths = {"a"}, .zipBytes = 1})),
      "1 note · 1 byte · 1 file not downloaded");
}

TEST(SnapshotRestoreTexts, onlyTheRestoresOwnLabelEarnsTheBadge) {
  // The label has to match exactly, including case, and a snapshot without a label gets no badge.
  for (const auto& [label, badge] :
       std::vector<std::pair<std::optional<std::string>, bool>>{{"before-restore", true},
                                                                {"Before-restore", false},
                                                                {"nightly", false},
                                                                {std::nullopt, false}}) {
    SCOPED_TRACE(label.value_or("none"));
    EXPECT_EQ(isBeforeRestoreSnapshot({.label = label}), badge);
  }
}

TEST(SnapshotRestoreTexts, namesANoteByItsLastComponentWithoutTheExtension) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  };
  // The last two cases show that each ".kestrow" in the name goes, not just the one at the end. A
  // note at the top level has an empty folder.
  const std::vector<Case> cases{
      {"Plan.kestrow", "Plan", ""},
      {"Projects/2024/Plan.kestrow", "Plan", "Projects/2024"},
      {"Daily/Log.kestrow", "Log", "Daily"},
      {"A.kestrow.kestrow", "A", ""},
      {"Old.kestrow notes.kestrow", "Old notes", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(snapshotNoteName(c.path), c.name);
    EXPECT_EQ(snapshotNoteFolder(c.path), c.folder);
  }
}

TEST(SnapshotRestoreTexts, reportsRestoresByTheirOutcome) {
  // 30 restored and 12 identical make 42; the 4 trashed notes do not count.
  EXPECT_EQ(utf8(fullRestoreMessage(
                {.notesRestored = 30, .notesSkippedIdentical = 12, .notesTrashed = 4})),
            "Restored 42 notes from the snapshot.");
  using enum shell::SingleNoteRestoreOutcome;
  EXPECT_EQ(utf8(singleNoteRestoreMessage(restored, "Daily/Log.kestrow")),
            "Restored “Log”. The previous version moved to the Trash.");
  EXPECT_EQ(utf8(singleNoteRestoreMessage(recreated, "Daily/Log.kestrow")),
            "Created “Log” from the snapshot.");
  EXPECT_EQ(utf8(singleNoteRestoreMessage(unchanged, "Daily/Log.kestrow")),
            "The note “Log” already matches the snapshot.");
  // This code's message stands alone, while the failure below gets "Restore failed: " in front.
  EXPECT_EQ(utf8(restoreFailureMessage({.code = "restoreAlreadyInFlight",
                                        .message = "Another restore is already running."})),
            "Another restore is already running.");
  EXPECT_EQ(utf8(restoreFailureMessage(
                {.code = "insufficientDiskSpace",
                 .message = "There is not enough free disk space to restore safely."})),
            "Restore failed: There is not enough free disk space to restore safely.");
}

}  // namespace
}  // namespace kestrow::snapshots
