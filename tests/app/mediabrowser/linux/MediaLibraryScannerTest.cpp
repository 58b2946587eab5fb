/*
 * Tests the scanner that ties a browser model to the vault of its window. A scan reads the vault
 * given to it and puts the result in the model, while the static openVaults asks the scanners
 * currently alive for their vaults, so that a deletion can take all of them into account. The two
 * environments stand for windows on different vaults.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/media/OrphanedMediaCleanup.h"
#include "app/mediabrowser/linux/MediaLibraryScanner.h"
#include "app/shell/AppEnvironment.h"
#include "app/vault/VaultStore.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::mediabrowser {
namespace {

namespace fs = std::filesystem;

class MediaLibraryScannerTest : public ::testing::Test {
 protected:
  // The store is passed as a raw pointer, so the environment must outlive whatever keeps the
  // result. The fixture holds both environments until the test is over.
  [[nodiscard]] shell::Dependencies depsOf(const std::shared_ptr<shell::AppEnvironment>& env) {
    return {.vaultManager = env->vaultManager(),
            .vaultStore = &env->vaultStore(),
            .parsedNoteCache = env->parsedNoteCache()};
  }

  kf::FakeMainLoopClock loop;
  shell::testing::ShellFolders folders;
  std::shared_ptr<shell::AppEnvironment> first = folders.environment("First");
  std::shared_ptr<shell::AppEnvironment> second = folders.environment("Second");
};

// The picture and the note are written before the store is loaded, because the scan takes its
// references from the loaded store. The content "png" is not a real image, and the file is still
// listed.
TEST_F(MediaLibraryScannerTest, scanFillsTheWindowsModelFromItsBoundVault) {
  const fs::path media = first->vaultManager()->vaultURL() / "kestrow-media";
  fs::create_directories(media);
  std::ofstream(media / "cat.png") << "png";
  std::ofstream(first->vaultManager()->vaultURL() / "Pets.kestrow") << "@ cat.png\n";
  ASSERT_TRUE(first->vaultStore().load(*first->vaultManager()));
  kf::FakeMainLoopClock::settle();
  auto model = std::make_shared<MediaBrowserViewModel>();
  // The callback tells openVaults which vault this scanner is bound to. The scan itself receives
  // its dependencies as an argument.
  MediaLibraryScanner scanner(model, [this] { return std::optional(depsOf(first)); });
  const kf::TaskHandle handle = kf::spawnMain(
      scanner.scan(depsOf(first), markup::PrefixMapping::defaultMapping()));
  while (!handle.isFinished()) g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(model->allItems().size(), 1U);
  EXPECT_EQ(model->allItems().front().id, "cat.png");
  ASSERT_EQ(model->allItems().front().referencingNotes.size(), 1U);
  EXPECT_EQ(model->allItems().front().referencingNotes.front().noteTitle, u"Pets");
  // Without a vault nothing is scanned and nothing changes.
  const kf::TaskHandle none = kf::spawnMain(scanner.scan({}, markup::PrefixMapping::defaultMapping()));
  while (!none.isFinished()) g_main_context_iteration(nullptr, TRUE);
  // The scan with empty dependencies still runs to its end, but leaves the earlier item in place
  // instead of clearing the list.
  EXPECT_EQ(model->allItems().size(), 1U);
}

// Four scanners are alive inside the inner block, but only two vaults are reported: two scanners
// share the first vault, which is listed once, and the unbound one adds nothing. The vaults come
// in the order in which their scanners were created.
TEST_F(MediaLibraryScannerTest, openVaultsListEveryLiveWindowsVaultOnce) {
  auto model = std::make_shared<MediaBrowserViewModel>();
  MediaLibraryScanner one(model, [this] { return std::optional(depsOf(first)); });
  MediaLibraryScanner sameVault(model, [this] { return std::optional(depsOf(first)); });
  MediaLibraryScanner unbound(model, [] { return std::optional<shell::Dependencies>(); });
  {
    MediaLibraryScanner other(model, [this] { return std::optional(depsOf(second)); });
    const auto vaults = MediaLibraryScanner::openVaults();
    ASSERT_EQ(vaults.size(), 2U);
    EXPECT_EQ(vaults[0].vaultStore, &first->vaultStore());
    EXPECT_EQ(vaults[1].vaultStore, &second->vaultStore());
  }
  // Leaving the block destroyed the scanner of the second vault, and with it that vault's entry.
  const auto vaults = MediaLibraryScanner::openVaults();
  ASSERT_EQ(vaults.size(), 1U);
  EXPECT_EQ(vaults[0].vaultManager, first->vaultManager().get());
}

}  // namespace
}  // namespace kestrow::mediabrowser
