#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/messagedialog.h>

#include "app/settings/data/StorageSettingsPanel.h"
#include "app/settings/data/ui/StorageSettingsPanelView.h"
#include "platform/base/Bookmark.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::settings::data::ui {
namespace {

using vault::testing::TempFolder;

class StorageSettingsPanelViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  StorageSettingsPanelViewTest() : defaults("storage-view-test", settingsFolder.path()) {
    StoragePorts ports{.defaults = &defaults,
                       .chooseFolder = []() -> kf::Task<std::optional<exporting::ChosenFolder>> {
                         co_return std::nullopt;
                       },
                       .temporaryFolder = root.path() / "tmp"};
    panel = std::make_shared<StorageSettingsPanel>(std::move(ports));
    view = std::make_unique<StorageSettingsPanelView>(panel, themes::Theme::fallback());
  }

  void connect(const std::filesystem::path& folder) {
    bool done = false;
    kf::spawnMain([&]() -> kf::Task<void> {
      auto connecting = panel->connectVault(folder, *kf::createBookmark(folder));
      co_await std::move(connecting);
      done = true;
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 10.0));
  }

  TempFolder root;
  TempFolder settingsFolder;
  kf::Defaults defaults;
  std::shared_ptr<StorageSettingsPanel> panel;
  std::unique_ptr<StorageSettingsPanelView> view;
};

TEST_F(StorageSettingsPanelViewTest, showsTheInternalDefaultThenTheChosenFolder) {
  EXPECT_EQ(view->locationLabel().get_text(), "Internal default (sandbox-protected)");
  EXPECT_TRUE(view->moveToExternalButton().get_visible());
  EXPECT_FALSE(view->relocateButton().get_visible());
  EXPECT_FALSE(view->outcomeLabel().get_visible());

  const auto folder = root.path() / "Notes";
  std::filesystem::create_directories(folder);
  connect(folder);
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
  panel->askToMoveBack();
  ASSERT_NE(view->moveBackAlert(), nullptr);
  EXPECT_EQ(view->moveBackAlert()->property_text().get_value(),
            "Move Vault Back to Internal Default?");
  view->moveBackAlert()->response(Gtk::ResponseType::CANCEL);
  EXPECT_FALSE(panel->state().showDisconnectConfirm);
  EXPECT_EQ(view->moveBackAlert(), nullptr);
  EXPECT_FALSE(panel->state().isMigrating);
  EXPECT_FALSE(panel->state().migrationResult);
}

}  // namespace
}  // namespace kestrow::settings::data::ui
