/*
 * Shows the spelling menu as a GTK popover over a real window and checks its labels, its place and
 * the choice it reports. Choices are made by activating the popover's actions by name, so no
 * pointer input is needed. The view under the popover is a web view where zoom and editing
 * commands matter, and a plain label where they must be absent.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "app/editor/spelling/ui/SpellingMenuPopover.h"

namespace kestrow::editor::ui {
namespace {

using Kind = SpellingMenuItem::Kind;

// An item left at its defaults is a separator. Counted from 0 with separators included, the
// guesses are 0 and 1, Learn Spelling is 3 and Copy is 6.
const SpellingMenu menu{
    .title = u"Spelling",
    .items = {{.kind = Kind::guess, .title = u"the"},
              {.kind = Kind::guess, .title = u"ten"},
              {},
              {.kind = Kind::learn, .title = u"Learn Spelling"},
              {.kind = Kind::ignore, .title = u"Ignore Spelling"},
              {},
              {.kind = Kind::editing, .title = u"Copy", .command = EditingCommand::copy}}};

class SpellingMenuPopoverTest : public ::testing::Test {
 protected:
  // gtk_init_check returns false without a display instead of ending the program, so the failure
  // can be reported with a reason.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "needs a display"; }

  void SetUp() override {
    window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  }
  void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

  void show(GtkWidget* view) {
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    // Handles the events already waiting, without blocking for new ones, so that the window has
    // dealt with being presented before a popover is shown.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // The labels of the popover's model, sections separated by "|".
  static std::vector<std::string> labels(GtkWidget* popover) {
    std::vector<std::string> result;
    GMenuModel* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover));
    // Each separator of the menu ends a section of the model, so the sections are walked in order
    // and a bar is put before each one but the first.
    for (int section = 0; section < g_menu_model_get_n_items(model); ++section) {
      if (section > 0) result.emplace_back("|");
      GMenuModel* items = g_menu_model_get_item_link(model, section, G_MENU_LINK_SECTION);
      for (int item = 0; item < g_menu_model_get_n_items(items); ++item) {
        char* label = nullptr;
        // The label is a newly allocated copy, so it is freed once the string has taken its text;
        // the section's model is likewise a reference to give back.
        g_menu_model_get_item_attribute(items, item, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        result.emplace_back(label);
        g_free(label);
      }
      g_object_unref(items);
    }
    return result;
  }

  GtkWidget* window = nullptr;
};

TEST_F(SpellingMenuPopoverTest, popsUpTheMenuAtTheZoomedPointAndReportsTheChoice) {
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr));
  // At zoom 2 the page's point (40, 12) lies at (80, 24) in the widget, which the popover has to
  // point to.
  webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 2.0);
  show(view);
  SpellingMenuPopover popover(view);
  EXPECT_TRUE(popover.supports(EditingCommand::paste));

  std::optional<SpellingMenuItem> chosen;
  popover.present(menu, 40, 12, [&](const SpellingMenuItem& item) { chosen = item; });
  ASSERT_NE(popover.popover(), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(popover.popover()));
  EXPECT_EQ(labels(popover.popover()),
            (std::vector<std::string>{"the", "ten", "|", "Learn Spelling", "Ignore Spelling", "|",
                                      "Copy"}));
  GdkRectangle point{};
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(popover.popover()), &point));
  EXPECT_EQ(point.x, 80);
  EXPECT_EQ(point.y, 24);

  // Items are numbered in the menu's order, separators included.
  gtk_widget_activate_action(popover.popover(), "spelling.choose", "u", 3u);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->kind, Kind::learn);
}

TEST_F(SpellingMenuPopoverTest, aDisabledItemCannotBeChosen) {
  GtkWidget* view = gtk_label_new("page");
  show(view);
  SpellingMenuPopover popover(view);
  EXPECT_FALSE(popover.supports(EditingCommand::copy));  // no web view: no editing commands
  int chosen = 0;
  popover.present(
      {.items = {{.kind = Kind::noGuesses, .title = u"No Guesses Found", .isEnabled = false}}}, 5,
      5, [&](const SpellingMenuItem&) { ++chosen; });
  EXPECT_EQ(labels(popover.popover()), std::vector<std::string>{"No Guesses Found"});
  // Disabled items use an action of their own name, and activating it must not reach the callback,
  // so the count stays 0.
  gtk_widget_activate_action(popover.popover(), "spelling.disabled", nullptr);
  EXPECT_EQ(chosen, 0);
}

TEST_F(SpellingMenuPopoverTest, showsNothingOnceTheViewLeavesItsWindow) {
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr));
  g_object_ref_sink(view);  // ours, so it outlives its place in the window
  show(view);
  SpellingMenuPopover popover(view);
  popover.present(menu, 1, 1, [](const SpellingMenuItem&) {});
  ASSERT_NE(popover.popover(), nullptr);

  // Taking the view out of the window must drop the popover at once, while the test's own
  // reference keeps the view alive.
  gtk_window_set_child(GTK_WINDOW(window), nullptr);
  EXPECT_EQ(popover.popover(), nullptr);
  // Without a window there is nothing to show the menu in, so presenting again leaves no popover.
  popover.present(menu, 1, 1, [](const SpellingMenuItem&) {});
  EXPECT_EQ(popover.popover(), nullptr);
  // Support for editing commands depends on the view being a web view, not on its being in a
  // window.
  EXPECT_TRUE(popover.supports(EditingCommand::copy));
  g_object_unref(view);  // the popover may outlive the view: it holds it weakly
}

}  // namespace
}  // namespace kestrow::editor::ui
