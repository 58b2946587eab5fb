/*
 * Builds the real theme picker widget tree on a real registry and manager, then checks what a user
 * would see: its parts, labels, tiles and selection. Each test first writes its preferences into
 * the store and then calls open(), which chains manager, model and view. Changes are made through
 * clicks, the toggle or the registry's observables. The picker rebuilds itself later from the main
 * loop, so settle() has to run before the tree is read again. The helpers walk the live widgets,
 * so widget names and label texts are part of what these tests fix.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "app/themes/ui/ThemeGridView.h"
#include "app/themes/ui/ThemePickerView.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"

namespace kestrow::themes::ui {
namespace {

namespace fs = std::filesystem;

// Records the folders instead of opening a file manager, so a test can compare the exact calls.
class FakeRevealer final : public FolderRevealer {
 public:
  void revealFolder(const fs::path& folder) override { revealed.push_back(folder); }
  std::vector<fs::path> revealed;
};

// Depth-first, in visual order.
void visit(Gtk::Widget& widget, const std::function<void(Gtk::Widget&)>& action) {
  // The action sees the starting widget too, and a parent before its children. The next sibling is
  // read only after the child's subtree is done, so an action must not remove widgets from the
  // tree.
  action(widget);
  for (Gtk::Widget* child = widget.get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    visit(*child, action);
  }
}

// Emits the signal directly, so the button needs no window, focus or pointer. The handlers have
// run when this returns; what they schedule has not.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

class ThemePickerViewTest : public ::testing::Test {
 protected:
  // GTK must be initialised before the first widget exists, and once is enough for the suite.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();  // what Gtk::Application does in the application
  }

  // The registry receives colors_ here, so colors_ has to stay declared above registry_: members
  // are constructed in declaration order.
  ThemePickerViewTest() : registry_(KESTROW_SOURCE_THEMES_DIR, colors_) {}

  // Preferences a test wants at start go into store_ before this call. Each object is built on the
  // one before it.
  ThemePickerView& open() {
    manager_ = std::make_unique<ThemeManager>(store_, registry_, desktop_, app_);
    model_ = std::make_unique<ThemePickerModel>(*manager_, registry_, revealer_);
    view_ = std::make_unique<ThemePickerView>(*model_, colors_);
    return *view_;
  }

  // Lets a scheduled rebuild run.
  static void settle() { kf::FakeMainLoopClock::settle(); }

  std::vector<std::string> texts() {
    std::vector<std::string> result;
    visit(*view_, [&](Gtk::Widget& widget) {
      if (auto* text = dynamic_cast<Gtk::Label*>(&widget)) result.push_back(text->get_text());
    });
    return result;
  }
  // The names of the picker's top-level parts, in order.
  std::vector<std::string> parts() {
    std::vector<std::string> result;
    for (Gtk::Widget* child = view_->get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
      result.push_back(child->get_name());
    }
    return result;
  }
  // Returns null when no button has the title, and the last one in visual order when several do.
  Gtk::Button* buttonLabelled(const std::string& title) {
    Gtk::Button* found = nullptr;
    visit(*view_, [&](Gtk::Widget& widget) {
      auto* button = dynamic_cast<Gtk::Button*>(&widget);
      if (button != nullptr && std::string(button->get_label()) == title) found = button;
    });
    return found;
  }
  std::vector<ThemeGridView*> grids() {
    // Only the grids in the widget tree: what the picker shows.
    std::vector<ThemeGridView*> result;
    visit(*view_, [&](Gtk::Widget& widget) {
      if (auto* grid = dynamic_cast<ThemeGridView*>(&widget)) result.push_back(grid);
    });
    // The view's own list must hold the same grids in the same order, so a stale or hidden grid
    // left in it fails every test that calls this.
    EXPECT_EQ(result, view_->grids());
    return result;
  }
  static std::vector<kf::Text> selectedIds(const ThemeGridView& grid) {
    std::vector<kf::Text> ids;
    for (const auto& tile : grid.tiles()) {
      if (tile->isSelected()) ids.push_back(tile->theme().id);
    }
    return ids;
  }

  SystemColors colors_;
  ThemeRegistry registry_;
  kf::Defaults store_{"themes-test", "/nonexistent/kestrow-theme-picker-view-test"};
  LightSystemAppearance desktop_;
  IgnoredAppAppearance app_;
  FakeRevealer revealer_;
  // Declared in dependency order: destruction runs backwards, so the view goes before the model
  // and the model before the manager.
  std::unique_ptr<ThemeManager> manager_;
  std::unique_ptr<ThemePickerModel> model_;
  std::unique_ptr<ThemePickerView> view_;
};

// Neither the follow setting nor a light theme is stored, so this also fixes the defaults:
// following the system, with system-light selected.
TEST_F(ThemePickerViewTest, followingWithEverythingLoadedShowsNoBoxes) {
  store_.set("themeDarkId", "dracula");
  open();
  EXPECT_EQ(parts(), (std::vector<std::string>{"follow-system", "theme-grids"}));
  const auto shown = texts();
  // A fatal check, because the indexing below would read past the end of a shorter list.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0], "Follow System Appearance");
  EXPECT_EQ(shown[1], "Light Theme");
  EXPECT_EQ(shown[2], "Dark Theme");
  const auto tileGrids = grids();
  ASSERT_EQ(tileGrids.size(), 2u);
  EXPECT_EQ(tileGrids[0]->tiles().size(), 10u);
  EXPECT_EQ(selectedIds(*tileGrids[0]), std::vector<kf::Text>{u"system-light"});
  EXPECT_EQ(selectedIds(*tileGrids[1]), std::vector<kf::Text>{u"dracula"});
}

TEST_F(ThemePickerViewTest, aMissingLightThemeOffersTheSystemLightTheme) {
  store_.set("themeLightId", "ocean");
  open();
  EXPECT_EQ(parts(),
            (std::vector<std::string>{"follow-system", "missing-selections", "theme-grids"}));
  const auto shown = texts();
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[1], "Missing theme: ocean");
  EXPECT_EQ(shown[2], "Used as the light theme when following system appearance.");
  EXPECT_EQ(shown[3], "Use System Light");

  Gtk::Button* reset = buttonLabelled("Use System Light");
  // Stops the test here, since click() dereferences the button.
  ASSERT_NE(reset, nullptr);
  click(*reset);
  // The click changes the setting at once, but the box disappears only with the rebuild.
  settle();
  EXPECT_EQ(manager_->lightThemeId(), u"system-light");
  EXPECT_EQ(parts(), (std::vector<std::string>{"follow-system", "theme-grids"}));
}

TEST_F(ThemePickerViewTest, bothMissingListsTheLightRowFirst) {
  store_.set("themeLightId", "sea");
  store_.set("themeDarkId", "ocean");
  open();
  std::vector<std::string> rows;
  visit(*view_, [&](Gtk::Widget& widget) {
    // Keeps just the direct children of the box, one per missing theme. A row's name joins its
    // role and the missing id, as in "light-sea".
    if (widget.get_parent() != nullptr && widget.get_parent()->get_name() == "missing-selections") {
      rows.push_back(widget.get_name());
    }
  });
  EXPECT_EQ(rows, (std::vector<std::string>{"light-sea", "dark-ocean"}));
  EXPECT_NE(buttonLabelled("Use System Dark"), nullptr);
}

// With following off, one stored id serves both grids, so at most one of them shows a selection.
// Picking an installed theme also removes the box for the missing one.
TEST_F(ThemePickerViewTest, fixedModeGridsShareTheSelection) {
  store_.set("themeFollowSystem", false);
  store_.set("themeSelectedId", "ocean");
  open();
  auto shown = texts();
  EXPECT_EQ(shown[2], "Used as the currently selected theme.");
  EXPECT_EQ(shown[3], "Use System Light");
  EXPECT_EQ(shown[4], "Light");
  EXPECT_EQ(shown[5], "Dark");

  auto tileGrids = grids();
  ASSERT_EQ(tileGrids.size(), 2u);
  click(*tileGrids[1]->tiles()[2]);
  settle();
  // The rebuild may have replaced the grid widgets, so the pointers are fetched again before use.
  tileGrids = grids();
  EXPECT_TRUE(selectedIds(*tileGrids[0]).empty());
  ASSERT_EQ(selectedIds(*tileGrids[1]).size(), 1u);
  EXPECT_EQ(selectedIds(*tileGrids[1])[0], manager_->selectedThemeId());
  EXPECT_EQ(parts(), (std::vector<std::string>{"follow-system", "theme-grids"}));

  click(*tileGrids[0]->tiles()[1]);
  settle();
  tileGrids = grids();
  EXPECT_EQ(selectedIds(*tileGrids[0]), std::vector<kf::Text>{u"gruvbox-light"});
  EXPECT_TRUE(selectedIds(*tileGrids[1]).empty());
}

TEST_F(ThemePickerViewTest, switchingTheToggleChangesTheGrids) {
  open();
  Gtk::Switch* toggle = nullptr;
  visit(*view_, [&](Gtk::Widget& widget) {
    if (auto* found = dynamic_cast<Gtk::Switch*>(&widget)) toggle = found;
  });
  ASSERT_NE(toggle, nullptr);
  // A screen reader hears the title beside it, not the switch's type.
  char* wrong = gtk_test_accessible_check_property(
      GTK_ACCESSIBLE(toggle->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Follow System Appearance");
  // The GTK check returns null when the label matches and otherwise a new string with the actual
  // value, which becomes the failure message.
  EXPECT_EQ(wrong, nullptr) << (wrong != nullptr ? wrong : "");
  // The caller owns the string; g_free accepts null.
  g_free(wrong);
  EXPECT_TRUE(toggle->get_active());
  toggle->set_active(false);
  settle();
  EXPECT_FALSE(manager_->followSystem());
  // The first grid's heading tells the modes apart: "Light Theme" when following, "Light" when
  // fixed.
  EXPECT_EQ(texts()[1], "Light");
}

TEST_F(ThemePickerViewTest, loadErrorsAndTheFolderButtonFollowTheRegistry) {
  open();
  // Given out of alphabetical order: the picker must list the errors as they come, without sorting
  // them.
  registry_.loadDiagnostics().set({{.filename = u"b.json", .message = u"second problem"},
                                   {.filename = u"a.json", .message = u"first problem"}});
  const fs::path folder = fs::temp_directory_path() / "kestrow-picker-view-test" / "themes";
  registry_.userThemesDirectory().set(folder);
  settle();
  EXPECT_EQ(parts(), (std::vector<std::string>{"follow-system", "theme-grids", "load-errors",
                                               "themes-folder"}));
  const auto shown = texts();
  // Six texts close the picker: the heading, a file name and a message for each of two errors (1 +
  // 2 × 2), and the button's own label.
  const std::vector<std::string> tail(shown.end() - 6, shown.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Theme load errors", "b.json", "second problem",
                                            "a.json", "first problem", "Reveal Themes Folder"}));

  click(*buttonLabelled("Reveal Themes Folder"));
  EXPECT_EQ(revealer_.revealed, std::vector<fs::path>{folder});
  // Does nothing if the folder was never created, so it needs no check.
  fs::remove_all(folder.parent_path());

  // Clearing both observables must take both parts away again, not leave them empty.
  registry_.userThemesDirectory().set(std::nullopt);
  registry_.loadDiagnostics().set({});
  settle();
  EXPECT_EQ(parts(), (std::vector<std::string>{"follow-system", "theme-grids"}));
}

TEST_F(ThemePickerViewTest, tilesWrapIntoColumnsOfTheAllowedWidths) {
  open();
  Gtk::Window window;
  window.set_child(*view_);
  window.set_default_size(400, 900);
  window.present();
  settle();
  ThemeGridView* grid = grids()[0];
  int height = 0;
  int natural = 0;
  int baseline = 0;
  // GTK expects a widget to be measured before it is allocated. Both baseline results go into one
  // variable because neither is read.
  grid->measure(Gtk::Orientation::VERTICAL, 400, height, natural, baseline, baseline);
  // Ten tiles in four columns need three rows, the last holding two: 3 × 71 + 2 × 8 = 229.
  EXPECT_EQ(height, 3 * 71 + 2 * 8);
  grid->size_allocate(Gtk::Allocation(0, 0, 400, height), -1);
  // 400 points: four columns of 94 points (8 apart), ten tiles in three rows.
  const auto& tiles = grid->tiles();
  // Three gaps of 8 leave 376 of the 400 points, and 376 / 4 = 94.
  EXPECT_EQ(tiles[0]->get_width(), 94);
  // Tile 4 is the first of the second row, one tile height and one gap down.
  EXPECT_EQ(tiles[4]->get_allocation().get_y(), 71 + 8);
  EXPECT_EQ(tiles[3]->get_allocation().get_x(), 3 * (94 + 8));
  EXPECT_EQ(tiles[9]->get_allocation().get_y(), 2 * (71 + 8));
  // The fixture owns the view, while the window dies at the end of this test, so the two are
  // separated first.
  window.unset_child();
}

}  // namespace
}  // namespace kestrow::themes::ui
