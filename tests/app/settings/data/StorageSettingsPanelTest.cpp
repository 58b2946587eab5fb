/*
 * Drives the vault and backup operations of StorageSettingsPanel on real folders, with the
 * choosers, the vault services and the mass export answered by fixture fields. A test sets the
 * fields, makes a panel, runs one of its coroutines to the end on the main loop and then checks
 * the panel's state, the vault stored in defaults and the files. The counters tell whether the
 * window was rebound and whether unsaved text was flushed. Operations on a folder that already
 * holds notes take two steps: the first leaves a question in the state, and confirmPendingVault
 * carries it out.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/rendered/settings/CopyFormat.h"

#include "app/settings/data/StorageSettingsPanel.h"
#include "app/vault/VaultConfiguration.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Bookmark.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::settings::data {
namespace {

namespace fs = std::filesystem;
using vault::testing::contents;
using vault::testing::put;
using vault::testing::TempFolder;

// A panel over a current vault, a fake chooser and a stand-in for the internal default vault.
class StorageSettingsPanelTest : public ::testing::Test {
 protected:
  // The members are initialised in declaration order, and both defaults and current use the path
  // of a folder declared above them. The vault's folders are created at once because tests write
  // notes and themes straight into them.
  StorageSettingsPanelTest()
      : defaults("storage-test", settingsFolder.path()),
        current(std::make_shared<vault::VaultManager>(
            root.path() / "current", std::make_shared<vault::WriteEchoTracker>())) {
    (void)current->ensureFolders();
  }

  // The ports read the fixture's fields when they are called, so a test can change answer, current
  // or withServices between two operations of one panel. Without a window the vaultChanged port
  // stays empty, and the panel has to work without calling it.
  std::shared_ptr<StorageSettingsPanel> makePanel(bool withWindow = true) {
    StoragePorts ports{
        .defaults = &defaults,
        .chooseFolder = [this]() -> kf::Task<std::optional<exporting::ChosenFolder>> {
          ++choices;
          if (!answer) co_return std::nullopt;
          auto bookmark = kf::createBookmark(*answer);
          co_return exporting::ChosenFolder{.url = *answer,
                                            .bookmark = bookmark ? *bookmark : kf::Data{}};
        },
        .services = [this]() -> std::optional<StorageVaultServices> {
          // No services means that the panel gets no current vault from a window and has to find
          // one itself, from defaults or from makeDefault.
          if (!withServices) return std::nullopt;
          return StorageVaultServices{.vaultManager = current,
                                      .countNewNotes = [](const vault::VaultManager&)
                                          -> kf::Expected<int64_t, kf::FsError> { return 0; },
                                      .flushAllPersistence = [this]() -> kf::Task<void> {
                                        ++flushes;
                                        co_return;
                                      },
                                      .notesLeftUnsaved = [this] { return unsaved; },
                                      .exportAllNotes = exporter};
        },
        .chooseBackupLocation = [this]() -> kf::Task<std::optional<fs::path>> {
          // Counted before answering, so a test can tell a backup that stopped before the chooser
          // from one that was cancelled in it.
          ++backupChoices;
          co_return backupAnswer;
        },
        .vaultChanged = {},
        .makeDefault = [this]() -> kf::Expected<std::unique_ptr<vault::VaultManager>, kf::FsError> {
          // Each call makes a new manager over the same internal folder. A failure to create its
          // folders is passed on as the port's error.
          auto made = std::make_unique<vault::VaultManager>(
              root.path() / "internal", std::make_shared<vault::WriteEchoTracker>());
          if (auto ready = made->ensureFolders(); !ready) return kf::unexpected(ready.error());
          return made;
        },
        .temporaryFolder = root.path() / "tmp"};
    if (withWindow) ports.vaultChanged = [this] { ++rebinds; };
    ports.launchVault = [this] { return launchVault; };
    return std::make_shared<StorageSettingsPanel>(std::move(ports));
  }

  // Returns once the task has ended or 20 seconds have passed. The task is moved into the wrapper
  // coroutine, which sets done after awaiting it.
  void run(kf::Task<void> task) {
    bool done = false;
    kf::spawnMain([&, task = std::move(task)]() mutable -> kf::Task<void> {
      co_await std::move(task);
      done = true;
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 20.0));
  }

  fs::path folder(const std::string& name) {
    fs::create_directories(root.path() / name);
    return root.path() / name;
  }
  // Tests may save a bookmark alone: loading resolves it to a path. Nullopt means that no vault is
  // stored and the internal one is meant.
  [[nodiscard]] std::optional<fs::path> storedVault() {
    auto configuration = vault::VaultConfiguration::load(defaults);
    if (!configuration) return std::nullopt;
    return configuration->resolvedURL;
  }

  TempFolder root;
  TempFolder settingsFolder;
  kf::Defaults defaults;
  std::shared_ptr<vault::VaultManager> current;
  // What the folder chooser returns; unset means that the user cancelled.
  std::optional<fs::path> answer;
  // The folder the launch named, if it named one.
  std::optional<fs::path> launchVault;
  bool withServices = true;
  int choices = 0;
  // How often the panel told the window to bind to the vault again.
  int rebinds = 0;
  int flushes = 0;
  // The notes whose text the flush could not write.
  std::vector<kf::Text> unsaved;
  // The backup's chooser answer and the stand-in for the mass export.
  std::optional<fs::path> backupAnswer;
  int backupChoices = 0;
  // Read when the services are asked for. It stays empty in the plain panel tests; BackupTest
  // fills it in before each test.
  std::function<kf::Task<kf::Expected<exporting::MassExportOutcome, exporting::MassExportError>>(
      rendered::CopyFormat, std::function<void(const kf::Text&)>)>
      exporter;
};

TEST_F(StorageSettingsPanelTest, anEmptyFolderBecomesTheVaultAtOnce) {
  answer = folder("Empty");
  const auto panel = makePanel();
  run(panel->moveVaultToExternalFolder());
  EXPECT_EQ(storedVault(), answer);
  EXPECT_EQ(panel->state().migrationResult,
            "Vault set. The folder is empty; notes you create will be saved here.");
  EXPECT_TRUE(panel->state().isVaultActive);
  EXPECT_EQ(panel->state().vaultPath, answer->string());
  EXPECT_FALSE(panel->state().isMigrating);
  EXPECT_EQ(rebinds, 1);
  // The vault's state folder is created in the chosen folder even though there was no note to
  // bring along.
  EXPECT_TRUE(fs::is_directory(*answer / ".kestrow"));
}

TEST_F(StorageSettingsPanelTest, aVaultNamedAtLaunchIsShownBesideTheStoredChoice) {
  answer = folder("Chosen");
  const auto chosen = makePanel();
  // Stores Chosen in defaults, from where the panels made below read it.
  run(chosen->moveVaultToExternalFolder());
  for (const std::optional<fs::path>& named :
       {std::optional<fs::path>(), std::optional<fs::path>(folder("Named"))}) {
    SCOPED_TRACE(named ? named->string() : "no vault named");
    launchVault = named;
    const auto panel = makePanel();
    panel->loadStorageState();
    EXPECT_EQ(panel->state().launchVaultPath,
              named ? std::optional<std::string>(named->string()) : std::nullopt);
    // The stored choice stays what it was: the launch's folder is not remembered.
    EXPECT_TRUE(panel->state().isVaultActive);
    EXPECT_EQ(panel->state().vaultPath, answer->string());
  }
  // Moving the vault binds the window to the new folder: the launch's folder is no longer shown.
  const auto panel = makePanel();
  // launchVault still holds Named from the loop's last turn, so this load shows it and the move
  // below has something to clear.
  panel->loadStorageState();
  answer = folder("Moved");
  run(panel->moveVaultToExternalFolder());
  EXPECT_EQ(panel->state().launchVaultPath, std::nullopt);
  EXPECT_EQ(panel->state().vaultPath, answer->string());
}

TEST_F(StorageSettingsPanelTest, aFolderWithNotesAsksAndImportAndConnectCopiesOursFirst) {
  answer = folder("Shared");
  for (const char* name : {"One", "Two", "Three"})
    put(*answer / (std::string(name) + ".kestrow"), name);
  put(current->vaultURL() / "Mine.kestrow", "mine");
  put(current->vaultURL() / "Ours.kestrow", "ours");
  const auto panel = makePanel();
  run(panel->moveVaultToExternalFolder());
  // The first step ends with a question in the state instead of a result text. Until it is
  // answered, no vault is stored and the window is not rebound.
  ASSERT_TRUE(panel->state().pendingExistingVault);
  EXPECT_EQ(panel->state().pendingExistingVault->count, 3);
  EXPECT_EQ(kf::toUtf8(panel->pendingVaultTitle()),
            "This folder already contains 3 Kestrow notes.");
  EXPECT_TRUE(fs::is_directory(*answer / "kestrow-media"));  // made before the question
  EXPECT_EQ(storedVault(), std::nullopt);
  EXPECT_EQ(rebinds, 0);

  run(panel->confirmPendingVault());
  EXPECT_FALSE(panel->state().pendingExistingVault);
  // Three notes were in the folder and two of ours were copied in, so 5 are detected.
  EXPECT_EQ(panel->state().migrationResult, "Connected to existing vault: 5 notes detected.");
  EXPECT_EQ(contents(*answer / "Mine.kestrow"), "mine");
  EXPECT_EQ(storedVault(), answer);
  // Flushed once over both steps. Text that is still only in the editor has to reach the disk
  // before the copy, or the new vault would get an older note.
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(rebinds, 1);
  EXPECT_FALSE(panel->state().isMigrating);
}

TEST_F(StorageSettingsPanelTest, cancellingTheChooserOrTheDialogChangesNothing) {
  const auto panel = makePanel();
  run(panel->moveVaultToExternalFolder());
  // answer is unset here, so the chooser is cancelled and the state must be equal to a new one,
  // with no result text.
  EXPECT_EQ(panel->state(), StorageState{});

  answer = folder("One");
  put(*answer / "Only.kestrow", "x");
  run(panel->moveVaultToExternalFolder());
  // A count of one takes the singular, where the folder with three gave notes.
  EXPECT_EQ(kf::toUtf8(panel->pendingVaultTitle()), "This folder already contains 1 Kestrow note.");
  panel->cancelPendingVault();
  // Dropping the question brings the whole state back to its initial value, not just the pending
  // part.
  EXPECT_EQ(panel->state(), StorageState{});
  EXPECT_EQ(storedVault(), std::nullopt);
}

TEST_F(StorageSettingsPanelTest, aFolderThatCannotBeOpenedIsReportedByEveryOperation) {
  put(root.path() / "file", "not a folder");
  answer = root.path() / "file";
  const auto panel = makePanel();
  run(panel->moveVaultToExternalFolder());
  EXPECT_EQ(panel->state().migrationResult, "Failed to access folder.");
  answer = root.path() / "missing";
  run(panel->relocateVault());
  EXPECT_EQ(panel->state().migrationResult, "Failed to access folder.");
  // Called directly with a count of 1, as when a folder disappears between the question and the
  // answer.
  run(panel->importAndConnect({.url = root.path() / "missing", .count = 1}));
  EXPECT_EQ(panel->state().migrationResult, "Failed to access folder.");
  EXPECT_EQ(storedVault(), std::nullopt);
  EXPECT_EQ(rebinds, 0);
}

TEST_F(StorageSettingsPanelTest, relocationReportsWhatItCopied) {
  struct Case {
    const char* name;
    // Fills the vault in use and the chosen folder before the relocation runs.
    std::function<void(const fs::path& source, const fs::path& target)> prepare;
    const char* text;
  };
  // The text is put together from parts that appear only when they have something to report: five
  // identical notes give 0 copied and 5 already present, while a vault with one note and one theme
  // gives 1 copied and no word about present ones. Themes have a singular and a plural form.
  const Case cases[] = {
      {"identical copies of five notes",
       [](const fs::path& source, const fs::path& target) {
         for (const char* n : {"a", "b", "c", "d", "e"}) {
           put(source / (std::string(n) + ".kestrow"), n);
           put(target / (std::string(n) + ".kestrow"), n);
         }
       },
       "Moved vault: 0 notes copied, 5 already present."},
      {"one theme",
       [](const fs::path& source, const fs::path&) {
         put(source / "a.kestrow", "a");
         put(source / ".kestrow" / "themes" / "Dusk.json", "{}");
       },
       "Moved vault: 1 notes copied. Copied 1 theme."},
      {"two themes",
       [](const fs::path& source, const fs::path&) {
         put(source / ".kestrow" / "themes" / "Dusk.json", "{}");
         put(source / ".kestrow" / "themes" / "Dawn.json", "{}");
       },
       "Moved vault: 0 notes copied. Copied 2 themes."},
      {"one failure",
       [](const fs::path& source, const fs::path&) {
         // A link to nothing cannot be copied, which gives exactly one error without making the
         // relocation itself fail.
         fs::create_symlink(source / "nowhere", source / "kestrow-media" / "gone.png");
       },
       "Moved vault: 0 notes copied. 1 errors."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder caseRoot;
    // Every case gets its own source and target, so files of an earlier case cannot change the
    // counts. The services port hands out current when called, so the panel made below sees this
    // one.
    current = std::make_shared<vault::VaultManager>(caseRoot.path() / "source",
                                                    std::make_shared<vault::WriteEchoTracker>());
    (void)current->ensureFolders();
    answer = caseRoot.path() / "target";
    fs::create_directories(*answer);
    c.prepare(current->vaultURL(), *answer);
    const auto panel = makePanel();
    run(panel->relocateVault());
    // Only the first case puts notes in the target, so only that one is asked about.
    if (panel->state().pendingExistingVault) run(panel->confirmPendingVault());
    EXPECT_EQ(panel->state().migrationResult, c.text);
    // Holds for the case with an error too: a single file that could not be copied does not stop
    // the switch.
    EXPECT_EQ(storedVault(), answer);
    EXPECT_TRUE(panel->state().isVaultActive);
  }
}

TEST_F(StorageSettingsPanelTest, relocationKeepsADifferingNoteAndPutsOursBesideIt) {
  answer = folder("Target");
  put(*answer / "A.kestrow", "theirs");
  put(current->vaultURL() / "A.kestrow", "ours");
  const auto panel = makePanel();
  run(panel->relocateVault());
  // A folder holding notes is asked about first; nothing is copied before the answer.
  ASSERT_TRUE(panel->state().pendingExistingVault);
  EXPECT_EQ(panel->state().pendingExistingVault->count, 1);
  EXPECT_FALSE(std::filesystem::exists(*answer / "A 2.kestrow"));
  run(panel->confirmPendingVault());
  EXPECT_EQ(contents(*answer / "A.kestrow"), "theirs");
  // The name is taken by a note with other text, so ours gets a number. It counts as copied, and
  // nothing is reported as already present.
  EXPECT_EQ(contents(*answer / "A 2.kestrow"), "ours");
  EXPECT_EQ(panel->state().migrationResult, "Moved vault: 1 notes copied.");
  EXPECT_EQ(flushes, 1);
}

TEST_F(StorageSettingsPanelTest, aFailedRelocationKeepsTheOldVaultAndStillRebinds) {
  const fs::path old = folder("Old");
  vault::VaultConfiguration::save(defaults, {.bookmarkData = *kf::createBookmark(old)});
  answer = folder("Broken");
  // The folder itself can be opened, so it passes the access check; the failure comes later, when
  // the state folder cannot be created.
  put(*answer / ".kestrow", "a file where the state folder goes");
  const auto panel = makePanel();
  run(panel->relocateVault());
  ASSERT_TRUE(panel->state().migrationResult);
  EXPECT_TRUE(panel->state().migrationResult->starts_with("Vault relocation failed: "));
  // The vault stored before is still the stored one, so the next load does not lead to the broken
  // folder.
  EXPECT_EQ(storedVault(), old);
  // Rebound despite the failure, unlike a refused or cancelled operation, which leaves this at 0.
  EXPECT_EQ(rebinds, 1);
  EXPECT_FALSE(panel->state().isMigrating);
  EXPECT_FALSE(panel->state().isVaultActive);
}

TEST_F(StorageSettingsPanelTest, aFailedConnectForgetsTheBookmark) {
  const fs::path broken = folder("Broken");
  put(broken / ".kestrow", "a file");
  const auto panel = makePanel();
  // Goes straight to connecting, with a valid bookmark for a folder whose state folder cannot be
  // created.
  run(panel->connectVault(broken, *kf::createBookmark(broken)));
  ASSERT_TRUE(panel->state().migrationResult);
  EXPECT_TRUE(panel->state().migrationResult->starts_with("Migration failed: "));
  // Checks that the entry itself is gone. A load that finds nothing could also come from an entry
  // that cannot be resolved.
  EXPECT_EQ(defaults.object(std::string(vault::VaultConfiguration::defaultsKey)), std::nullopt);
  EXPECT_EQ(rebinds, 1);
  EXPECT_FALSE(panel->state().isVaultActive);
}

TEST_F(StorageSettingsPanelTest, movingBackForgetsTheExternalFolderAndLeavesIt) {
  const fs::path external = current->vaultURL();
  // Storing the folder of current makes the vault in use an external one, which is what moving
  // back needs.
  vault::VaultConfiguration::save(defaults, {.bookmarkData = *kf::createBookmark(external)});
  const auto panel = makePanel();
  panel->loadStorageState();
  EXPECT_TRUE(panel->state().isVaultActive);
  // Only raises the confirmation; the move is a separate call and takes the confirmation down
  // again.
  panel->askToMoveBack();
  EXPECT_TRUE(panel->state().showDisconnectConfirm);
  run(panel->moveVaultBackToInternal());
  EXPECT_EQ(panel->state().migrationResult,
            "Moved 0 notes back to internal vault. External folder is untouched.");
  EXPECT_EQ(storedVault(), std::nullopt);
  EXPECT_FALSE(panel->state().isVaultActive);
  EXPECT_EQ(panel->state().vaultPath, "");
  EXPECT_FALSE(panel->state().showDisconnectConfirm);
  EXPECT_EQ(rebinds, 1);
  // The folder is forgotten, not deleted.
  EXPECT_TRUE(fs::is_directory(external));
}

// Text the flush could not write would be dropped by the editor with a vault switch: no
// operation copies or switches then, and the panel says why.
TEST_F(StorageSettingsPanelTest, noOperationSwitchesWhileANotesTextCouldNotBeSaved) {
  // The stored vault for the relocation and for moving back. The other two cases start with
  // nothing stored.
  const fs::path external = folder("External");
  struct Case {
    const char* name;
    // Stores the vault in use and sets the chooser's answer; returns the folder that must
    // stay without notes.
    std::function<fs::path()> prepare;
    std::function<void(StorageSettingsPanel&)> operate;
  };
  const Case cases[] = {
      {"an empty folder",
       [&] {
         answer = folder("Empty");
         return *answer;
       },
       [&](StorageSettingsPanel& panel) { run(panel.moveVaultToExternalFolder()); }},
      {"a folder with notes, imported",
       [&] {
         answer = folder("Shared");
         put(*answer / "Theirs.kestrow", "theirs");
         return *answer;
       },
       [&](StorageSettingsPanel& panel) {
         run(panel.moveVaultToExternalFolder());
         // The folder holds a note, so the move alone would only ask; the confirmation is what
         // would import.
         run(panel.confirmPendingVault());
       }},
      {"a relocation",
       [&] {
         vault::VaultConfiguration::save(defaults, {.bookmarkData = *kf::createBookmark(external)});
         answer = folder("Further");
         return *answer;
       },
       [&](StorageSettingsPanel& panel) { run(panel.relocateVault()); }},
      {"moving back",
       [&] {
         vault::VaultConfiguration::save(defaults, {.bookmarkData = *kf::createBookmark(external)});
         // Moving back uses no chooser, so the folder to watch is the one that makeDefault
         // creates.
         return root.path() / "internal";
       },
       [&](StorageSettingsPanel& panel) {
         panel.askToMoveBack();
         run(panel.moveVaultBackToInternal());
       }},
  };
  // A note that a copy would bring along, so its absence from the target shows that no copying
  // took place.
  put(current->vaultURL() / "Plan.kestrow", "plan");
  unsaved = {u"Plan", u"Errands"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what an earlier case stored, so each one begins from the internal vault before its
    // own prepare.
    defaults.remove(std::string(vault::VaultConfiguration::defaultsKey));
    rebinds = 0;
    const fs::path untouched = c.prepare();
    // Read after prepare, because two of the cases store a vault there, and that one must survive.
    const auto stored = storedVault();
    const auto panel = makePanel();
    c.operate(*panel);
    // Both titles are listed, in the order the port gave them, so the user knows which notes to
    // look for.
    EXPECT_EQ(panel->state().migrationResult,
              "The vault was not changed: the text of “Plan”, “Errands” could not be saved. It "
              "stays in the editor; once it is saved, try again.");
    EXPECT_EQ(storedVault(), stored);
    EXPECT_EQ(rebinds, 0);
    EXPECT_FALSE(panel->state().isMigrating);
    EXPECT_FALSE(fs::exists(untouched / "Plan.kestrow"));
  }
  // Saved: the switch goes ahead.
  unsaved.clear();
  defaults.remove(std::string(vault::VaultConfiguration::defaultsKey));
  // The same folder as in the first case. The refused attempt put no note in it, so this move goes
  // through at once, without a question.
  answer = folder("Empty");
  const auto panel = makePanel();
  run(panel->moveVaultToExternalFolder());
  EXPECT_EQ(storedVault(), answer);
  EXPECT_EQ(rebinds, 1);
}

TEST_F(StorageSettingsPanelTest, withoutAWindowEveryOperationStillUpdatesThePanel) {
  withServices = false;
  answer = folder("Empty");
  const auto panel = makePanel(/*withWindow=*/false);
  // With no services there is nothing to flush and no manager to copy from, yet the choice must
  // still be stored and shown.
  run(panel->moveVaultToExternalFolder());
  EXPECT_TRUE(panel->state().isVaultActive);
  EXPECT_EQ(storedVault(), answer);
  answer = folder("Next");
  run(panel->relocateVault());  // copies the stored vault
  EXPECT_EQ(storedVault(), answer);
  // The internal vault comes from makeDefault, which does not depend on the window.
  run(panel->moveVaultBackToInternal());
  EXPECT_EQ(storedVault(), std::nullopt);
  EXPECT_EQ(panel->state().migrationResult,
            "Moved 0 notes back to internal vault. External folder is untouched.");
  EXPECT_EQ(rebinds, 0);
}

TEST_F(StorageSettingsPanelTest, refusesToCopyIntoOrAroundTheCurrentVault) {
  put(current->vaultURL() / "A.kestrow", "a");
  const auto panel = makePanel();
  // The three targets lie inside the vault, around it and on it. In the first, a copy would write
  // into the tree it is reading.
  for (const fs::path& target : {current->vaultURL() / "Inner", root.path(), current->vaultURL()}) {
    SCOPED_TRACE(target.string());
    fs::create_directories(target);
    answer = target;
    run(panel->relocateVault());
    ASSERT_TRUE(panel->state().migrationResult);
    EXPECT_TRUE(panel->state().migrationResult->starts_with("Migration failed: "));
    // For the last target the note is there from the start, so that folder is left out of the
    // check.
    EXPECT_FALSE(fs::exists(target / "A.kestrow") && target != current->vaultURL());
  }
  // The refusal comes before anything is written: not even the state folder is created in the
  // target.
  EXPECT_FALSE(fs::exists(current->vaultURL() / "Inner" / ".kestrow"));
  EXPECT_EQ(storedVault(), std::nullopt);
  EXPECT_EQ(rebinds, 0);
  // Refused before the flush as well, so the editor's text is not touched for a move that cannot
  // happen.
  EXPECT_EQ(flushes, 0);
}

TEST_F(StorageSettingsPanelTest, theTemporaryFallbackIsNeverCopied) {
  withServices = false;
  const auto panel = makePanel();
  // No services, no stored vault, and the internal default replaced by the temporary folder.
  StoragePorts ports{.defaults = &defaults,
                     .chooseFolder = [this]() -> kf::Task<std::optional<exporting::ChosenFolder>> {
                       // Dereferences answer without a test, so answer has to be set before the
                       // relocation is run.
                       co_return exporting::ChosenFolder{.url = *answer,
                                                         .bookmark = *kf::createBookmark(*answer)};
                     },
                     .temporaryFolder = folder("tmp")};
  const auto bare = std::make_shared<StorageSettingsPanel>(std::move(ports));
  // These ports have no makeDefault that could provide the internal vault, so the manager ends up
  // on the temporary folder.
  EXPECT_EQ(bare->currentVaultManager()->vaultURL(), root.path() / "tmp");
  answer = folder("Target");
  run(bare->relocateVault());
  ASSERT_TRUE(bare->state().migrationResult);
  // The fallback is not the user's vault. Copying it would report a successful move although none
  // of the user's notes came along.
  EXPECT_TRUE(bare->state().migrationResult->starts_with("Migration failed: "));
  EXPECT_FALSE(fs::exists(*answer / ".kestrow"));
}

TEST_F(StorageSettingsPanelTest, theIntroCardStaysDismissed) {
  const auto panel = makePanel();
  EXPECT_FALSE(panel->hasDismissedVaultIntroCard());
  panel->dismissVaultIntroCard();
  // Asks a second panel over the same defaults, so the answer must come from the store and not
  // from the first panel's memory.
  EXPECT_TRUE(makePanel()->hasDismissedVaultIntroCard());
}

// A mass export that writes an archive of `bytes` after reporting one text per note, or fails.
class BackupTest : public StorageSettingsPanelTest {
 protected:
  void SetUp() override {
    // namesIn reads this folder after the backup, and a directory iterator throws when the folder
    // is missing.
    fs::create_directories(root.path() / "tmp");
    exporter = [this](rendered::CopyFormat format, std::function<void(const kf::Text&)> progress)
        -> kf::Task<kf::Expected<exporting::MassExportOutcome, exporting::MassExportError>> {
      // Recorded before the failure check, so formats has one entry for each run of the exporter,
      // failed ones included.
      formats.push_back(format);
      // Fails before any progress text and before the archive is written.
      if (failure) co_return kf::unexpected(exporting::MassExportError{*failure});
      for (int note = 1; note <= notes; ++note) {
        progress(kf::toUtf16("Exporting note " + std::to_string(note) + " of " +
                             std::to_string(notes) + "…"));
      }
      progress(u"Creating zip archive…");
      const fs::path archive = root.path() / "tmp" / "made.zip";
      put(archive, "PK-archive");
      exporting::MassExportOutcome outcome{.archive = archive, .noteCount = notes};
      // Unread notes are still part of noteCount, so the panel has to subtract them to get the
      // number backed up.
      for (const auto& path : unread) outcome.unreadNotes.push_back({.vaultPath = path});
      co_return outcome;
    };
  }

  // Runs the backup, recording each progress text and each busy state the panel showed.
  void backUp(const std::shared_ptr<StorageSettingsPanel>& panel) {
    // Connected before the run, as the progress texts exist only while it lasts and are replaced
    // one by one.
    auto seen = panel->stateChanged.connect([&] {
      const StorageState& state = panel->state();
      // The signal can fire several times with the same text, so a repeat of the last one is
      // skipped, as is the empty text before the first report.
      if (state.isExporting && (progress.empty() || progress.back() != state.exportProgress) &&
          !state.exportProgress.empty()) {
        progress.push_back(state.exportProgress);
      }
      if (state.isExporting) {
        // An earlier result must be gone as soon as the export is running, or the panel would show
        // an old outcome beside new progress.
        EXPECT_FALSE(state.exportResult) << "cleared while running";
      }
    });
    run(panel->backUpAllNotes());
    // The slot refers to this call's panel argument, so it has to be disconnected before the call
    // returns.
    seen.disconnect();
    EXPECT_FALSE(panel->state().isExporting);
  }

  // Sorted, because a directory iterator gives its entries in no particular order.
  [[nodiscard]] std::vector<std::string> namesIn(const fs::path& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  int notes = 2;
  std::vector<kf::Text> unread;
  // When set, the exporter fails with this text.
  std::optional<std::string> failure;
  std::vector<rendered::CopyFormat> formats;
  std::vector<std::string> progress;
};

TEST_F(BackupTest, writesTheArchiveInTheStoredFormatReplacingAFileAtTheChosenPath) {
  defaults.set("copyFormat", std::string("html"));
  backupAnswer = folder("out") / "Kestrow Export.zip";
  put(*backupAnswer, "older backup");
  const auto panel = makePanel();
  backUp(panel);
  EXPECT_EQ(formats, std::vector{rendered::CopyFormat::html});
  EXPECT_EQ(progress, (std::vector<std::string>{"Exporting note 1 of 2…", "Exporting note 2 of 2…",
                                                "Creating zip archive…"}));
  EXPECT_EQ(panel->state().exportResult, "Backed up successfully.");
  EXPECT_EQ(contents(*backupAnswer), "PK-archive");
  // No temporary is left beside it or in the temporary folder.
  EXPECT_EQ(namesIn(backupAnswer->parent_path()), std::vector<std::string>{"Kestrow Export.zip"});
  // The archive is moved out of the temporary folder, not copied.
  EXPECT_TRUE(namesIn(root.path() / "tmp").empty());
}

TEST_F(BackupTest, withoutAStoredFormatTheNoteDefaultIsUsed) {
  backupAnswer = folder("out") / "a.zip";
  const auto panel = makePanel();
  backUp(panel);
  // The same value that the note format picker selects while its key is unset.
  EXPECT_EQ(formats, std::vector{rendered::CopyFormat::richText});
  EXPECT_EQ(panel->state().exportResult, "Backed up successfully.");
}

TEST_F(BackupTest, anUnknownFormatOrNoVaultServicesDoNothing) {
  backupAnswer = folder("out") / "a.zip";
  defaults.set("copyFormat", std::string("plainText"));  // the case's name, not its stored value
  const auto panel = makePanel();
  backUp(panel);
  defaults.set("copyFormat", std::string("plain"));
  // The format is valid by now, so it is the missing services that stop this second run.
  withServices = false;
  backUp(panel);
  // Both runs stop before the chooser: the user is not asked for a place that would not be used.
  // The state stays at its initial value, without an error text.
  EXPECT_EQ(backupChoices, 0);
  EXPECT_EQ(panel->state(), StorageState{});
  EXPECT_FALSE(fs::exists(*backupAnswer));
}

TEST_F(BackupTest, cancellingTheChooserKeepsTheEarlierResult) {
  backupAnswer = folder("out") / "a.zip";
  const auto panel = makePanel();
  backUp(panel);
  backupAnswer.reset();
  // If the exporter ran in spite of the cancelled chooser, this text would replace the earlier
  // result.
  failure = "should not run";
  backUp(panel);
  EXPECT_EQ(backupChoices, 2);
  // The chooser was opened twice but the exporter ran once.
  EXPECT_EQ(formats.size(), 1U);
  EXPECT_EQ(panel->state().exportResult, "Backed up successfully.");
}

TEST_F(BackupTest, failuresAreReportedAndLeaveTheChosenPathAsItWas) {
  const auto panel = makePanel();
  // The export fails: nothing is moved.
  backupAnswer = folder("out") / "a.zip";
  put(*backupAnswer, "kept");
  failure = "The disk is full.";
  backUp(panel);
  EXPECT_EQ(panel->state().exportResult, "Backup failed: The disk is full.");
  EXPECT_EQ(contents(*backupAnswer), "kept");
  // The move fails: the folder is gone; the archive does not linger in the temporary folder.
  failure.reset();
  // The parent folder does not exist, so the export succeeds and only the placing of the archive
  // fails.
  backupAnswer = root.path() / "missing" / "a.zip";
  backUp(panel);
  ASSERT_TRUE(panel->state().exportResult);
  EXPECT_TRUE(panel->state().exportResult->starts_with("Backup failed: "))
      << *panel->state().exportResult;
  EXPECT_TRUE(namesIn(root.path() / "tmp").empty());
}

TEST_F(BackupTest, notesThatCouldNotBeReadAreNeverReportedAsSuccess) {
  backupAnswer = folder("out") / "a.zip";
  notes = 3;
  unread = {u"Locked.kestrow"};
  const auto panel = makePanel();
  backUp(panel);
  // Three notes with one unread give 2 of 3, and the unread one is named. The archive is placed
  // all the same, since it holds the notes that could be read.
  EXPECT_EQ(panel->state().exportResult, "Backed up 2 of 3 notes. Could not read: Locked.kestrow");
  EXPECT_EQ(contents(*backupAnswer), "PK-archive");
}

TEST(PlaceBackupArchive, replacesAcrossFileSystemsThroughATemporaryBesideTheDestination) {
  // /dev/shm is another file system than the build's temporary folder on most machines.
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
  TempFolder destination;
  // The process id keeps test runs going on at the same time from using the same file.
  const fs::path archive = shm / ("kestrow-backup-test-" + std::to_string(::getpid()) + ".zip");
  put(archive, "new");
  put(destination.path() / "b.zip", "old");
  // A rename cannot cross file systems, so the archive has to be copied to a temporary in the
  // destination's folder, which can then be renamed over the old file. That way b.zip is the old
  // archive or the new one, not a half-written one.
  ASSERT_TRUE(placeBackupArchive(archive, destination.path() / "b.zip"));
  EXPECT_EQ(contents(destination.path() / "b.zip"), "new");
  EXPECT_FALSE(fs::exists(archive));
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(destination.path())) left.push_back(entry);
  // Only b.zip is left: the temporary beside it must be gone too.
  EXPECT_EQ(left.size(), 1U);
}

}  // namespace
}  // namespace kestrow::settings::data
