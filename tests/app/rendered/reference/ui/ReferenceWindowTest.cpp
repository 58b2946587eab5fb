#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include "app/automation/NoteAutomationService.h"
#include "app/rendered/motion/linux/GtkLiveActivity.h"
#include "app/rendered/multiplex/ui/MultiplexedRenderedPane.h"
#include "app/rendered/pane/ui/PaneViewHooks.h"
#include "app/rendered/reference/ReferenceWindowKey.h"
#include "app/rendered/reference/ReferenceWindowViewModel.h"
#include "app/rendered/reference/ui/ReferenceWindow.h"
#include "app/shell/AppEnvironment.h"
#include "app/vault/VaultStore.h"
#include "platform/base/MainThread.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"
#include "tests/app/rendered/pane/ui/ShownTexts.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::rendered::ui {
namespace {

using test::pumpUntil;
using test::settle;

class ReferenceWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  ReferenceWindowTest() {
    kf::markMainThread();
    std::filesystem::create_directories(folders_.root() / "Vault");
    std::ofstream(folders_.root() / "Vault" / "Plan.kestrow") << "# Goals\n+ Ship it\n";
    environment_ = folders_.environment();
  }

  void open(bool withContainer = true) {
    auto model = ReferenceWindowViewModel::create();
    if (withContainer) {
      model->environmentProvider = [this] { return environment_; };
    } else {
      model->environmentProvider = [] { return std::shared_ptr<shell::AppEnvironment>(); };
    }
    window_ = std::make_unique<ReferenceWindow>(
        ReferenceWindowKey{.vaultPath = u"Plan"}, std::move(model),
        ReferenceWindow::Hooks{
            .renamed =
                [this](const ReferenceWindowKey& from, const ReferenceWindowKey& to) {
                  events_.push_back("renamed " + kf::toUtf8(from.vaultPath) + " -> " +
                                    kf::toUtf8(to.vaultPath));
                },
            .closed =
                [this](const ReferenceWindowKey& key) {
                  events_.push_back("closed " + kf::toUtf8(key.vaultPath));
                }});
    window_->set_default_size(700, 800);
    window_->present();
    ASSERT_TRUE(pumpUntil([&] { return window_->content().get_mapped(); }));
    settle();
  }

  void TearDown() override {
    if (window_) window_->destroy();
    window_.reset();
    settle();
  }

  ReferenceWindowView& content() { return window_->content(); }

  shell::testing::ShellFolders folders_;
  std::shared_ptr<shell::AppEnvironment> environment_;
  std::unique_ptr<ReferenceWindow> window_;
  std::vector<std::string> events_;
};

TEST_F(ReferenceWindowTest, ShowsTheNoteWithItsBadgeUntilItIsDeletedThenCloses) {
  open();
  EXPECT_EQ(window_->get_name(), "reference");
  EXPECT_EQ(window_->get_title(), "Plan");
  EXPECT_TRUE(content().isBadgeShown());
  ASSERT_TRUE(pumpUntil([&] { return test::showsText(content(), "Ship it"); }));
  EXPECT_TRUE(test::showsText(content(), "Reference"));

  // The toolbar's button shows the note in the main window through the automation.
  g_signal_emit_by_name(content().toolbar().editButton().gobj(), "clicked");
  EXPECT_EQ(environment_->noteAutomationService()->takePendingSelectVaultPath(),
            std::optional<kf::Text>(u"Plan"));

  environment_->vaultStore().remove(u"Plan");
  ASSERT_TRUE(pumpUntil([&] { return test::showsText(content(), "Note Not Available"); }));
  EXPECT_TRUE(test::showsText(content(), "This note has been deleted or moved."));
  EXPECT_FALSE(content().isBadgeShown());
  EXPECT_EQ(window_->get_title(), "Plan");
  g_signal_emit_by_name(content().closeButton().gobj(), "clicked");
  settle();
  EXPECT_FALSE(window_->get_visible());
  EXPECT_EQ(events_, (std::vector<std::string>{"closed Plan"}));
}

TEST_F(ReferenceWindowTest, AFollowedRenameRewritesTheWindowsKey) {
  open();
  environment_->vaultStore().renameNote(u"Plan", u"Work/Plan");
  ASSERT_TRUE(pumpUntil([&] { return window_->key().vaultPath == u"Work/Plan"; }));
  EXPECT_EQ(events_, (std::vector<std::string>{"renamed Plan -> Work/Plan"}));
  EXPECT_TRUE(content().isBadgeShown());
}

TEST_F(ReferenceWindowTest, WithoutAContainerTheWindowSaysTheNoteIsNotAvailable) {
  open(false);
  EXPECT_TRUE(test::showsText(content(), "Note Not Available"));
  EXPECT_FALSE(content().isBadgeShown());
}

TEST_F(ReferenceWindowTest, ResizingTheWindowIsALiveResizeOfItsPaneUntilTheWindowGoes) {
  open();
  ASSERT_NE(content().pane(), nullptr);
  const auto paneWindow = platform::windowIDOf(*content().pane());
  ASSERT_TRUE(paneWindow);
  platform::GtkLiveResizeDetector& detector = applicationLiveResizeDetector();
  std::vector<std::string> heard;
  auto started = detector.events().willStartLiveResize.connect([&](WindowID window) {
    if (window == *paneWindow) heard.push_back("start");
  });
  auto ended = detector.events().didEndLiveResize.connect([&](WindowID window) {
    if (window == *paneWindow) heard.push_back("end");
  });

  detector.sizeChanged(*window_, 640, 760);
  EXPECT_TRUE(detector.isLiveResizing(*window_));
  // Gone in the middle of a resize, the window ends it rather than leave the pane frozen.
  window_.reset();
  settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"start", "end"}));
  started.disconnect();
  ended.disconnect();
}

}  // namespace
}  // namespace kestrow::rendered::ui
