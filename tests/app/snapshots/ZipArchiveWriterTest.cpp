/*
 * Archives built in a scratch folder are checked with the system's unzip tool, so the writer is
 * judged by an independent reader. A folder is first turned into an entry list and the list is
 * then written to a zip path, and both steps report failure through their return value. Bad entry
 * lists must give a specific error code and leave the file already at the destination untouched.
 */
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/snapshots/ZipArchiveWriter.h"
#include "platform/base/Fs.h"
#include "tests/app/snapshots/SnapshotTesting.h"

namespace kestrow::snapshots {
namespace {

using testing::commandOutput;
using testing::SnapshotFolders;

TEST(ZipArchiveWriter, packsAFolderThatUnzipReadsBack) {
  SnapshotFolders folders;
  const auto top = folders.root() / "20240305-140709";
  // Pseudo-random bytes barely compress, and the fixed seed gives the same 300000 bytes on each
  // run.
  std::string noise(300000, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  SnapshotFolders::writeAt(top / "Noise.kestrow", noise);
  SnapshotFolders::writeAt(top / "Empty.kestrow", "");
  SnapshotFolders::writeAt(top / "Caf\xc3\xa9/Men\xc3\xbc.kestrow", "soup");
  const auto entries = ZipArchiveWriter::folderEntries(top);
  ASSERT_TRUE(entries.has_value());
  const auto zip = folders.root() / "out.zip";
  ASSERT_TRUE(ZipArchiveWriter::write(zip, *entries).has_value());
  const std::string quoted = "'" + zip.string() + "'";
  EXPECT_NE(commandOutput("unzip -t " + quoted + " 2>&1").find("No errors detected"),
            std::string::npos);
  // The listing pins the order as well as the names: paths start with the packed folder's own
  // name, folders end in a slash and come before their contents, and Caf\xc3\xa9 sorts before
  // Empty and Noise.
  EXPECT_EQ(commandOutput("unzip -Z1 " + quoted),
            "20240305-140709/\n20240305-140709/Caf\xc3\xa9/\n"
            "20240305-140709/Caf\xc3\xa9/Men\xc3\xbc.kestrow\n20240305-140709/Empty.kestrow\n"
            "20240305-140709/Noise.kestrow\n");
  EXPECT_EQ(commandOutput("unzip -p " + quoted + " 20240305-140709/Noise.kestrow"), noise);
  EXPECT_EQ(commandOutput("unzip -p " + quoted + " 20240305-140709/Empty.kestrow"), "");
}

TEST(ZipArchiveWriter, refusesWhatTheFormatCannotHoldAndKeepsThePreviousArchive) {
  SnapshotFolders folders;
  const auto zip = folders.root() / "out.zip";
  SnapshotFolders::writeAt(zip, "previous");
  SnapshotFolders::writeAt(folders.root() / "a.kestrow", "a");
  // The count 65536 is one more than a classic zip's 16-bit entry count can hold. In the
  // missing-file case a valid folder entry comes first, so the failure arises partway through the
  // list.
  struct Case {
    std::string what;
    std::vector<ZipArchiveWriter::Entry> entries;
    int error;
  } cases[] = {
      {"65536 entries", std::vector<ZipArchiveWriter::Entry>(65536, {.name = "x/"}), EFBIG},
      {"an empty name", {{.name = ""}}, EINVAL},
      {"a name that is not UTF-8",
       {{.name = "\xff.kestrow", .source = folders.root() / "a.kestrow"}},
       EINVAL},
      {"a missing file",
       {{.name = "top/"}, {.name = "top/gone.kestrow", .source = folders.root() / "gone"}},
       ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto written = ZipArchiveWriter::write(zip, c.entries);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, c.error);
    EXPECT_EQ(*kf::readFile(zip), "previous");
  }
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folders.root())) {
    names.push_back(item.path().filename().string());
  }
  // Directory iteration has no defined order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.kestrow", "out.zip", "support", "tmp", "vault"}));
  EXPECT_FALSE(ZipArchiveWriter::folderEntries(folders.root() / "a.kestrow").has_value());
}

}  // namespace
}  // namespace kestrow::snapshots
