/*
 * Launches vaults through VaultManager and checks what the registry deletes when the application
 * quits. The launch helper passes a callback that registers each ephemeral folder, and terminate
 * posts the quit notice on the fixture's own notification centre, which makes the registry remove
 * the folders and their marker files. Folder overrides keep the temporary and cache locations
 * inside one scratch directory, so tests can compare exact paths and look for leftovers.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "app/shell/EphemeralVaultRegistry.h"
#include "app/vault/VaultManager.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

namespace kestrow::shell {
namespace {

namespace fs = std::filesystem;
using vault::VaultLaunchRequest;
using vault::VaultManager;

// Reads the whole file as bytes, with no newline translation. A file that cannot be opened yields
// an empty string, so comparing with the expected text also catches a missing file.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Temporary and cache folders of their own, and a registry observing a centre of its own.
class EphemeralVaultTest : public ::testing::Test {
 protected:
  // Member order matters here: base_ must exist before the two overrides build paths from it, and
  // center_ is declared before registry_ so that it outlives the registry's own reference to it.
  EphemeralVaultTest()
      : base_(makeBase()),
        temporary_(kf::Folder::temporary, base_ / "tmp"),
        cache_(kf::Folder::cache, base_ / "cache"),
        registry_(std::make_shared<EphemeralVaultRegistry>(&center_)) {}
  // Owner permissions are restored first so that a test which locked the base folder can still be
  // cleaned up. The error_code overloads keep a failed removal from throwing out of a destructor.
  ~EphemeralVaultTest() override {
    std::error_code ignored;
    fs::permissions(base_, fs::perms::owner_all, ignored);
    fs::remove_all(base_, ignored);
  }

  // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
  // The returned pointer refers to that same buffer and is converted to a path before the buffer
  // goes away.
  static fs::path makeBase() {
    std::string pattern = (fs::temp_directory_path() / "kestrow-ephemeral-test-XXXXXX").string();
    return ::mkdtemp(pattern.data());
  }

  // The callback is the only link between the launch and the registry here; a launch that never
  // calls it leaves the registry empty, which several tests check.
  kf::Expected<std::unique_ptr<VaultManager>, kf::FsError> launch(VaultLaunchRequest request) {
    return VaultManager::makeForLaunch(
        request, [this](const fs::path& url, const std::optional<std::string>& id) {
          registry_->registerVault(url, id);
        });
  }

  void terminate() { center_.post(std::string(EphemeralVaultRegistry::willTerminateNotification)); }

  fs::path markerFolder() const { return base_ / "cache" / "kestrow-ephemeral"; }

  fs::path base_;
  kf::ScopedFolderOverride temporary_;
  kf::ScopedFolderOverride cache_;
  kf::NotificationCenter center_;
  std::shared_ptr<EphemeralVaultRegistry> registry_;
};

TEST_F(EphemeralVaultTest, aRunWithAnIdGetsAPrivateFolderAndAMarkerUntilItQuits) {
  // The folder name holds whole seconds, so the clock is floored on both sides of the launch. If
  // it runs from 100.9 to 101.2, either 100 or 101 is accepted.
  const auto before = static_cast<int64_t>(std::floor(kf::Date::now().unixTime()));
  auto manager = launch({.vaultEphemeral = true, .instanceID = "t1"});
  const auto after = static_cast<int64_t>(std::floor(kf::Date::now().unixTime()));
  ASSERT_TRUE(manager);
  const fs::path folder = (*manager)->vaultURL();

  EXPECT_EQ(folder.parent_path(), base_ / "tmp");
  // "kestrow-dev-t1-<seconds>-" and mkdtemp's six characters.
  const std::string name = folder.filename().string();
  const std::string prefix = "kestrow-dev-t1-";
  ASSERT_TRUE(name.starts_with(prefix)) << name;
  const size_t dash = name.find('-', prefix.size());
  // The seven trailing characters are one hyphen and the six random ones. With a ten-digit time
  // the name has 15 + 10 + 7 = 32 characters, and the hyphen must be at index 25.
  ASSERT_EQ(dash, name.size() - 7) << name;
  const std::string seconds = name.substr(prefix.size(), dash - prefix.size());
  ASSERT_EQ(seconds.find_first_not_of("0123456789"), std::string::npos) << name;
  EXPECT_GE(std::stoll(seconds), before);
  EXPECT_LE(std::stoll(seconds), after);
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  // The mask drops the file type bits and leaves the permissions, which must give access to the
  // owner alone.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_directory(folder / ".kestrow" / "themes"));
  EXPECT_TRUE(fs::is_directory(folder / "kestrow-media"));

  const fs::path marker = markerFolder() / "t1.path";
  EXPECT_EQ(contents(marker), folder.string());
  EXPECT_EQ(
      registry_->registered(),
      (std::vector<EphemeralVaultRegistry::Entry>{{.vaultURL = folder, .markerURL = marker}}));

  terminate();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(marker));
  // Quitting removes the marker file but keeps the folder that holds it.
  EXPECT_TRUE(fs::is_directory(markerFolder()));
  EXPECT_TRUE(registry_->registered().empty());
}

TEST_F(EphemeralVaultTest, anAbsentOrUnsafeIdNamesTheFolderAnonAndLeavesNoMarker) {
  struct Case {
    std::optional<std::string> id;
    bool logged;
  };
  const std::vector<Case> cases = {
      {.id = std::nullopt, .logged = false},
      {.id = "../../etc/x", .logged = true},
      {.id = "..", .logged = true},
      {.id = "a b", .logged = true},
      {.id = "", .logged = true},
  };
  // An absent id is accepted silently, while a refused one logs exactly one entry. The capture is
  // created anew for each case, so earlier messages do not count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.value_or("<none>"));
    kf::LogCapture log;
    auto manager = launch({.vaultEphemeral = true, .instanceID = c.id});
    ASSERT_TRUE(manager);
    const fs::path folder = (*manager)->vaultURL();
    EXPECT_EQ(folder.parent_path(), base_ / "tmp");
    EXPECT_TRUE(folder.filename().string().starts_with("kestrow-dev-anon-"));
    // Registrations pile up across the loop, so the newest entry is the one that belongs to this
    // case. The single terminate after the loop then has to delete every folder made by it.
    EXPECT_EQ(registry_->registered().back().markerURL, std::nullopt);
    EXPECT_FALSE(fs::exists(markerFolder()));
    EXPECT_EQ(log.entries().size(), c.logged ? 1u : 0u);
  }
  terminate();
  EXPECT_TRUE(fs::is_empty(base_ / "tmp"));
}

TEST_F(EphemeralVaultTest, safeIdsAreLettersDigitsDotsUnderscoresAndHyphens) {
  for (const char* id : {"t1", "A-b_c.9", ".x", "..."}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(vault::isFileNameSafeInstanceID(id));
  }
  // The names . and .. are refused as a whole although dots are allowed: .x and ... pass above.
  // Separators are refused because the id becomes part of a folder name and a marker file name.
  for (const char* id : {"", ".", "..", "a/b", "a\\b", "é", "a\nb", "a:b"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(vault::isFileNameSafeInstanceID(id));
  }
}

TEST_F(EphemeralVaultTest, twoRegistrationsShareOneObserverAndBothGoAtQuit) {
  auto first = launch({.vaultEphemeral = true, .instanceID = "a"});
  auto second = launch({.vaultEphemeral = true, .instanceID = "b"});
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(registry_->observerInstalled());
  EXPECT_EQ(registry_->registered().size(), 2u);

  terminate();
  terminate();  // a second notice finds nothing left to do
  EXPECT_FALSE(fs::exists((*first)->vaultURL()));
  EXPECT_FALSE(fs::exists((*second)->vaultURL()));
  EXPECT_TRUE(fs::is_empty(markerFolder()));
}

TEST_F(EphemeralVaultTest, aFolderDeletedMeanwhileIsLoggedAndItsMarkerStillGoes) {
  auto manager = launch({.vaultEphemeral = true, .instanceID = "t1"});
  ASSERT_TRUE(manager);
  const fs::path folder = (*manager)->vaultURL();
  // Deleting the folder first makes the registry's own removal fail. That failure must be logged
  // with the path and must not stop the marker from being deleted.
  fs::remove_all(folder);

  kf::LogCapture log;
  registry_->cleanUp();
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"Failed to clean up ephemeral vault " + folder.string() +
                                     ": No such file or directory"});
  EXPECT_FALSE(fs::exists(markerFolder() / "t1.path"));
}

TEST_F(EphemeralVaultTest, deletionRemovesLinksWithoutFollowingThem) {
  const fs::path outside = base_ / "outside";
  fs::create_directories(outside / "inner");
  std::ofstream(outside / "inner" / "keep.txt") << "keep";
  auto manager = launch({.vaultEphemeral = true});
  ASSERT_TRUE(manager);
  const fs::path folder = (*manager)->vaultURL();
  // One link sits at the top of the vault and the other in a subfolder, so both levels of the
  // recursive deletion meet a link. Following either one would destroy keep.txt, which lies
  // outside the vault.
  fs::create_directory_symlink(outside, folder / "linked-folder");
  fs::create_symlink(outside / "inner" / "keep.txt", folder / ".kestrow" / "linked-file");
  std::ofstream(folder / "Note.kestrow") << "text";

  registry_->cleanUp();
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_EQ(contents(outside / "inner" / "keep.txt"), "keep");
}

// An explicit path takes precedence over the ephemeral flag. Since nothing is registered, cleanup
// has no entry that could delete a folder the user chose.
TEST_F(EphemeralVaultTest, aGivenPathWinsAndIsNeverRegistered) {
  const fs::path path = base_ / "given" / "deep";
  auto manager = launch({.vaultPath = path, .vaultEphemeral = true, .instanceID = "t1"});
  ASSERT_TRUE(manager);
  EXPECT_EQ((*manager)->vaultURL(), path);
  EXPECT_TRUE(fs::is_directory(path / ".kestrow" / "themes"));
  EXPECT_TRUE(registry_->registered().empty());
  EXPECT_FALSE(registry_->observerInstalled());
}

TEST_F(EphemeralVaultTest, aFailureBeforeRegistrationIsReturnedAndRegistersNothing) {
  std::ofstream(base_ / "blocker") << "a file where a folder should be";
  // The blocker is a regular file, so no folder can be created beneath it. This override replaces
  // the fixture's temporary folder until the test ends; the second launch fails the same way
  // through an explicit path.
  kf::ScopedFolderOverride blocked(kf::Folder::temporary, base_ / "blocker" / "tmp");
  EXPECT_FALSE(launch({.vaultEphemeral = true, .instanceID = "t1"}));
  EXPECT_FALSE(launch({.vaultPath = base_ / "blocker" / "vault"}));
  EXPECT_TRUE(registry_->registered().empty());
  EXPECT_FALSE(fs::exists(markerFolder()));
}

}  // namespace
}  // namespace kestrow::shell
