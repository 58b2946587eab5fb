/*
 * Exercises the storage settings view together with a real panel, a real defaults store and
 * temporary folders, while the ports for dialogs, services and export are lambdas held by the
 * fixture. A test presses a control or calls the panel, turns the main loop when the work is a
 * coroutine, then reads widgets, panel state and stored keys. What the widgets show halfway
 * through a copy or export can't be read after the fact, so the port lambdas sample it while the
 * panel awaits them and leave it in fixture fields. Connecting a vault or moving one therefore
 * goes through the same panel calls whose results the view displays.
 */
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/messagedialog.h>

#include "app/rendered/settings/CopyFormat.h"
#include "app/settings/data/StorageSettingsPanel.h"
#include "app/settings/data/ui/StorageSettingsPanelView.h"
#include "app/settings/ui/SettingsPickerRow.h"
#include "app/settings/ui/SettingsToggle.h"
#include "app/vault/MediaStorageConfiguration.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Bookmark.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::settings::data::ui {
namespace {

using vault::testing::TempFolder;

// Each test gets a fresh instance, so folders, defaults, panel, view and samples are not carried
// from one test to the next.
class StorageSettingsPanelViewTest : public ::testing::Test {
 protected:
  // Widgets can't be built before GTK is initialised. Since the C function is called directly,
  // gtkmm's own type registration has to follow by hand, or its wrappers would not be set up.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  StorageSettingsPanelViewTest() : defaults("storage-view-test", settingsFolder.path()) {
    std::filesystem::create_directories(root.path() / "current");
    StoragePorts ports{
        .defaults = &defaults,
        .chooseFolder = [this]() -> kf::Task<std::optional<exporting::ChosenFolder>> {
          // An unset answer plays the user closing the folder chooser without picking anything; a
          // test that wants a folder chosen fills in answer first.
          if (!answer) co_return std::nullopt;
          co_return exporting::ChosenFolder{.url = *answer,
                                            .bookmark = *kf::createBookmark(*answer)};
        },
        .services = [this]() -> std::optional<StorageVaultServices> {
          // The lambda reads root and view when the panel calls it, not when it is built. That is
          // why it can refer to view, which the constructor assigns only after the ports are
          // handed over.
          return StorageVaultServices{
              .vaultManager = std::make_shared<vault::VaultManager>(
                  root.path() / "current", std::make_shared<vault::WriteEchoTracker>()),
              .flushAllPersistence = [this]() -> kf::Task<void> {
                // Editors are flushed while the copy is under way.
                buttonsSensitiveDuringCopy = view->relocateButton().is_sensitive();
                // Sampled in the same callback as the button, so one flush proves both that the
                // panel counted itself as migrating and that the view had already reacted.
                busyShown = panel->state().isMigrating;
                co_return;
              },
              .exportAllNotes =
                  [this](rendered::CopyFormat, std::function<void(const kf::Text&)> progress)
                  -> kf::Task<kf::Expected<exporting::MassExportOutcome,
                                           exporting::MassExportError>> {
                // Progress is reported before the samples are taken; otherwise the label read
                // below could not hold this text.
                progress(u"Exporting note 1 of 1…");
                // What the section shows while the archive is made.
                backupSensitiveDuringExport = view->backupButton().is_sensitive();
                progressShown = view->backupProgressLabel().get_text();
                resultShownDuringExport = view->backupResultLabel().get_visible();
                // The export ends in an error on purpose: no archive is needed, and the message
                // gives the outcome label a fixed text to check.
                co_return kf::unexpected(exporting::MassExportError{"No space left on device"});
              }};
        },
        .chooseBackupLocation = [this]() -> kf::Task<std::optional<std::filesystem::path>> {
          co_return root.path() / "backup.zip";
        },
        .internalMediaFolder = [this] { return root.path() / "internal-media"; },
        .temporaryFolder = root.path() / "tmp"};
    // The panel comes first because the view is built on it, and both share ownership of it
    // through the shared_ptr.
    panel = std::make_shared<StorageSettingsPanel>(std::move(ports));
    view = std::make_unique<StorageSettingsPanelView>(panel, themes::Theme::fallback());
  }

  // Connects a vault and turns the main loop until the coroutine has finished, for at most ten
  // seconds. A failed ASSERT here returns only from this helper, so the calling test records the
  // failure but carries on.
  void connect(const std::filesystem::path& folder) {
    bool done = false;
    kf::spawnMain([&]() -> kf::Task<void> {
      auto connecting = panel->connectVault(folder, *kf::createBookmark(folder));
      co_await std::move(connecting);
      done = true;
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 10.0));
  }

  void run(kf::Task<void> task) {
    bool done = false;
    // The task is moved into the lambda and moved out again to be awaited, which is why the lambda
    // must be mutable.
    kf::spawnMain([&, task = std::move(task)]() mutable -> kf::Task<void> {
      co_await std::move(task);
      done = true;
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 10.0));
  }

  TempFolder root;
  TempFolder settingsFolder;
  // Declared after settingsFolder because its constructor uses that folder's path, and members are
  // initialised in declaration order. Destruction runs backwards, so view, panel and defaults are
  // gone before the folders are removed.
  kf::Defaults defaults;
  std::shared_ptr<StorageSettingsPanel> panel;
  std::unique_ptr<StorageSettingsPanelView> view;
  std::optional<std::filesystem::path> answer;
  // Empty until the flush callback runs. Comparing it with false therefore fails both when the
  // button stayed sensitive and when the callback was not reached.
  std::optional<bool> buttonsSensitiveDuringCopy;
  bool busyShown = false;
  std::optional<bool> backupSensitiveDuringExport;
  std::string progressShown;
  // Starts as true, the opposite of what the test expects, so the check passes only if the export
  // callback really took its sample.
  bool resultShownDuringExport = true;
};

TEST_F(StorageSettingsPanelViewTest, theCopyFormatRowsEditTheirKeysAndTheNativeToggleFollowsFormat) {
  const auto& rows = view->copyFormatRows();
  ASSERT_EQ(rows.size(), 4U);
  EXPECT_EQ(rows[0]->shownTitle(), "Rich Text");
  // Row 0 is the note format itself; the other three start out by following it, which their shared
  // title says.
  for (size_t at = 1; at < rows.size(); ++at) EXPECT_EQ(rows[at]->shownTitle(), "Match note format");
  EXPECT_FALSE(view->nativeFormatToggle().get_visible());
  ASSERT_TRUE(rows[0]->choose("Apple Notes"));
  // The row shows a readable title but stores a separate identifier, so the test checks the key
  // and not the title.
  EXPECT_EQ(defaults.stringForKey("copyFormat"), "appleNotes");
  EXPECT_TRUE(view->nativeFormatToggle().get_visible());
  EXPECT_TRUE(view->nativeFormatToggle().get_active());  // on when nothing is stored
  EXPECT_TRUE(view->experimentalNote().get_visible());
  view->nativeFormatToggle().set_active(false);
  EXPECT_FALSE(defaults.boolForKey("appleNotesRobustExport"));
  EXPECT_FALSE(view->experimentalNote().get_visible());
  // A change made elsewhere shows at once; the stored switch survives another format.
  defaults.set("copyFormat", std::string("html"));
  // No main loop turn lies between the write and this check, so the row has to follow the defaults
  // synchronously.
  EXPECT_EQ(rows[0]->shownTitle(), "HTML");
  EXPECT_FALSE(view->nativeFormatToggle().get_visible());
  // Asks whether a value exists, not what it is: a missing key would read as on, so losing the
  // stored false would silently switch the toggle back.
  EXPECT_TRUE(defaults.object("appleNotesRobustExport").has_value());
  ASSERT_TRUE(rows[2]->choose("Plain URL / path"));
  EXPECT_EQ(defaults.stringForKey("imageCopyFormat"), "url");
}

TEST_F(StorageSettingsPanelViewTest, theBackupButtonIsDisabledWhileItRunsThenTheOutcomeShows) {
  EXPECT_EQ(view->backupButton().get_label(), "Back Up All Notes as .zip…");
  EXPECT_FALSE(view->backupResultLabel().get_visible());
  // Returns once the failing export is over; the sensitivity, progress and result samples below
  // were taken inside it, the widget reads after it.
  run(panel->backUpAllNotes());
  EXPECT_EQ(backupSensitiveDuringExport, false);
  EXPECT_EQ(progressShown, "Exporting note 1 of 1…");
  EXPECT_FALSE(resultShownDuringExport);
  EXPECT_TRUE(view->backupButton().is_sensitive());
  EXPECT_TRUE(view->backupResultLabel().get_visible());
  EXPECT_EQ(view->backupResultLabel().get_text(), "Backup failed: No space left on device");
}

TEST_F(StorageSettingsPanelViewTest, showsTheInternalDefaultThenTheChosenFolder) {
  EXPECT_EQ(view->locationLabel().get_text(), "Internal default (sandbox-protected)");
  EXPECT_TRUE(view->moveToExternalButton().get_visible());
  EXPECT_FALSE(view->relocateButton().get_visible());
  EXPECT_FALSE(view->outcomeLabel().get_visible());

  const auto folder = root.path() / "Notes";
  std::filesystem::create_directories(folder);
  connect(folder);
  // raw() gives the label's UTF-8 bytes as a std::string, so the path is compared byte for byte.
  EXPECT_EQ(view->locationLabel().get_text().raw(), folder.string());
  EXPECT_FALSE(view->moveToExternalButton().get_visible());
  EXPECT_TRUE(view->relocateButton().get_visible());
  EXPECT_TRUE(view->moveBackButton().get_visible());
  EXPECT_TRUE(view->moveBackButton().is_sensitive());
  EXPECT_EQ(view->outcomeLabel().get_text(),
            "Vault set. The folder is empty; notes you create will be saved here.");
}

TEST_F(StorageSettingsPanelViewTest, theMoveBackAlertIsUpWhileAskedAndCancelStartsNothing) {
  EXPECT_EQ(view->moveBackAlert(), nullptr);
  GListModel* toplevels = gtk_window_get_toplevels();
  // Counted before the alert opens, as the baseline for the check after it closes. The model is
  // GTK's own live list, so the same pointer can be asked again and must not be released here.
  const guint windows = g_list_model_get_n_items(toplevels);
  panel->askToMoveBack();
  // An ASSERT, since the lines below dereference the pointer.
  ASSERT_NE(view->moveBackAlert(), nullptr);
  EXPECT_EQ(view->moveBackAlert()->property_text().get_value(),
            "Move Vault Back to Internal Default?");
  // The response is handled before this call returns, with no loop turn. The alert is dropped by
  // then, so it must be fetched anew and not kept in a variable.
  view->moveBackAlert()->response(Gtk::ResponseType::CANCEL);
  EXPECT_FALSE(panel->state().showDisconnectConfirm);
  EXPECT_EQ(view->moveBackAlert(), nullptr);
  // Its window is gone from the toolkit's in the same turn, not left hidden.
  EXPECT_EQ(g_list_model_get_n_items(toplevels), windows);
  EXPECT_FALSE(panel->state().isMigrating);
  EXPECT_FALSE(panel->state().migrationResult);
}

}  // namespace
}  // namespace kestrow::settings::data::ui

namespace kestrow::settings::data::ui {
namespace {

TEST_F(StorageSettingsPanelViewTest, theMoveButtonsAreDisabledWhileAMoveRuns) {
  const auto first = root.path() / "First";
  const auto second = root.path() / "Second";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  connect(first);
  // Stands for the user picking the second folder when relocateVault asks for one.
  answer = second;
  run(panel->relocateVault());
  EXPECT_EQ(buttonsSensitiveDuringCopy, false);
  EXPECT_TRUE(busyShown);
  EXPECT_TRUE(view->relocateButton().is_sensitive());
  // The count is 0 because the first folder was created empty and nothing was written to it.
  EXPECT_EQ(view->outcomeLabel().get_text(), "Moved vault: 0 notes copied.");
  EXPECT_EQ(view->locationLabel().get_text().raw(), second.string());
}

TEST_F(StorageSettingsPanelViewTest, theIntroCardGoesForGoodWhenDismissed) {
  EXPECT_TRUE(view->introCard().get_visible());
  // The button shows an icon alone: a screen reader hears its word.
  char* wrong = gtk_test_accessible_check_property(
      GTK_ACCESSIBLE(view->dismissIntroButton().gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Dismiss");
  // The GTK check returns null when the label matches, and otherwise a newly allocated string with
  // the actual value, which the message prints and the caller must free. g_free accepts null, so
  // both cases end alike.
  EXPECT_EQ(wrong, nullptr) << (wrong != nullptr ? wrong : "");
  g_free(wrong);
  g_signal_emit_by_name(view->dismissIntroButton().gobj(), "clicked");
  EXPECT_FALSE(view->introCard().get_visible());
  EXPECT_TRUE(defaults.boolForKey("hasDismissedVaultIntroCard"));
  // A second view built on the same panel shows that the dismissal outlives the widget that was
  // clicked.
  StorageSettingsPanelView again(panel, themes::Theme::fallback());
  EXPECT_FALSE(again.introCard().get_visible());
}

TEST_F(StorageSettingsPanelViewTest, theMediaSectionShowsWhereMediaLiveAndClearsInTwoPresses) {
  EXPECT_TRUE(view->internalMediaArea().get_visible());
  EXPECT_FALSE(view->externalMediaArea().get_visible());
  EXPECT_FALSE(view->vaultMediaNote().get_visible());
  EXPECT_EQ(view->chooseMediaFolderButton().get_label(), "Choose External Folder…");
  // The switches write their keys and start nothing else.
  view->originalNamesToggle().clicked();
  view->orphanedMediaToggle().clicked();
  EXPECT_TRUE(defaults.boolForKey("useOriginalMediaNames"));
  EXPECT_TRUE(defaults.boolForKey("autoDeleteOrphanedMedia"));
  EXPECT_FALSE(panel->state().mediaCopyResult);

  const auto pictures = root.path() / "Pictures";
  std::filesystem::create_directories(pictures);
  vault::MediaStorageConfiguration::save(
      defaults, {.bookmarkData = *kf::createBookmark(pictures), .resolvedURL = pictures});
  // The configuration was saved straight into the defaults, not through the panel, so the panel is
  // told to load it before the view is checked.
  panel->loadStorageState();
  EXPECT_FALSE(view->internalMediaArea().get_visible());
  EXPECT_TRUE(view->externalMediaArea().get_visible());
  EXPECT_EQ(view->externalMediaPathLabel().get_text().raw(), pictures.string());
  EXPECT_TRUE(view->useInternalStorageButton().is_sensitive());
  EXPECT_TRUE(view->changeMediaFolderButton().is_sensitive());

  // The first press only arms the control; the second disarms it and clears.
  EXPECT_FALSE(view->confirmClearButton().get_visible());
  g_signal_emit_by_name(view->clearInternalButton().gobj(), "clicked");
  EXPECT_TRUE(panel->state().showClearInternalConfirm);
  EXPECT_FALSE(view->clearInternalButton().get_visible());
  EXPECT_TRUE(view->confirmClearButton().get_visible());
  EXPECT_FALSE(panel->state().mediaCopyResult);
  g_signal_emit_by_name(view->confirmClearButton().gobj(), "clicked");
  EXPECT_FALSE(panel->state().showClearInternalConfirm);
  // Clearing finishes later on the main loop, unlike the disarming checked just above. Nothing in
  // the test puts files into the internal media folder, hence the result text below.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return panel->state().mediaCopyResult.has_value(); },
                                    10.0));
  EXPECT_TRUE(view->mediaOutcomeLabel().get_visible());
  EXPECT_EQ(view->mediaOutcomeLabel().get_text(), "No media files in internal storage.");
  EXPECT_TRUE(view->clearInternalButton().get_visible());
  EXPECT_FALSE(view->mediaBusyRow().get_visible());

  // With an external vault the media live beside the notes: no buttons, and the stored
  // folder is named inactive.
  const auto notes = root.path() / "Notes";
  std::filesystem::create_directories(notes);
  // Connected last on purpose: the Pictures folder is still stored, so the section has a
  // configured folder to report as inactive. Both media areas must then be hidden, whichever one
  // applied before.
  connect(notes);
  EXPECT_TRUE(view->vaultMediaNote().get_visible());
  EXPECT_TRUE(view->inactiveExternalNote().get_visible());
  EXPECT_FALSE(view->externalMediaArea().get_visible());
  EXPECT_FALSE(view->internalMediaArea().get_visible());
}

}  // namespace
}  // namespace kestrow::settings::data::ui
