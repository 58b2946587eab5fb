/*
 * Checks in a real GTK window how the focus moves among stops, buttons and a stop's menu, and
 * which keys act on a stop. The fixture builds the same column of named widgets for each focus
 * test, and moves() steps the focus through it and returns the names it landed on, so an expected
 * Tab order reads as a list. The key table at the end calls stopKey directly and needs no window.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/rendered/blocks/ui/FocusStop.h"

namespace kestrow::rendered::ui {
namespace {

// A window of stops and buttons in one column: "before", stop "outer" holding stop "inner" and a
// label, a box that is no stop holding button "inside", stop "last", then "after".
class FocusStopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "needs a display"; }

  void SetUp() override {
    window = gtk_window_new();
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), column);
    before = add(column, gtk_button_new_with_label("before"), "before");
    outer = add(column, stop(), "outer");
    inner = add(outer, stop(), "inner");
    gtk_box_append(GTK_BOX(outer), gtk_label_new("words"));
    GtkWidget* plain = add(column, newFocusStopBox(), "plain");
    inside = add(plain, gtk_button_new_with_label("inside"), "inside");
    last = add(column, stop(), "last");
    after = add(column, gtk_button_new_with_label("after"), "after");
    gtk_window_present(GTK_WINDOW(window));
    // The widgets must be mapped and have a size before a test begins: the focus tests move
    // through them, and the menu test compares against the width and height of `last`, which are 0
    // before layout.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

  // `last` holds no child, so without the size request it would have no height of its own.
  static GtkWidget* stop() {
    GtkWidget* widget = newFocusStopBox();
    makeFocusStop(widget);
    gtk_widget_set_size_request(widget, 100, 20);
    return widget;
  }
  // The name set here is what moves() reports. The child is returned so that a caller can store it
  // and also use it as the box for further children.
  static GtkWidget* add(GtkWidget* box, GtkWidget* child, const char* name) {
    gtk_widget_set_name(child, name);
    gtk_box_append(GTK_BOX(box), child);
    return child;
  }
  // The names of the widgets that hold the focus after each of `count` moves in `direction`.
  std::vector<std::string> moves(GtkDirectionType direction, int count) {
    std::vector<std::string> names;
    for (int move = 0; move < count; ++move) {
      // Moves on from the widget that has the focus now, as a Tab key press would. The result is
      // ignored: a move that finds nowhere to go still adds an entry, so the list always has
      // `count` names.
      gtk_widget_child_focus(window, direction);
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
      names.emplace_back(focus != nullptr ? gtk_widget_get_name(focus) : "none");
    }
    return names;
  }

  GtkWidget* window = nullptr;
  GtkWidget* before = nullptr;
  GtkWidget* outer = nullptr;
  GtkWidget* inner = nullptr;
  GtkWidget* inside = nullptr;
  GtkWidget* last = nullptr;
  GtkWidget* after = nullptr;
};

TEST_F(FocusStopTest, tabVisitsAStopBeforeWhatItHoldsAndShiftTabAfter) {
  ASSERT_TRUE(gtk_widget_grab_focus(before));
  // `plain` is missing from the list because a box that is no stop is passed over, while the
  // button in it is still reached.
  EXPECT_EQ(moves(GTK_DIR_TAB_FORWARD, 5),
            (std::vector<std::string>{"outer", "inner", "inside", "last", "after"}));
  // Goes on from `after`, where the forward moves ended, so five steps back lead to `before`.
  EXPECT_EQ(moves(GTK_DIR_TAB_BACKWARD, 5),
            (std::vector<std::string>{"last", "inside", "inner", "outer", "before"}));
}

TEST_F(FocusStopTest, aStopTakesTheFocusItselfAndABoxThatIsNoStopPassesItOn) {
  EXPECT_TRUE(gtk_widget_get_focusable(outer));
  ASSERT_TRUE(gtk_widget_grab_focus(outer));
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window)), outer);
  // The parent is `plain`, which cannot hold the focus itself, so the grab goes to the button
  // inside it.
  ASSERT_TRUE(gtk_widget_grab_focus(gtk_widget_get_parent(inside)));
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window)), inside);
}

TEST_F(FocusStopTest, aStopWithATargetHandsTheFocusToItInItsPlace) {
  GtkWidget* words = gtk_widget_get_last_child(outer);  // the label
  gtk_widget_set_name(words, "words");
  setFocusStopTarget(outer, words);
  EXPECT_FALSE(gtk_widget_get_focusable(outer));
  ASSERT_TRUE(gtk_widget_grab_focus(before));
  // From `before` the first step lands on the label and the second already on `inside`. Neither
  // `outer` nor `inner` is visited, although `inner` is a stop of its own.
  EXPECT_EQ(moves(GTK_DIR_TAB_FORWARD, 2), (std::vector<std::string>{"words", "inside"}));
  EXPECT_EQ(moves(GTK_DIR_TAB_BACKWARD, 2), (std::vector<std::string>{"words", "before"}));
  // A grab on the stop still succeeds, but the label ends up with the focus.
  ASSERT_TRUE(gtk_widget_grab_focus(outer));
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window)), words);
}

// The Menu key's menu points at the whole stop with the focus on its item; as it closes, the
// focus comes back to the stop.
TEST_F(FocusStopTest, aStopsMenuFromTheKeysHoldsTheFocusUntilItCloses) {
  GtkWidget* menu = gtk_popover_new();
  GtkWidget* item = gtk_button_new_with_label("Restart timer");
  gtk_popover_set_child(GTK_POPOVER(menu), item);
  // The popover is attached to the stop directly and not appended as a box child, so the test has
  // to unparent it itself before the window is destroyed.
  gtk_widget_set_parent(menu, last);
  // The stop holds the focus before the menu opens, which is the state that closing it has to
  // restore.
  gtk_widget_grab_focus(last);

  popUpStopMenu(GTK_POPOVER(menu), last, item);
  GdkRectangle pointed{};
  // The rectangle is in the coordinates of the popover's parent, here `last`, so pointing at the
  // whole stop means origin 0, 0 and the stop's own size.
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(menu), &pointed));
  EXPECT_EQ(pointed.x, 0);
  EXPECT_EQ(pointed.y, 0);
  EXPECT_EQ(pointed.width, gtk_widget_get_width(last));
  EXPECT_EQ(pointed.height, gtk_widget_get_height(last));
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window)), item);

  gtk_popover_popdown(GTK_POPOVER(menu));
  // No main loop turn lies between the popdown and this check, so the focus has to be back by the
  // time the call returns.
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window)), last);
  gtk_widget_unparent(menu);
}

// Caps Lock is ignored, while Shift or Alt turns a key that would otherwise act into `none`.
TEST(StopKeys, returnOrSpaceAloneClickCtrlReturnCtrlClicksAndCtrlCCopies) {
  struct Case {
    const char* name;
    unsigned keyval;
    GdkModifierType modifiers;
    StopKey key;
  };
  // Combining C enum values with `|` gives an integer in C++, so the combinations in the table,
  // like this zero, need a cast.
  const auto none = static_cast<GdkModifierType>(0);
  const auto ctrl = GDK_CONTROL_MASK;
  // Both Caps Lock and Shift deliver the capital `GDK_KEY_C`. The key value alone cannot separate
  // the two, and the modifiers decide: copy with Caps Lock, nothing with Shift.
  const Case cases[] = {
      {"Return", GDK_KEY_Return, none, StopKey::click},
      {"keypad Enter", GDK_KEY_KP_Enter, none, StopKey::click},
      {"Space", GDK_KEY_space, none, StopKey::click},
      {"Return with Caps Lock", GDK_KEY_Return, GDK_LOCK_MASK, StopKey::click},
      {"Ctrl+Return", GDK_KEY_Return, ctrl, StopKey::ctrlClick},
      {"Ctrl+C", GDK_KEY_c, ctrl, StopKey::copy},
      {"Ctrl+C with Caps Lock", GDK_KEY_C, static_cast<GdkModifierType>(ctrl | GDK_LOCK_MASK),
       StopKey::copy},
      {"Ctrl+Shift+C", GDK_KEY_C, static_cast<GdkModifierType>(ctrl | GDK_SHIFT_MASK),
       StopKey::none},
      {"a plain c", GDK_KEY_c, none, StopKey::none},
      {"Shift+Return", GDK_KEY_Return, GDK_SHIFT_MASK, StopKey::none},
      {"Alt+Return", GDK_KEY_Return, GDK_ALT_MASK, StopKey::none},
      {"Ctrl+Space", GDK_KEY_space, ctrl, StopKey::none},
      {"Tab", GDK_KEY_Tab, none, StopKey::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stopKey(c.keyval, c.modifiers), c.key);
  }
}

}  // namespace
}  // namespace kestrow::rendered::ui
