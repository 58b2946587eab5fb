/*
 * Drives a real GTK application and window through a menu bar and checks what the bar exports:
 * action states, accelerators and the menu model. The fixture builds a window with two entries,
 * publishes command values on their focus scopes, then creates the bar over a shortcut store.
 * Tests change one input, such as focus, a binding, a published value or a window title, run the
 * main loop, and read the result back through GIO and GTK calls. Actions are triggered through the
 * application's action group, and the published lambdas record the calls in fixture fields.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/commands/menu/ui/AppMenuBar.h"
#include "app/commands/ui/FocusedValuePublishing.h"
#include "app/commands/ui/FocusedValueTracker.h"
#include "app/shortcuts/ShortcutStore.h"
#include "platform/base/Defaults.h"
#include "tests/app/shortcuts/FakeKeyLayout.h"

namespace kestrow::commands::ui {
namespace {

using shortcuts::AppAction;

// Runs what is pending without blocking and stops as soon as nothing is. The cap of 50 turns keeps
// a source that is always ready from hanging the test.
void turnLoop() {
  for (int turn = 0; turn < 50 && g_main_context_pending(nullptr); ++turn) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

// GTK hands over a null-terminated array, so the strings are copied before g_strfreev releases it.
// An action without accelerators gives an empty vector.
std::vector<std::string> accelsOf(GtkApplication* application, const char* action) {
  std::vector<std::string> found;
  char** accels = gtk_application_get_accels_for_action(application, action);
  for (char** accel = accels; *accel != nullptr; ++accel) found.emplace_back(*accel);
  g_strfreev(accels);
  return found;
}

// An item without a label gives an empty string, the same result as an empty label.
std::string labelAt(GMenuModel* model, int index) {
  char* label = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &label))
    return {};
  std::string text = label;
  g_free(label);
  return text;
}

// The link comes with a reference that the caller must release, and is null when the item has no
// submenu.
GMenuModel* submenuAt(GMenuModel* model, int index) {
  return g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU);
}

// An application window holding two fields, the first publishing the formatting command.
class AppMenuBarTest : public ::testing::Test {
 protected:
  // The order matters: the key layout is installed before the bar exists, and both publishers and
  // the presented window are in place when the bar is built. The last loop turn lets queued work
  // finish before a test body reads anything.
  AppMenuBarTest() {
    shortcuts::setCurrentKeyLayout(&layout);
    // Non-unique means the application does not claim its name on the session bus, so another
    // running instance cannot take over.
    application = gtk_application_new("com.norv.Kestrow.MenuBarTest", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "startup", G_CALLBACK(+[](GApplication*) {}), nullptr);
    // Registration emits startup, which GTK requires before windows are added to the application.
    EXPECT_TRUE(g_application_register(G_APPLICATION(application), nullptr, nullptr));
    window = gtk_application_window_new(application);
    gtk_widget_set_name(window, "main");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    editorField = gtk_entry_new();
    otherField = gtk_entry_new();
    gtk_box_append(GTK_BOX(box), editorField);
    gtk_box_append(GTK_BOX(box), otherField);
    gtk_window_set_child(GTK_WINDOW(window), box);
    focusedValueScope(window)->publish<CreateNoteKey>([this] { ++notesCreated; });
    focusedValueScope(editorField)->publish<FormatEditorCommandKey>([this](AppAction action) {
      applied.push_back(action);
    });
    gtk_window_present(GTK_WINDOW(window));
    bar = std::make_unique<AppMenuBar>(AppMenuBar::Inputs{.application = application,
                                                          .store = &store,
                                                          .settings = &settings,
                                                          .openMainWindow = {},
                                                          .showMainWindow = {},
                                                          .updateCommand = std::nullopt});
    turnLoop();
  }
  ~AppMenuBarTest() override {
    // The bar goes first, while the window and application it was built with still exist. The
    // layout pointer is cleared last, before the layout member itself is destroyed after this
    // body.
    bar.reset();
    gtk_window_destroy(GTK_WINDOW(window));
    turnLoop();
    g_object_unref(application);
    shortcuts::setCurrentKeyLayout(nullptr);
  }

  // Takes the bare action name, without the "app." prefix that menu items and accelerator lookups
  // use.
  bool enabled(const char* name) {
    return g_action_group_get_action_enabled(G_ACTION_GROUP(application), name) != FALSE;
  }
  void focus(GtkWidget* widget) {
    gtk_widget_grab_focus(widget);
    turnLoop();
  }

  // Gives text to just two key codes; 0x25 reads as "l", which the Shift binding test relies on.
  shortcuts::testing::FakeKeyLayout layout{{{shortcuts::keycode::b, "b"}, {0x25, "l"}}};
  // Must stay declared before the store, whose initializer uses it.
  kf::Defaults settings{"", "/nonexistent"};
  shortcuts::ShortcutStore store{settings};
  GtkApplication* application = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* editorField = nullptr;
  GtkWidget* otherField = nullptr;
  std::unique_ptr<AppMenuBar> bar;
  int notesCreated = 0;
  std::vector<AppAction> applied;
};

TEST_F(AppMenuBarTest, theActionsFollowTheFocusedWidgetsValues) {
  focus(editorField);
  // A GtkEntry delegates focus to its inner text widget, so the focused widget is a child of the
  // one that published the value.
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), gtk_widget_get_first_child(editorField))
      << "the entry's text holds the focus";
  EXPECT_TRUE(enabled("toggle-bold"));
  EXPECT_TRUE(enabled("new-note")) << "the window's own values hold anywhere in it";
  g_action_group_activate_action(G_ACTION_GROUP(application), "toggle-bold", nullptr);
  EXPECT_EQ(applied, std::vector{AppAction::toggleBold});

  focus(otherField);
  EXPECT_FALSE(enabled("toggle-bold"));
  EXPECT_TRUE(enabled("new-note"));
  // Chosen anyway (a key pressed before the menus caught up): nothing happens.
  g_action_group_activate_action(G_ACTION_GROUP(application), "toggle-bold", nullptr);
  // The count is still 1 from the first activation, so the second added nothing.
  EXPECT_EQ(applied.size(), 1u);
  g_action_group_activate_action(G_ACTION_GROUP(application), "new-note", nullptr);
  EXPECT_EQ(notesCreated, 1);

  // A publisher that begins to offer a value while focused is seen at once.
  focusedValueScope(otherField)->publish<FormatEditorCommandKey>([](AppAction) {});
  turnLoop();
  EXPECT_TRUE(enabled("toggle-bold"));
  // Undo and Redo stay on, with nothing to undo in an empty field.
  EXPECT_TRUE(enabled("undo"));
  // No expectation follows: the step passes if activating undo on an empty field simply returns.
  g_action_group_activate_action(G_ACTION_GROUP(application), "undo", nullptr);
}

// Compares two outputs after each binding change: the accelerators registered with the application
// and the "accel" text in the menu model.
TEST_F(AppMenuBarTest, bindingsBecomeAcceleratorsAtOnceAndABareKeyIsOnlyShown) {
  // The key text a Format item shows ("accel"), none when it has no such attribute.
  const auto shownKey = [this](const std::string& detailedAction) {
    GMenuModel* model = G_MENU_MODEL(applicationMenuModel());
    std::optional<std::string> shown;
    // Index 4 is Format in the top-level order that the titles test spells out.
    GMenuModel* format = submenuAt(model, 4);
    for (int s = 0; s < g_menu_model_get_n_items(format); ++s) {
      GMenuModel* section = g_menu_model_get_item_link(format, s, G_MENU_LINK_SECTION);
      for (int i = 0; i < g_menu_model_get_n_items(section); ++i) {
        char* action = nullptr;
        char* accel = nullptr;
        g_menu_model_get_item_attribute(section, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        // The accel string is fetched only for the matching action, so it is allocated, copied and
        // freed within this branch.
        if (std::string(action) == detailedAction &&
            g_menu_model_get_item_attribute(section, i, "accel", "s", &accel)) {
          shown = accel;
          g_free(accel);
        }
        g_free(action);
      }
      g_object_unref(section);
    }
    g_object_unref(format);
    return shown;
  };
  EXPECT_EQ(accelsOf(application, "app.toggle-bold"), std::vector<std::string>{"<Control>b"});
  EXPECT_EQ(shownKey("app.toggle-bold"), "<Control>b");
  EXPECT_TRUE(accelsOf(application, "app.toggle-highlight").empty());
  // A binding taken away: no accelerator, and the item says it has no key (without the
  // attribute the toolkit would show the one it last knew).
  store.setBinding(std::nullopt, AppAction::toggleBold);
  turnLoop();
  EXPECT_TRUE(accelsOf(application, "app.toggle-bold").empty());
  // An empty string differs from nullopt here: the attribute must be present and blank.
  EXPECT_EQ(shownKey("app.toggle-bold"), "");
  store.resetAllBindings();
  turnLoop();
  EXPECT_EQ(accelsOf(application, "app.toggle-bold"), std::vector<std::string>{"<Control>b"});
  EXPECT_EQ(shownKey("app.toggle-bold"), "<Control>b");

  // Shift alone: no application accelerator (text fields keep the key), the key still shown.
  store.setBinding(shortcuts::KeyCombo{.keyCode = 0x25, .modifiers = shortcuts::modifier::shift},
                   AppAction::toggleTask);
  turnLoop();
  EXPECT_TRUE(accelsOf(application, "app.toggle-task").empty());
  // Key code 0x25 becomes "l" through the fake layout, and the modifier is written in front of it.
  EXPECT_EQ(shownKey("app.toggle-task"), "<Shift>l");
}

TEST_F(AppMenuBarTest, theModelShowsTheMenusAndTheWindowsTitlesEscaped) {
  GMenuModel* model = G_MENU_MODEL(applicationMenuModel());
  std::vector<std::string> titles;
  for (int index = 0; index < g_menu_model_get_n_items(model); ++index) {
    titles.push_back(labelAt(model, index));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Kestrow", "File", "Edit", "View", "Format", "Note",
                                              "Capture", "Window", "Help"}));
  // A submenu's entries: the nine pin slots, and a dimmed placeholder where no note is pinned.
  // The placeholder, and a submenu that cannot be used (no window publishes the slots or the
  // pinned notes here), name a disabled action: the toolkit draws them insensitive.
  const auto disabledActionOf = [this](GMenuModel* section, int index) {
    gchar* action = nullptr;
    if (!g_menu_model_get_item_attribute(section, index, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
      return false;
    }
    // Menu items carry the prefixed name while the action group knows the bare one, so "app.undo"
    // is looked up as "undo".
    const std::string name = std::string(action).substr(std::string_view("app.").size());
    g_free(action);
    return !enabled(name.c_str());
  };
  GMenuModel* noteMenu = submenuAt(model, 5);
  GMenuModel* noteSection = g_menu_model_get_item_link(noteMenu, 0, G_MENU_LINK_SECTION);
  EXPECT_EQ(labelAt(noteSection, 1), "Pin to Slot");
  GMenuModel* slots = g_menu_model_get_item_link(noteSection, 1, G_MENU_LINK_SUBMENU);
  // Stops the test here if the link is missing, since the following calls need a real model.
  ASSERT_NE(slots, nullptr);
  GMenuModel* slotSection = g_menu_model_get_item_link(slots, 0, G_MENU_LINK_SECTION);
  EXPECT_EQ(g_menu_model_get_n_items(slotSection), 9);
  EXPECT_EQ(labelAt(slotSection, 8), "Pin to Slot 9");
  GMenuModel* moving = g_menu_model_get_item_link(noteMenu, 1, G_MENU_LINK_SECTION);
  EXPECT_EQ(labelAt(moving, 2), "Jump to Pinned");
  GMenuModel* jump = g_menu_model_get_item_link(moving, 2, G_MENU_LINK_SUBMENU);
  ASSERT_NE(jump, nullptr);
  GMenuModel* jumpSection = g_menu_model_get_item_link(jump, 0, G_MENU_LINK_SECTION);
  EXPECT_EQ(labelAt(jumpSection, 0), "No Pinned Notes");
  EXPECT_TRUE(disabledActionOf(jumpSection, 0));
  EXPECT_TRUE(disabledActionOf(noteSection, 1));
  EXPECT_TRUE(disabledActionOf(moving, 2));
  // Each link fetched above holds its own reference, released here; the top-level model is left
  // alone.
  for (GMenuModel* held : {jumpSection, jump, moving, slotSection, slots, noteSection, noteMenu}) {
    g_object_unref(held);
  }
  // Once a window offers the slots, their submenu opens: it names no action.
  focusedValueScope(window)->publish<PinNoteToSlotKey>([](int64_t) {});
  turnLoop();
  // The links are fetched again because the earlier ones were released and the menu may have been
  // rebuilt since.
  noteMenu = submenuAt(model, 5);
  noteSection = g_menu_model_get_item_link(noteMenu, 0, G_MENU_LINK_SECTION);
  EXPECT_EQ(labelAt(noteSection, 1), "Pin to Slot");
  EXPECT_FALSE(disabledActionOf(noteSection, 1));
  gchar* slotsAction = nullptr;
  // Stricter than the check above, which would also pass for an item naming an enabled action. The
  // pointer stays null when the attribute is absent, and g_free accepts null.
  EXPECT_FALSE(
      g_menu_model_get_item_attribute(noteSection, 1, G_MENU_ATTRIBUTE_ACTION, "s", &slotsAction));
  g_free(slotsAction);
  g_object_unref(noteSection);
  g_object_unref(noteMenu);
  // Every application window shows the same menus as its menu bar, but one that shows them in
  // a bar of its own.
  EXPECT_EQ(gtk_application_get_menubar(application), model);
  EXPECT_TRUE(gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(window)));
  // Created without an application so that it can be marked before it is added.
  auto* own = GTK_WIDGET(g_object_new(GTK_TYPE_APPLICATION_WINDOW, nullptr));
  markOwnMenuBar(GTK_WINDOW(own));
  gtk_application_add_window(application, GTK_WINDOW(own));
  EXPECT_FALSE(gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(own)));
  gtk_window_destroy(GTK_WINDOW(own));

  gtk_window_set_title(GTK_WINDOW(window), "my_note");
  turnLoop();
  GMenuModel* windowMenu = submenuAt(model, 7);
  // The fourth item is the section listing windows; it holds one entry, as the second window has
  // been destroyed.
  ASSERT_EQ(g_menu_model_get_n_items(windowMenu), 4);
  GMenuModel* list = g_menu_model_get_item_link(windowMenu, 3, G_MENU_LINK_SECTION);
  ASSERT_EQ(g_menu_model_get_n_items(list), 1);
  // A single underscore in a GTK menu label marks a mnemonic, so a literal one is doubled.
  EXPECT_EQ(labelAt(list, 0), "my__note");
  // The label changes in place: the menus keep their shape.
  gtk_window_set_title(GTK_WINDOW(window), "Plan");
  turnLoop();
  EXPECT_EQ(g_menu_model_get_n_items(model), 9);
  // Reads through the section fetched before the title changed, so a replaced section would still
  // show the old label.
  EXPECT_EQ(labelAt(list, 0), "Plan");
  g_object_unref(list);
  g_object_unref(windowMenu);
}

}  // namespace
}  // namespace kestrow::commands::ui

int main(int argc, char** argv) {
  // The fixture creates widgets, so GTK must be initialized before any test runs.
  gtk_init();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
