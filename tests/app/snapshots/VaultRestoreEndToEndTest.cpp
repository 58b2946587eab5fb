/*
 * Runs a whole-vault restore from the lifecycle coordinator down to real files in a test folder,
 * then checks the notes on disk, what was trashed, the counts, the safety archive and the store's
 * note list. The service writes the snapshot directly; the notes are changed next, and the
 * manager, environment, scheduler and coordinator are built over the changed vault. The
 * coordinator receives the scheduler through its options, and the scheduler receives a fake clock
 * and a Trash function. Because the restore is a coroutine, the test turns the main loop until a
 * result arrives.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/AppEnvironment.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/snapshots/VaultSnapshotScheduler.h"
#include "app/snapshots/VaultSnapshotService.h"
#include "app/snapshots/ZipArchiveReader.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/Fs.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "tests/app/snapshots/SnapshotTesting.h"

namespace kestrow::snapshots {
namespace {

using testing::march5;
using testing::SnapshotFolders;
using testing::utc;

// The window's vault binding restores through the program's snapshot service: a snapshot is
// taken, two notes are edited and one added, and the restore puts the vault back.
TEST(VaultRestoreEndToEnd, theBoundVaultGoesBackToItsSnapshot) {
  SnapshotFolders folders;
  // Points configuration into the test's own folder before the shell objects are built. It is
  // declared after `folders` and before them, so the override ends after they are gone and before
  // the folder is.
  const kf::ScopedFolderOverride config(kf::Folder::config, folders.root() / "config");
  kf::Defaults::setStorageFolder(folders.root() / "config");
  folders.write("Plan.kestrow", "# Plan\n+ old plan\n");
  folders.write("Work/Ideas.kestrow", "# Ideas\n- old idea\n");
  folders.write("Keep.kestrow", "# Keep\n");
  const auto taken = folders.service().writeSnapshot(utc(march5), false, std::nullopt, 0);
  const auto zip = std::get<VaultSnapshotService::SnapshotWritten>(*taken).zipURL;

  folders.write("Plan.kestrow", "# Plan\n+ new plan\n");
  folders.write("Work/Ideas.kestrow", "# Ideas\n- new idea\n");
  folders.write("Added.kestrow", "# Added\n");
  auto manager = std::make_shared<vault::VaultManager>(folders.vault(),
                                                       std::make_shared<vault::WriteEchoTracker>());
  ASSERT_TRUE(manager->ensureFolders().has_value());
  auto environment =
      shell::AppEnvironment::create(manager, markup::PrefixMapping::defaultMapping());
  // Four are Plan, Work/Ideas, Keep and Added. This shows that the store had loaded the edited
  // vault, so the three titles at the end come from the restore.
  ASSERT_EQ(environment->vaultStore().notes().get().size(), 4u);

  std::vector<std::string> trashed;
  // One hour later gives the safety snapshot a time of its own, so its name differs from that of
  // the snapshot being restored.
  const kf::FakeClock clock(utc(march5 + 3600));
  auto scheduler = std::make_shared<VaultSnapshotScheduler>(VaultSnapshotScheduler::Options{
      .clock = &clock,
      .trash = [&](const std::filesystem::path& url) -> kf::Expected<void, kf::FsError> {
        // The Trash function works on `trashed` and `folders` by reference; the test reads the
        // list again once the result is set.
        trashed.push_back(url.filename().string());
        std::filesystem::rename(url, folders.root() / url.filename());
        return {};
      }});
  auto coordinator =
      shell::VaultLifecycleCoordinator::create(environment, manager, {.snapshots = scheduler});
  std::optional<kf::Expected<shell::InPlaceRestoreResult, shell::RestoreFailure>> result;
  kf::spawnMain([&]() -> kf::Task<> { result = co_await coordinator->restoreVaultInPlace(zip); });
  // The limit turns a restore that does not finish into a failure instead of a hang.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 30));
  ASSERT_TRUE(result->has_value()) << result->error().message;

  EXPECT_EQ(*kf::readFile(folders.vault() / "Plan.kestrow"), "# Plan\n+ old plan\n");
  EXPECT_EQ(*kf::readFile(folders.vault() / "Work/Ideas.kestrow"), "# Ideas\n- old idea\n");
  EXPECT_EQ(trashed, std::vector<std::string>{"Added.kestrow"});
  // Plan and Work/Ideas differed and were written, while Keep matched its snapshot and counts as
  // identical. Added was trashed and appears in neither count.
  EXPECT_EQ((*result)->notesRestored, 2);
  EXPECT_EQ((*result)->notesSkippedIdentical, 1);
  // The safety snapshot holds the edited versions.
  const auto safety = ZipArchiveReader::make(*kf::readFile(*(*result)->safetySnapshotZipURL));
  ASSERT_TRUE(safety.has_value());
  // Entries lie under a top folder named after the archive, so a file S.zip holds the note as
  // S/Plan.kestrow.
  const std::string stem = (*result)->safetySnapshotZipURL->stem().string();
  const auto entry = std::find_if(safety->entries().begin(), safety->entries().end(),
                                  [&](const auto& e) { return e.path == stem + "/Plan.kestrow"; });
  ASSERT_NE(entry, safety->entries().end());
  EXPECT_EQ(*safety->extract(*entry), "# Plan\n+ new plan\n");
  // The note list shows the snapshot's notes.
  std::vector<std::string> titles;
  for (const auto& note : environment->vaultStore().notes().get())
    titles.push_back(kf::toUtf8(note.vaultPath));
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Keep", "Plan", "Work/Ideas"}));
}

}  // namespace
}  // namespace kestrow::snapshots
