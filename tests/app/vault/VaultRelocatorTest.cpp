/*
 * Runs VaultRelocator::relocate on real temporary folders and checks both the files it leaves
 * behind and the counts it returns. Each test starts from the same source vault and differs in
 * what the destination already holds or in what fails. Together they fix the merge rules: equal
 * notes are skipped, differing notes are written under a free name, and settings and media already
 * there stay as they are. A note that cannot be written is reported in the result, while a
 * destination that cannot be made fails the whole call.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "app/vault/VaultManager.h"
#include "app/vault/VaultRelocator.h"
#include "app/vault/WriteEchoTracker.h"
#include "tests/app/vault/FileFaults.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::vault {
namespace {

namespace fs = std::filesystem;
using testing::contents;
using testing::names;
using testing::put;
using testing::TempFolder;

// The source mixes files to copy with files to leave out, and the expected counts follow from it:
// three notes, two media files and one theme. The file under .staging, X.JSON with its upper-case
// extension and notes.txt must not arrive, so adding a file here changes the numbers in the tests
// below.
class VaultRelocatorTest : public ::testing::Test {
 protected:
  VaultRelocatorTest()
      : source(from.path(), std::make_shared<WriteEchoTracker>()),
        destination(to.path() / "vault", std::make_shared<WriteEchoTracker>()) {
    const fs::path s = from.path();
    put(s / "Ideas.kestrow", "ideas");
    put(s / "Work" / "Plan.kestrow", "plan");
    put(s / "Tag#1.kestrow", "hash");
    put(s / "kestrow-media" / "a.jpg", "jpg");
    put(s / "kestrow-media" / "album" / "b.png", "png");
    put(s / "kestrow-media" / ".staging" / "c.tmp", "staged");
    put(s / ".kestrow" / "settings.json", "{\"source\":1}");
    put(s / ".kestrow" / "pins.json", "{}");
    put(s / ".kestrow" / "themes" / "Dusk.json", "{}");
    put(s / ".kestrow" / "themes" / "X.JSON", "{}");
    put(s / ".kestrow" / "themes" / "notes.txt", "");
  }

  // The folders are declared before the managers because members are initialised in declaration
  // order and the managers are built from these paths.
  TempFolder from;
  TempFolder to;
  VaultManager source;
  VaultManager destination;
};

TEST_F(VaultRelocatorTest, copiesEverythingIntoAnEmptyVaultAndNothingTheSecondTime) {
  const auto first = VaultRelocator::relocate(source, destination);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (VaultRelocator::Result{.filesCopied = 3,
                                            .filesSkipped = 0,
                                            .mediaCopied = 2,
                                            .settingsCopied = true,
                                            .smartFoldersCopied = false,
                                            .themesCopied = 1}));
  const fs::path d = destination.vaultURL();
  EXPECT_EQ(contents(d / "Work" / "Plan.kestrow"), "plan");
  EXPECT_EQ(contents(d / "Tag1.kestrow"), "hash");  // the naming rule drops "#"
  EXPECT_EQ(contents(d / "kestrow-media" / "album" / "b.png"), "png");
  EXPECT_EQ(names(d / "kestrow-media"), (std::vector<std::string>{"a.jpg", "album"}));
  EXPECT_EQ(names(d / ".kestrow" / "themes"), std::vector<std::string>{"Dusk.json"});
  EXPECT_TRUE(fs::exists(d / ".kestrow" / "pins.json"));

  // All three notes are skipped only if Tag#1 is compared with the Tag1 it became; looking for the
  // source name would copy it again.
  const auto second = VaultRelocator::relocate(source, destination);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (VaultRelocator::Result{.filesCopied = 0, .filesSkipped = 3}));
}

TEST_F(VaultRelocatorTest, keepsDifferingNotesAndWritesOursBesideThem) {
  const fs::path d = destination.vaultURL();
  put(d / "Ideas.kestrow", "ideas");
  put(d / "Work" / "Plan.kestrow", "older plan");
  // With "Plan 2" taken too, the free number is 3. The two copies counted below are "Plan 3" and
  // Tag1.
  put(d / "Work" / "Plan 2.kestrow", "taken");
  put(d / ".kestrow" / "settings.json", "{\"destination\":1}");
  put(d / "kestrow-media" / "a.jpg", "other jpg");
  // An unchanged time shows that the equal note was not rewritten, which its contents alone could
  // not tell.
  const auto equalBefore = fs::last_write_time(d / "Ideas.kestrow");

  const auto result = VaultRelocator::relocate(source, destination);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->filesCopied, 2);
  EXPECT_EQ(result->filesSkipped, 1);
  EXPECT_EQ(result->mediaCopied, 1);
  EXPECT_FALSE(result->settingsCopied);
  EXPECT_EQ(fs::last_write_time(d / "Ideas.kestrow"), equalBefore);
  EXPECT_EQ(contents(d / "Work" / "Plan.kestrow"), "older plan");
  EXPECT_EQ(contents(d / "Work" / "Plan 2.kestrow"), "taken");
  EXPECT_EQ(contents(d / "Work" / "Plan 3.kestrow"), "plan");
  EXPECT_EQ(contents(d / ".kestrow" / "settings.json"), "{\"destination\":1}");
  EXPECT_EQ(contents(d / "kestrow-media" / "a.jpg"), "other jpg");
  // No temporary left.
  EXPECT_EQ(names(d / "Work"),
            (std::vector<std::string>{"Plan 2.kestrow", "Plan 3.kestrow", "Plan.kestrow"}));
}

TEST_F(VaultRelocatorTest, aFailedNoteCopyKeepsTheEarlierFileAndIsReported) {
  const fs::path d = destination.vaultURL();
  put(d / "Work" / "Plan.kestrow", "older plan");
  // Wrapped in an optional so that the result can be assigned while the fault is active and
  // checked after it has ended.
  std::optional<kf::Expected<VaultRelocator::Result, kf::FsError>> result;
  {
    testing::ScopedFileFault fault(testing::FileStep::write);
    result = VaultRelocator::relocate(source, destination);
  }
  ASSERT_TRUE(*result);
  const auto& errors = (*result)->errors;
  ASSERT_EQ(errors.size(), 3u);  // every note write fails
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
    return e.rfind("Failed to copy 'Plan': ", 0) == 0;
  }));
  EXPECT_EQ(contents(d / "Work" / "Plan.kestrow"), "older plan");
  EXPECT_EQ(names(d / "Work"), std::vector<std::string>{"Plan.kestrow"});
  EXPECT_EQ((*result)->mediaCopied, 2);  // the run goes on
}

TEST_F(VaultRelocatorTest, failsWhenTheDestinationCannotBeMade) {
  put(to.path() / "file", "x");
  // The parent of this vault is a regular file, so no folder can be created below it.
  VaultManager blocked(to.path() / "file" / "vault", std::make_shared<WriteEchoTracker>());
  EXPECT_FALSE(VaultRelocator::relocate(source, blocked));
}

}  // namespace
}  // namespace kestrow::vault
