/*
 * Checks the snapshot metadata format and how the snapshot service names, locates and lists what
 * is on disk. The metadata tests pin the exact JSON text and which keys decode() insists on. The
 * service tests build a scratch vault and snapshot folder through SnapshotFolders, plant archive
 * and metadata files by hand, then ask the service what it sees. A snapshot is a pair of files
 * sharing a base name, one .zip and one .json, and the listing depends on both. The last test
 * covers a service whose snapshot folder is absent or unset.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/snapshots/VaultSnapshotMetadata.h"
#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/Sha256.h"
#include "tests/app/snapshots/SnapshotTesting.h"

namespace kestrow::snapshots {
namespace {

using testing::march5;
using testing::SnapshotFolders;
using testing::utc;

TEST(VaultSnapshotMetadata, writesSortedPrettyJsonAndReadsItBack) {
  const VaultSnapshotMetadata metadata{.createdAt = utc(march5),
                                       .vaultPath = "/home/u/Vault",
                                       .manifestHash = "ab",
                                       .noteCount = 2,
                                       .sidecarCount = 1,
                                       .skippedDatalessPaths = {"a.kestrow"},
                                       .zipBytes = 512};
  // The text is compared byte for byte: keys in sorted order, slashes escaped, and "version"
  // written though it is not set above. The unset label leaves no key at all rather than a null.
  const std::string text = *metadata.encode();
  EXPECT_EQ(text,
            "{\n  \"createdAt\" : \"2024-03-05T14:07:09Z\",\n  \"manifestHash\" : \"ab\",\n"
            "  \"noteCount\" : 2,\n  \"sidecarCount\" : 1,\n"
            "  \"skippedDatalessPaths\" : [\n    \"a.kestrow\"\n  ],\n"
            "  \"vaultPath\" : \"\\/home\\/u\\/Vault\",\n  \"version\" : 1,\n"
            "  \"zipBytes\" : 512\n}");
  EXPECT_EQ(*VaultSnapshotMetadata::decode(text), metadata);
}

TEST(VaultSnapshotMetadata, requiresEveryKeyButThePathAndLabel) {
  // Has neither braces nor zipBytes, so each case can close the object with its own ending.
  const std::string complete =
      R"("createdAt":"2024-03-05T14:07:09Z","manifestHash":"ab","noteCount":1,)"
      R"("sidecarCount":0,"skippedDatalessPaths":[],"version":1)";
  struct Case {
    std::string json;
    bool decodes;
  } cases[] = {
      {"{" + complete + R"(,"zipBytes":3})", true},
      {"{" + complete + R"(,"zipBytes":3,"label":"before-restore","extra":true})", true},
      {"{" + complete + "}", false},                            // no zipBytes
      {"{" + complete + R"(,"zipBytes":"3"})", false},          // wrong type
      {"{" + complete + R"(,"zipBytes":3,"label":7})", false},  // label not text
      {R"({"createdAt":"yesterday","manifestHash":"ab","noteCount":1,"sidecarCount":0,)"
       R"("skippedDatalessPaths":[],"version":1,"zipBytes":3})",
       false},
      {R"({"phase":"applying"})", false},  // a restore marker
      {"[]", false},
  };
  for (const Case& c : cases) {
    // Shows the JSON of the failing row, since the rows share one expectation.
    SCOPED_TRACE(c.json);
    EXPECT_EQ(VaultSnapshotMetadata::decode(c.json).has_value(), c.decodes);
  }
}

TEST(VaultSnapshotService, namesBySecondWithCollisionNumbers) {
  SnapshotFolders folders;
  const auto folder = folders.root() / "names";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(VaultSnapshotService::uniqueBaseName(folder, utc(march5)), "20240305-140709");
  SnapshotFolders::writeAt(folder / "20240305-140709.zip", "");
  SnapshotFolders::writeAt(folder / "20240305-140709-2.json", "");  // only archives count
  EXPECT_EQ(VaultSnapshotService::uniqueBaseName(folder, utc(march5)), "20240305-140709-2");
  SnapshotFolders::writeAt(folder / "20240305-140709-2.zip", "");
  EXPECT_EQ(VaultSnapshotService::uniqueBaseName(folder, utc(march5)), "20240305-140709-3");
  // The search starts again from the plain name each time, so a freed name is reused even while
  // "-2" still exists.
  std::filesystem::remove(folder / "20240305-140709.zip");
  EXPECT_EQ(VaultSnapshotService::uniqueBaseName(folder, utc(march5)), "20240305-140709");
}

TEST(VaultSnapshotService, keepsOneFolderPerResolvedVaultPath) {
  SnapshotFolders folders;
  std::filesystem::create_symlink(folders.vault(), folders.root() / "link");
  const VaultSnapshotService direct(folders.vault());
  // The link and its trailing slash must both resolve away; otherwise one vault would get two
  // snapshot folders.
  const VaultSnapshotService linked(folders.root() / "link/");
  EXPECT_EQ(linked.vaultURL(), direct.vaultURL());
  EXPECT_EQ(linked.snapshotsDirectoryURL(), direct.snapshotsDirectoryURL());
  const std::string path = std::filesystem::canonical(folders.vault()).string();
  // The folder name is the first 16 hex digits of the SHA-256 of the canonical path, so a change
  // in how the path is resolved or hashed would lose sight of existing snapshots.
  EXPECT_EQ(*direct.snapshotsDirectoryURL(),
            kf::applicationSupportFolder() / "vault-snapshots" / kf::sha256Hex(path).substr(0, 16));
  EXPECT_NE(VaultSnapshotService(folders.root() / "other").snapshotsDirectoryURL(),
            direct.snapshotsDirectoryURL());
}

TEST(VaultSnapshotService, listsNewestFirstWithHigherCollisionNumbersFirst) {
  SnapshotFolders folders;
  // Three snapshots share one creation time, so the collision number decides between them. It has
  // to be compared as a number: as text "-10" sorts before "-2", and newest first would then put 2
  // ahead of 10.
  folders.addSnapshot("20250101-120000", utc(1735732800));
  folders.addSnapshot("20250101-120000-2", utc(1735732800));
  folders.addSnapshot("20250101-120000-10", utc(1735732800));
  folders.addSnapshot("20240305-140709", utc(march5));
  folders.addSnapshot("20250301-120000", utc(1740830400));
  std::vector<std::string> names;
  for (const auto& info : folders.service().listSnapshots()) {
    names.push_back(info.zipURL.filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"20250301-120000.zip", "20250101-120000-10.zip",
                                             "20250101-120000-2.zip", "20250101-120000.zip",
                                             "20240305-140709.zip"}));
}

TEST(VaultSnapshotService, listsOnlyReadablePairsOfThisVersion) {
  SnapshotFolders folders;
  folders.addSnapshot("20250101-120000", utc(1735732800));
  // A complete pair whose sole difference is its version, so that alone must keep it out of the
  // list.
  folders.addSnapshot("20250102-120000", utc(1735819200), 100, /*version=*/2);
  folders.addSnapshot("20250103-120000", utc(1735905600));
  std::filesystem::remove(folders.snapshots() / "20250103-120000.zip");       // metadata alone
  SnapshotFolders::writeAt(folders.snapshots() / "20250104-120000.zip", "");  // archive alone
  // Both halves exist here, but the metadata is cut off after its first brace and cannot be
  // decoded.
  SnapshotFolders::writeAt(folders.snapshots() / "20250105-120000.json", "{");
  SnapshotFolders::writeAt(folders.snapshots() / "20250105-120000.zip", "");
  SnapshotFolders::writeAt(folders.snapshots() / "restore-in-progress.json", "{}");
  const auto listed = folders.service().listSnapshots();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].zipURL, folders.snapshots() / "20250101-120000.zip");
  EXPECT_EQ(listed[0].metadata.createdAt, utc(1735732800));
}

TEST(VaultSnapshotService, withoutAFolderListsNothingAndWritesNothing) {
  SnapshotFolders folders;
  folders.write("Plan.kestrow", "# Plan\n");
  auto service = folders.service();
  EXPECT_TRUE(service.listSnapshots().empty());  // the folder does not exist yet
  service.setSnapshotsDirectoryURL(std::nullopt);
  EXPECT_TRUE(service.listSnapshots().empty());
  // The vault holds a note and the interval is 0, so neither an empty vault nor a recent snapshot
  // can explain the skip.
  const auto outcome = service.writeSnapshot(utc(march5), false, std::nullopt, 0);
  EXPECT_EQ(*outcome,
            VaultSnapshotService::SnapshotOutcome(VaultSnapshotService::SnapshotSkip::disabled));
  // Without a folder, pruning returns a default result instead of an error.
  EXPECT_EQ(service.prune(utc(march5), 3, 7, 8, 524288000), (VaultSnapshotService::PruneResult{}));
}

}  // namespace
}  // namespace kestrow::snapshots
