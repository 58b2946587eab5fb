/*
 * Checks the decisions made at launch: when a background run is refused, which old database files
 * are deleted, and when the app's environment is built. Command lines go through the real parser,
 * and file work happens in folders supplied by a test helper. A refusal is an optional holding an
 * exit status and a message, so an empty result means that the launch may go on.
 */
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/LaunchConfig.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::shell {
namespace {

using testing::ShellFolders;

LaunchConfig configFor(std::vector<std::string> arguments) {
  // The parser gets a full argument list, with the program name in front. The vector was passed by
  // value, so the insert changes only this copy.
  arguments.insert(arguments.begin(), "kestrow");
  return LaunchConfig::parse({}, arguments);
}

TEST(AppDelegateLaunch, aBackgroundRunWithoutAVaultIsRefusedWithStatus78) {
  const auto refusal = backgroundLaunchRefusal(configFor({"--background"}));
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->exitStatus, 78);
  EXPECT_EQ(refusal->message,
            "kestrow: KESTROW_BACKGROUND=1 requires KESTROW_VAULT_PATH or "
            "KESTROW_VAULT_EPHEMERAL=1\n");
  // 86 characters and the newline, so a change in wording shows up here too.
  EXPECT_EQ(refusal->message.size(), 87U);

  // Either vault option lifts the refusal, and without the background flag no vault is demanded.
  EXPECT_FALSE(backgroundLaunchRefusal(configFor({"--background", "--vault-ephemeral"})));
  EXPECT_FALSE(backgroundLaunchRefusal(configFor({"--background", "--vault-path", "/x"})));
  EXPECT_FALSE(backgroundLaunchRefusal(configFor({})));
}

TEST(AppDelegateLaunch, removesOnlyTheOldDatabaseFiles) {
  ShellFolders folders;
  const auto support = folders.support();
  for (const char* name :
       {"db.sqlite", "db.sqlite-wal", "db.sqlite-shm", "db.sqlite-journal", "note-metadata.json"}) {
    std::ofstream(support / name) << "x";
  }
  removeLegacyDatabaseFiles(support);
  // The second call finds the files already gone and must do no harm, so the cleanup can run at
  // every launch.
  removeLegacyDatabaseFiles(support);
  EXPECT_FALSE(std::filesystem::exists(support / "db.sqlite"));
  EXPECT_FALSE(std::filesystem::exists(support / "db.sqlite-wal"));
  EXPECT_FALSE(std::filesystem::exists(support / "db.sqlite-shm"));
  // Only the database and its -wal and -shm companions go. A file that merely shares the db.sqlite
  // prefix stays.
  EXPECT_TRUE(std::filesystem::exists(support / "db.sqlite-journal"));
  EXPECT_TRUE(std::filesystem::exists(support / "note-metadata.json"));
  // A folder that does not exist must not raise an error: an exception here would fail the test.
  removeLegacyDatabaseFiles(folders.root() / "missing");
}

TEST(AppDelegateLaunch, buildsTheContainerOverTheLaunchVaultOnly) {
  // Declared first and so destroyed last, after the folders and the delegates.
  kf::FakeMainLoopClock loop;
  ShellFolders folders;
  const auto vaultPath = folders.root() / "Notes" / "Deep";

  auto delegate = std::make_shared<AppDelegate>(AppDelegate::RunKind{}, nullptr);
  EXPECT_EQ(delegate->applicationWillFinishLaunching(configFor({"--vault-path", vaultPath})),
            std::nullopt);
  EXPECT_EQ(AppDelegate::shared(), delegate);
  ASSERT_NE(delegate->environment(), nullptr);
  // canonical() throws when the path does not exist, so this also proves that the launch created
  // the folder. It resolves symbolic links too, so the manager has to hold the resolved path.
  EXPECT_EQ(delegate->environment()->vaultManager()->vaultURL(),
            std::filesystem::canonical(vaultPath));

  // A folder that cannot be made stops the launch; no container over another folder.
  const auto blocker = folders.root() / "file";
  // A regular file stands where the parent folder would have to be, so creating "vault" beneath it
  // must fail. The temporary stream closes at the end of the statement, with the file in place.
  std::ofstream(blocker) << "x";
  auto refused = std::make_shared<AppDelegate>(AppDelegate::RunKind{}, nullptr);
  const auto failure =
      refused->applicationWillFinishLaunching(configFor({"--vault-path", blocker / "vault"}));
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->exitStatus, 73);
  // The start and end of the message are fixed. The reason between them is left unchecked.
  EXPECT_TRUE(failure->message.starts_with("kestrow: cannot open the vault folder " +
                                           (blocker / "vault").string() + ": "))
      << failure->message;
  EXPECT_TRUE(failure->message.ends_with("\n"));
  EXPECT_EQ(refused->environment(), nullptr);

  auto harness =
      std::make_shared<AppDelegate>(AppDelegate::RunKind{.isTestHarness = true}, nullptr);
  // A test harness run launches without error even with no vault given, and builds no environment.
  EXPECT_EQ(harness->applicationWillFinishLaunching(configFor({})), std::nullopt);
  EXPECT_EQ(harness->environment(), nullptr);
}

}  // namespace
}  // namespace kestrow::shell
