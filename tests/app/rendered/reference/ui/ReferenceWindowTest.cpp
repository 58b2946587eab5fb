/*
 * Drives a real GTK reference window over a vault that holds one note, Plan, and checks what it
 * shows, where its parts sit and which callbacks it fires. The fixture writes the note and makes
 * the environment; open() then builds the window with a provider for that environment and two
 * hooks that write to events_, the log the tests compare. Changes to the vault and emitted button
 * clicks are followed by pumping the main loop until the window shows the outcome. The last test
 * listens to the application's live-resize detector instead.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include "app/automation/NoteAutomationService.h"
#include "app/commands/menu/ui/AppMenuBar.h"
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
    // gtk_init() starts only the C library; gtkmm's own type tables have to be set up as well
    // before C objects can be wrapped as C++ widgets.
    Gtk::init_gtkmm_internals();
    // The program's menus, as the window's row of menus shows them.
    GMenu* menus = commands::ui::applicationMenuModel();
    // Filled only while it is empty, so a model that already has items does not get a second Note
    // menu.
    if (g_menu_model_get_n_items(G_MENU_MODEL(menus)) == 0) {
      GMenu* note = g_menu_new();
      g_menu_append(note, "Open in Reference Window", "app.open-reference");
      g_menu_append_submenu(menus, "Note", G_MENU_MODEL(note));
      // The submenu's item holds its own reference to the model, so this drops only the one
      // g_menu_new() gave.
      g_object_unref(note);
    }
  }

  // The note lies on disk before the environment is made, so the environment starts on a vault
  // that already holds it.
  ReferenceWindowTest() {
    kf::markMainThread();
    std::filesystem::create_directories(folders_.root() / "Vault");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // anything can read the note.
    std::ofstream(folders_.root() / "Vault" / "Plan.kestrow") << "# Goals\n+ Ship it\n";
    environment_ = folders_.environment();
  }

  // Returns void because ASSERT_TRUE needs that. A failed assertion in here ends open() alone; the
  // calling test still goes on.
  void open(bool withContainer = true) {
    auto model = ReferenceWindowViewModel::create();
    if (withContainer) {
      model->environmentProvider = [this] { return environment_; };
    } else {
      // A provider that answers null is how the window comes to have no container.
      model->environmentProvider = [] { return std::shared_ptr<shell::AppEnvironment>(); };
    }
    // Both hooks capture the fixture and write to events_, so the window must not outlive it.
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
    // Sizes and picking mean something only once the content is mapped, so the tests start from
    // there.
    ASSERT_TRUE(pumpUntil([&] { return window_->content().get_mapped(); }));
    settle();
  }

  // The window is let go here rather than by the fixture's destructor: events_ is declared after
  // window_ and would be destroyed first, leaving the hooks with a dead log. The null check covers
  // a test that has already reset the window.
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

// Deleting the note leaves the window open with a notice in place of the text; only the click on
// its close button closes it.
TEST_F(ReferenceWindowTest, ShowsTheNoteWithItsBadgeUntilItIsDeletedThenCloses) {
  open();
  EXPECT_EQ(window_->get_name(), "reference");
  EXPECT_EQ(window_->get_title(), "Plan \u2014 Reference");
  EXPECT_TRUE(content().isBadgeShown());
  ASSERT_TRUE(pumpUntil([&] { return test::showsText(content(), "Ship it"); }));
  EXPECT_TRUE(test::showsText(content(), "Reference"));

  // The toolbar's button shows the note in the main window through the automation, which asks
  // for a main window when none is open.
  g_signal_emit_by_name(content().toolbar().editButton().gobj(), "clicked");
  EXPECT_EQ(environment_->noteAutomationService()->takePendingNewWindowVaultPath(),
            std::optional<kf::Text>(u"Plan"));

  environment_->vaultStore().remove(u"Plan");
  ASSERT_TRUE(pumpUntil([&] { return test::showsText(content(), "Note Not Available"); }));
  EXPECT_TRUE(test::showsText(content(), "This note has been deleted or moved."));
  EXPECT_FALSE(content().isBadgeShown());
  // The title still names the note after the deletion, although the badge is gone.
  EXPECT_EQ(window_->get_title(), "Plan \u2014 Reference");
  g_signal_emit_by_name(content().closeButton().gobj(), "clicked");
  settle();
  EXPECT_FALSE(window_->get_visible());
  // Comparing the whole log also shows that the deletion was not reported as a rename and that
  // closing was reported once.
  EXPECT_EQ(events_, (std::vector<std::string>{"closed Plan"}));
}

TEST_F(ReferenceWindowTest, TheEditButtonSitsAtTheBottomRightAndTheTopStripDragsTheWindow) {
  open();
  ASSERT_TRUE(pumpUntil([&] { return test::showsText(content(), "Ship it"); }));
  const double width = content().get_width();
  const double height = content().get_height();
  // Gives a widget's rectangle in the content's coordinates, so that it can be compared with the
  // content's own width and height.
  const auto boundsOf = [&](Gtk::Widget& widget) {
    graphene_rect_t bounds;
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(content().gobj()), &bounds));
    return bounds;
  };
  const graphene_rect_t button = boundsOf(content().toolbar().editButton());
  // Margins of 12 at the right and 8 at the bottom, give or take a point: in content 700 wide the
  // button ends near 688.
  EXPECT_NEAR(button.origin.x + button.size.width, width - 12, 1);
  EXPECT_NEAR(button.origin.y + button.size.height, height - 8, 1);
  EXPECT_GT(button.origin.x, width / 2);

  // The row of menus runs along the whole top edge, the note below it.
  const graphene_rect_t strip = boundsOf(content().dragStrip());
  EXPECT_EQ(strip.origin.y, 0);
  EXPECT_EQ(strip.size.width, width);
  EXPECT_GT(strip.size.height, 0);
  // The pane begins exactly where the strip ends, with neither a gap nor an overlap.
  EXPECT_EQ(boundsOf(*content().pane()).origin.y, strip.size.height);

  // What a press lands on: the row at the top (under the badge too, and in the corner of the
  // hidden window buttons); the note, not the toolbar, beside the button.
  struct Case {
    const char* where;
    double x;
    double y;
    Gtk::Widget* expected;
  };
  const double buttonMiddle = button.origin.y + button.size.height / 2;
  const double top = strip.size.height / 2;
  // A null expectation stands for the note itself, which is checked by ancestry below instead of
  // against one widget.
  const Case cases[] = {
      {.where = "window buttons' corner", .x = 20, .y = top, .expected = &content().dragStrip()},
      {.where = "under the badge", .x = width - 40, .y = top, .expected = &content().dragStrip()},
      {.where = "left of the button", .x = 40, .y = buttonMiddle, .expected = nullptr},
      {.where = "the button",
       .x = button.origin.x + button.size.width / 2,
       .y = buttonMiddle,
       .expected = &content().toolbar().editButton()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Gtk::Widget* picked = content().pick(c.x, c.y);
    ASSERT_NE(picked, nullptr);
    if (c.expected != nullptr) {
      // pick() returns the deepest widget at the point, which may be a child of the expected one,
      // such as a button's label.
      EXPECT_TRUE(picked == c.expected || picked->is_ancestor(*c.expected));
    } else {
      // The toolbar must let presses beside its button through to the note underneath.
      EXPECT_FALSE(picked->is_ancestor(content().toolbar()) || picked == &content().toolbar());
      EXPECT_TRUE(picked->is_ancestor(*content().pane()));
    }
  }
}

// The rename goes through the store, and the window follows it: its key changes, the hook hears
// the old and the new path, and the badge stays.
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
  // Looked up while the pane still exists, as the handlers need the ID after the window is gone.
  const auto paneWindow = platform::windowIDOf(*content().pane());
  ASSERT_TRUE(paneWindow);
  platform::GtkLiveResizeDetector& detector = applicationLiveResizeDetector();
  std::vector<std::string> heard;
  // The detector serves the whole application, so the handlers keep only the events of this pane's
  // window.
  auto started = detector.events().willStartLiveResize.connect([&](WindowID window) {
    if (window == *paneWindow) heard.push_back("start");
  });
  auto ended = detector.events().didEndLiveResize.connect([&](WindowID window) {
    if (window == *paneWindow) heard.push_back("end");
  });

  // Reports a size other than the 700 by 800 the window was opened with, which is enough to begin
  // a live resize.
  detector.sizeChanged(*window_, 640, 760);
  EXPECT_TRUE(detector.isLiveResizing(*window_));
  // Gone in the middle of a resize, the window ends it rather than leave the pane frozen.
  window_.reset();
  settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"start", "end"}));
  // The handlers write to the local list, and the detector lives on after this test, so they must
  // be disconnected before the list goes.
  started.disconnect();
  ended.disconnect();
}

}  // namespace
}  // namespace kestrow::rendered::ui
