/*
 * Follows a snapshot from the search for files in the vault to the finished archive and its
 * metadata. The tests run writeSnapshot() on scratch vaults and check its outcome, which is a
 * written archive, a named skip reason or a file system error. Several of them also look at the
 * temporary folder, which has to be empty again whichever way the write ended. Times are passed in
 * rather than read from the clock, so archive names and snapshot ages are exact. The manifest hash
 * ties the tests together: it decides whether a vault counts as unchanged.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/snapshots/VaultSnapshotMetadata.h"
#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Sha256.h"
#include "tests/app/snapshots/SnapshotTesting.h"

namespace kestrow::snapshots {
namespace {

using testing::commandOutput;
using testing::march5;
using testing::SnapshotFolders;
using testing::utc;
using Outcome = VaultSnapshotService::SnapshotOutcome;
using Skip = VaultSnapshotService::SnapshotSkip;

// Keeps the order it is given, so comparing the result also checks the sorting.
std::vector<std::string> relativePaths(
    const std::vector<VaultSnapshotService::CandidateFile>& files) {
  std::vector<std::string> paths;
  for (const auto& file : files) paths.push_back(file.relativePath);
  return paths;
}

// Gives the archive path of a successful write. On an error or a skip it records a failure and
// returns an empty path, so the caller's own comparison fails too instead of reading a missing
// value. It uses EXPECT because the ASSERT macros cannot be used in a function that returns a
// value.
std::filesystem::path writtenArchive(const kf::Expected<Outcome, kf::FsError>& outcome) {
  EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error().message);
  if (!outcome) return {};
  const auto* written = std::get_if<VaultSnapshotService::SnapshotWritten>(&*outcome);
  EXPECT_NE(written, nullptr);
  return written ? written->zipURL : std::filesystem::path();
}

TEST(VaultSnapshotWriting, findsNotesAndStateFilesInPathOrder) {
  SnapshotFolders folders;
  for (const char* path :
       {"Zebra.kestrow", "apple.kestrow", "f.kestrow", "e\xcc\x81t\xc3\xa9.kestrow",
        ".later.kestrow", "Projects/Deep/Plan.kestrow", "Projects/.Idea.kestrow.icloud",
        "Projects/.photo.png.icloud", "picture.png", "notes.md", ".git/x.kestrow",
        "kestrow-media/y.kestrow", ".kestrow/settings.json", ".kestrow/themes/x.json",
        ".kestrow/.cache.json", ".kestrow/.DS_Store", ".kestrow/sub/.hidden/y.json",
        ".kestrow/.themes.json.icloud"}) {
    folders.write(path, "text");
  }
  // A link to a note is not a candidate, so the same content is not taken twice.
  std::filesystem::create_symlink(folders.vault() / "apple.kestrow",
                                  folders.vault() / "link.kestrow");
  const auto candidates = folders.service().candidateFiles(folders.vault());
  // Placeholders appear under the name they stand for: ".Idea.kestrow.icloud" becomes
  // "Idea.kestrow". The order is case-sensitive, with "Zebra" before "apple", and "themes.json"
  // precedes "themes/x.json" because '.' is below '/'. The accented name starts with a plain 'e'
  // plus a combining mark, so raw bytes would put it before "f"; its place after "f" fits a
  // comparison of composed characters, while the returned path keeps its original bytes.
  EXPECT_EQ(relativePaths(candidates),
            (std::vector<std::string>{".kestrow/settings.json", ".kestrow/sub/.hidden/y.json",
                                      ".kestrow/themes.json", ".kestrow/themes/x.json",
                                      ".later.kestrow", "Projects/Deep/Plan.kestrow",
                                      "Projects/Idea.kestrow", "Zebra.kestrow", "apple.kestrow",
                                      "f.kestrow", "e\xcc\x81t\xc3\xa9.kestrow"}));
  for (const auto& candidate : candidates) {
    SCOPED_TRACE(candidate.relativePath);
    // Whatever lies under .kestrow/ is a state file; the other candidates are notes, including the
    // hidden ".later.kestrow".
    EXPECT_EQ(candidate.isNote, !candidate.relativePath.starts_with(".kestrow/"));
    EXPECT_EQ(candidate.isDataless, candidate.relativePath == "Projects/Idea.kestrow" ||
                                        candidate.relativePath == ".kestrow/themes.json");
    // Each file was written with the four bytes "text", so a placeholder reports the size of the
    // placeholder itself.
    EXPECT_EQ(candidate.size, 4);
  }
}

TEST(VaultSnapshotWriting, anEmptyVaultIsNotSnapshotted) {
  // No files at all, files of other types, and notes lying in folders that the search passes over:
  // all three count as empty.
  const std::vector<std::vector<std::string>> vaults = {
      {},
      {"picture.png", "notes.md"},
      {".hidden/a.kestrow", "kestrow-media/b.kestrow", "kestrow-media/.staging/c.kestrow"},
  };
  for (const auto& files : vaults) {
    SnapshotFolders folders;
    for (const auto& file : files) folders.write(file, "x");
    SCOPED_TRACE(files.size());
    EXPECT_EQ(*folders.service().writeSnapshot(utc(march5), false, std::nullopt, 0),
              Outcome(Skip::skippedEmptyVault));
    // The skip has to come before the snapshot folder is created.
    EXPECT_FALSE(std::filesystem::exists(folders.snapshots()));
    EXPECT_TRUE(std::filesystem::is_empty(folders.temporary()));
  }
}

TEST(VaultSnapshotWriting, writesAnArchiveUnderOneTopFolderWithItsMetadata) {
  SnapshotFolders folders;
  folders.write("Plan.kestrow", "# Plan\n- [ ] ship\n");
  folders.write("Work/Ideas.kestrow", std::string(100000, 'i'));
  folders.write(".kestrow/settings.json", "{}");
  folders.write(".kestrow/themes/Dusk.json", "{\"name\":\"Dusk\"}");
  // Must exist before the write, or the message checked below would not be captured.
  kf::LogCapture logs;
  const auto zip =
      writtenArchive(folders.service().writeSnapshot(utc(march5), false, std::nullopt, 0));
  EXPECT_EQ(zip, folders.snapshots() / "20240305-140709.zip");

  // Single quotes keep the path as one shell argument even if it holds spaces.
  const std::string quoted = "'" + zip.string() + "'";
  EXPECT_NE(commandOutput("unzip -t " + quoted + " 2>&1").find("No errors detected"),
            std::string::npos);
  // Lists one entry name per line. Folders have entries of their own, ending in a slash and placed
  // before their contents.
  EXPECT_EQ(commandOutput("unzip -Z1 " + quoted),
            "20240305-140709/\n20240305-140709/.kestrow/\n"
            "20240305-140709/.kestrow/settings.json\n20240305-140709/.kestrow/themes/\n"
            "20240305-140709/.kestrow/themes/Dusk.json\n20240305-140709/Plan.kestrow\n"
            "20240305-140709/Work/\n20240305-140709/Work/Ideas.kestrow\n");
  EXPECT_EQ(commandOutput("unzip -p " + quoted + " 20240305-140709/Plan.kestrow"),
            "# Plan\n- [ ] ship\n");
  EXPECT_EQ(commandOutput("unzip -p " + quoted + " 20240305-140709/Work/Ideas.kestrow"),
            std::string(100000, 'i'));

  const auto metadata =
      VaultSnapshotMetadata::decode(*kf::readFile(folders.snapshots() / "20240305-140709.json"));
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->createdAt, utc(march5));
  EXPECT_EQ(metadata->vaultPath, std::filesystem::canonical(folders.vault()).string());
  // The two state files under .kestrow/ are counted as sidecars, apart from the notes.
  EXPECT_EQ(metadata->noteCount, 2);
  EXPECT_EQ(metadata->sidecarCount, 2);
  // The recorded size is that of the finished archive, so it cannot be known until the archive is
  // complete.
  EXPECT_EQ(metadata->zipBytes, static_cast<int64_t>(std::filesystem::file_size(zip)));
  // A SHA-256 digest written as hex has 64 digits.
  EXPECT_EQ(metadata->manifestHash.size(), 64u);
  EXPECT_EQ(metadata->label, std::nullopt);
  EXPECT_EQ(logs.messages().back(), "snapshot written: 2 notes, 2 sidecars, 0 dataless skipped, " +
                                        std::to_string(metadata->zipBytes) + " bytes");
  // Staging leaves nothing behind; the snapshot folder holds the pair alone.
  EXPECT_TRUE(std::filesystem::is_empty(folders.temporary()));
  EXPECT_EQ(folders.snapshotFiles(),
            (std::set<std::string>{"20240305-140709.json", "20240305-140709.zip"}));
}

TEST(VaultSnapshotWriting, skipsAnUnchangedVaultUntilAFileTimeChanges) {
  SnapshotFolders folders;
  // A fixed modification time, so that the later setTime call moves it by exactly one microsecond.
  folders.write("Plan.kestrow", "# Plan\n", 1700000000);
  const auto service = folders.service();
  (void)writtenArchive(service.writeSnapshot(utc(march5), false, std::nullopt, 0));
  kf::LogCapture logs;
  // With an interval of 0 the age check cannot hold the write back, so the skip comes from the
  // matching manifest.
  EXPECT_EQ(*service.writeSnapshot(utc(march5 + 60), false, std::nullopt, 0),
            Outcome(Skip::skippedUnchanged));
  EXPECT_EQ(logs.messages(),
            std::vector<std::string>{"snapshot skipped: vault unchanged (1 files)"});
  // Same name and size, another modification time (by one microsecond).
  SnapshotFolders::setTime(folders.vault() / "Plan.kestrow", 1700000000, 1000);
  // 120 seconds after 14:07:09 is 14:09:09, hence the name.
  EXPECT_EQ(writtenArchive(service.writeSnapshot(utc(march5 + 120), false, std::nullopt, 0)),
            folders.snapshots() / "20240305-140909.zip");
  // Forced (a restore's safety snapshot) even when nothing changed, in the same second too.
  EXPECT_EQ(writtenArchive(service.writeSnapshot(utc(march5 + 120), true, "before-restore", 0)),
            folders.snapshots() / "20240305-140909-2.zip");
  // Both snapshots of that second have the same creation time; the higher collision number puts
  // the forced one in front.
  EXPECT_EQ(service.listSnapshots().front().metadata.label, "before-restore");
}

TEST(VaultSnapshotWriting, holdsBackWhileTheNewestSnapshotIsRecent) {
  // The limit is exact: a snapshot 86399 s old holds the next one back, one of 86400 s does not. A
  // negative age means the newest snapshot is dated in the future, which counts as recent. With an
  // interval of 0 the write goes ahead even then, though -60 is less than 0, so a bare "age <
  // interval" test would not do.
  struct Case {
    int64_t newestAge;
    double interval;
    bool force;
    bool writes;
  } cases[] = {
      {86399, 86400, false, false}, {86400, 86400, false, true}, {-60, 86400, false, false},
      {-60, 0, false, true},        {10, 86400, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.newestAge << " s old, interval " << c.interval);
    SnapshotFolders folders;
    folders.write("Plan.kestrow", "# Plan\n");
    // The name holds no date, so the age has to come from the creation time in the metadata.
    folders.addSnapshot("newest", utc(march5 - c.newestAge));
    const auto outcome =
        folders.service().writeSnapshot(utc(march5), c.force, std::nullopt, c.interval);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(std::holds_alternative<VaultSnapshotService::SnapshotWritten>(*outcome), c.writes);
    if (!c.writes) {
      EXPECT_EQ(*outcome, Outcome(Skip::skippedRecent));
    }
  }
}

TEST(VaultSnapshotWriting, listsContentThatIsNotHereAndTakesItOnceItIs) {
  SnapshotFolders folders;
  folders.write("Evicted.kestrow", "far away");
  folders.write("Here.kestrow", "here");
  folders.write("Projects/.Idea.kestrow.icloud", "placeholder");
  auto service = folders.service();
  // Stands in for the system's answer about one file. Idea.kestrow needs no such answer, as its
  // placeholder name already marks it.
  service.setIsDataless(
      [](const std::filesystem::path& url) { return url.filename() == "Evicted.kestrow"; });
  const auto first = writtenArchive(service.writeSnapshot(utc(march5), false, std::nullopt, 0));
  const auto metadata = service.listSnapshots().front().metadata;
  EXPECT_EQ(metadata.skippedDatalessPaths,
            (std::vector<std::string>{"Evicted.kestrow", "Projects/Idea.kestrow"}));
  // Notes left out for lack of content are listed by path but not counted.
  EXPECT_EQ(metadata.noteCount, 1);
  EXPECT_EQ(commandOutput("unzip -Z1 '" + first.string() + "'"),
            "20240305-140709/\n20240305-140709/Here.kestrow\n");
  // Downloaded again: same name, size and date, so the same manifest, yet a file the last
  // snapshot had to leave out is here now.
  service.setIsDataless(nullptr);
  EXPECT_TRUE(std::holds_alternative<VaultSnapshotService::SnapshotWritten>(
      *service.writeSnapshot(utc(march5 + 1), false, std::nullopt, 0)));
  // The manifest covers files whose content was left out, so the hash alone could not have
  // triggered this second write.
  EXPECT_EQ(service.listSnapshots().front().metadata.manifestHash, metadata.manifestHash);
  // Idea.kestrow is still a placeholder, as it was last time. A file that remains unavailable must
  // not force a new snapshot on each run.
  EXPECT_EQ(*service.writeSnapshot(utc(march5 + 2), false, std::nullopt, 0),
            Outcome(Skip::skippedUnchanged));
}

TEST(VaultSnapshotWriting, hashesNamesSizesAndMicrosecondsSince2001) {
  const std::vector<VaultSnapshotService::CandidateFile> files = {
      {.relativePath = "a.kestrow", .size = 3, .modifiedMicroseconds = 1500000},
      {.relativePath = "b/c.kestrow", .size = 0, .modifiedMicroseconds = -2},
  };
  // Each file adds its path, size and time, with a NUL after the first two and a newline after the
  // third. The lengths 20 and 17 are passed because the text holds NULs, where a plain C string
  // would end. The literals are split after "\0" because a digit right behind it would be read as
  // part of the octal escape.
  EXPECT_EQ(VaultSnapshotService::manifestHash(files), kf::sha256Hex(std::string("a.kestrow\0"
                                                                                 "3\0"
                                                                                 "1500000\n",
                                                                                 20) +
                                                                     std::string("b/c.kestrow\0"
                                                                                 "0\0"
                                                                                 "-2\n",
                                                                                 17)));
  EXPECT_NE(VaultSnapshotService::manifestHash(files), VaultSnapshotService::manifestHash({}));

  SnapshotFolders folders;
  folders.write("n.kestrow", "x");
  // 2001-01-01T00:00:01.000001999Z and a second before the reference date, half gone.
  SnapshotFolders::setTime(folders.vault() / "n.kestrow", 978307201, 1999);
  // One second and 1999 ns after the reference date is 1000001.999 microseconds; the fraction is
  // dropped.
  EXPECT_EQ(folders.service().candidateFiles(folders.vault())[0].modifiedMicroseconds, 1000001);
  SnapshotFolders::setTime(folders.vault() / "n.kestrow", 978307199, 500000500);
  // This time is -1 s plus 500000.5 microseconds, or -499999.5. Truncation goes toward zero and
  // gives -499999, where rounding down would give -500000 and so another manifest hash.
  EXPECT_EQ(folders.service().candidateFiles(folders.vault())[0].modifiedMicroseconds, -499999);
}

TEST(VaultSnapshotWriting, needsHalfAGibibyteBeyondTheStagedBytes) {
  // Exactly the staged bytes plus the margin of 536870912 is enough; one byte less is not.
  EXPECT_TRUE(VaultSnapshotService::hasRoomFor(1000 + 536870912, 1000));
  EXPECT_FALSE(VaultSnapshotService::hasRoomFor(999 + 536870912, 1000));
  // An unknown capacity does not block a snapshot.
  EXPECT_TRUE(VaultSnapshotService::hasRoomFor(std::nullopt, 1000));
  // Adding the margin to INT64_MAX would overflow, so the check must reach its answer without that
  // sum.
  EXPECT_FALSE(VaultSnapshotService::hasRoomFor(INT64_MAX - 1, INT64_MAX));
  SnapshotFolders folders;
  EXPECT_GT(VaultSnapshotService::availableCapacity(folders.root()).value_or(0), 0);
  EXPECT_EQ(VaultSnapshotService::availableCapacity(folders.root() / "missing"), std::nullopt);

  // A write asks about the snapshot folder's volume and skips, leaving nothing, one byte short.
  const std::string note = "# Plan\n";
  folders.write("Plan.kestrow", note);
  // The short case comes first because it expects an empty snapshot folder, and the second case
  // leaves a snapshot there.
  for (const int64_t spare : {int64_t{-1}, int64_t{0}}) {
    SCOPED_TRACE(spare);
    auto service = folders.service();
    std::vector<std::filesystem::path> asked;
    service.setFreeSpaceProbe([&](const std::filesystem::path& url) -> std::optional<int64_t> {
      asked.push_back(url);
      // The staged bytes are the 7 bytes of the one note, so a spare of -1 misses the requirement
      // by a single byte.
      return static_cast<int64_t>(note.size()) + VaultSnapshotService::diskSpaceMargin + spare;
    });
    // Forced, to show that the room check applies even where the unchanged and recent checks are
    // passed over.
    const auto outcome = service.writeSnapshot(utc(march5), true, std::nullopt, 0);
    ASSERT_TRUE(outcome);
    // The probe is asked once, about the snapshot folder and not the staging folder, which may be
    // on another volume.
    EXPECT_EQ(asked, std::vector<std::filesystem::path>{folders.snapshots()});
    EXPECT_TRUE(std::filesystem::is_empty(folders.temporary()));
    if (spare < 0) {
      EXPECT_EQ(*outcome, VaultSnapshotService::SnapshotOutcome(
                              VaultSnapshotService::SnapshotSkip::skippedInsufficientDiskSpace));
      EXPECT_TRUE(folders.snapshotFiles().empty());
    } else {
      EXPECT_TRUE(std::holds_alternative<VaultSnapshotService::SnapshotWritten>(*outcome));
    }
  }
}

TEST(VaultSnapshotWriting, aFailedStepLeavesNoSnapshot) {
  SnapshotFolders folders;
  folders.write("Plan.kestrow", "# Plan\n");
  {
    // No temporary folder to stage in.
    const kf::ScopedFolderOverride missing(kf::Folder::temporary, folders.root() / "gone");
    const auto outcome = folders.service().writeSnapshot(utc(march5), false, std::nullopt, 0);
    ASSERT_FALSE(outcome.has_value());
    // The system's error code reaches the caller unchanged.
    EXPECT_EQ(outcome.error().code, ENOENT);
  }
  // The snapshot folder's place is taken by a file.
  SnapshotFolders::writeAt(folders.snapshots(), "not a folder");
  // The temporary folder is back here, since the override ended with its block, so staging can
  // work and the failure comes from the snapshot folder.
  EXPECT_FALSE(folders.service().writeSnapshot(utc(march5), false, std::nullopt, 0).has_value());
  EXPECT_TRUE(std::filesystem::is_empty(folders.temporary()));
}

}  // namespace
}  // namespace kestrow::snapshots
