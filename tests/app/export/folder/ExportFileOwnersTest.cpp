/*
 * Checks the on-disk record that maps an exported file to the note that wrote it. Separate
 * ExportFileOwners objects on one record path stand in for separate runs, so what one records must
 * be readable by the next. Lookups leave the record as it is, while recording a file also drops
 * entries of vanished files in the same folder.
 */
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "app/export/folder/ExportFileOwners.h"
#include "platform/base/Log.h"
#include "tests/app/export/folder/FolderTestFiles.h"

namespace kestrow::exporting {
namespace {

using testing::TemporaryFolder;
using testing::writeFile;

TEST(ExportFileOwners, keepsEachFilesWriterAcrossReadsAndForgetsFilesThatAreGone) {
  TemporaryFolder root;
  // The "support" folder does not exist yet, so the first recording has to create it.
  const std::filesystem::path record = root / "support" / "owners.json";
  const std::filesystem::path a = root / "a";
  const std::filesystem::path b = root / "b";
  for (const char* name : {"a/Plan.md", "a/Old.md", "b/Old.md"}) writeFile(root / name, "x");
  {
    ExportFileOwners owners(record);
    EXPECT_EQ(owners.ownerOf(a / "Plan.md"), std::nullopt);
    owners.record(a / "Old.md", u"Old");
    owners.record(b / "Old.md", u"Old");
    owners.record(a / "Plan.md", u"Plan: Q3");
  }
  std::filesystem::remove(a / "Old.md");
  std::filesystem::remove(b / "Old.md");
  {
    const ExportFileOwners owners(record);
    EXPECT_EQ(owners.ownerOf(a / "Plan.md"), kf::Text(u"Plan: Q3"));
    // Paths are compared in normalized form: "a/sub" does not exist, yet the path still finds the
    // entry for "a/Plan.md".
    EXPECT_EQ(owners.ownerOf(a / "sub/../Plan.md"), kf::Text(u"Plan: Q3"));
    // The file is gone, but a lookup alone forgets nothing.
    EXPECT_EQ(owners.ownerOf(a / "Old.md"), kf::Text(u"Old"));
    ExportFileOwners writer(record);
    writer.record(a / "New.md", u"New");
  }
  // Recording in folder a forgets a's gone file, not b's.
  const ExportFileOwners owners(record);
  EXPECT_EQ(owners.ownerOf(a / "Old.md"), std::nullopt);
  EXPECT_EQ(owners.ownerOf(b / "Old.md"), kf::Text(u"Old"));
  // "New.md" was never written to disk, so the entry being recorded survives the clearing of
  // vanished files.
  EXPECT_EQ(owners.ownerOf(a / "New.md"), kf::Text(u"New"));
}

TEST(ExportFileOwners, anUnreadableRecordKnowsNoFileAndIsWrittenAfresh) {
  const kf::LogCapture quiet;
  TemporaryFolder root;
  const std::filesystem::path record = root / "owners.json";
  // The last record is valid JSON with the very key looked up, but its value is a number and so
  // names no owner.
  for (const char* junk : {"not json", "[\"a list\"]", "{\"/x/Plan.md\": 3}"}) {
    SCOPED_TRACE(junk);
    writeFile(record, junk);
    ExportFileOwners owners(record);
    EXPECT_EQ(owners.ownerOf("/x/Plan.md"), std::nullopt);
    owners.record(root / "Plan.md", u"Plan");
    // A second object reads the record while the first is still alive, so recording must write at
    // once and not wait for destruction.
    EXPECT_EQ(ExportFileOwners(record).ownerOf(root / "Plan.md"), kf::Text(u"Plan"));
  }
}

}  // namespace
}  // namespace kestrow::exporting
