/*
 * Exercises the toolbar button styling, the row's slot easing and the hover toolbar on live GTK
 * widgets, so a display is needed. The hover tests place a revealer as an overlay of a pane and
 * hand both to the toolbar, whose decisions are then read back from the revealer. Where delays
 * matter, a fake clock is advanced by hand, so those tests do not wait in real time. The toolbar
 * lives in an inner scope, which ends it before the pane or window it was given is released.
 */
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>

#include "app/commands/ui/BottomHoverToolbar.h"
#include "app/commands/ui/ReorderableRow.h"
#include "app/commands/ui/ToolbarButtonStyles.h"
#include "platform/base/MainLoop.h"
#include "tests/support/WidgetDisposal.h"

namespace kestrow::commands::ui {
namespace {

class PaneChrome : public ::testing::Test {
 protected:
  // GTK has to be initialised before a widget is made. The second call registers gtkmm's wrapper
  // types, which gtk_init() does not do and which would otherwise come with a Gtk::Application.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
};

TEST_F(PaneChrome, theStylesheetParsesWithoutErrors) {
  GtkCssProvider* provider = gtk_css_provider_new();
  int errors = 0;
  // Loading returns no result; broken CSS is reported through this signal alone. It fires during
  // the load, so the handler has to be connected first.
  g_signal_connect(provider, "parsing-error",
                   G_CALLBACK(+[](GtkCssProvider*, GtkCssSection*, GError* error, int* count) {
                     ADD_FAILURE() << error->message;
                     ++*count;
                   }),
                   &errors);
  gtk_css_provider_load_from_data(provider, toolbarButtonStylesheet(), -1);
  EXPECT_EQ(errors, 0);
  const std::string sheet = toolbarButtonStylesheet();
  EXPECT_NE(sheet.find("opacity: 0.40"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(":hover { opacity: 0.80; }"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("padding: 6px 10px"), std::string::npos) << sheet;
  g_object_unref(provider);
}

TEST_F(PaneChrome, aTintedCardIsItsWholeFrameAndShowsWhetherItIsActive) {
  // A new widget carries a floating reference. Sinking it makes the test the owner, so the unref
  // at the end releases the button even though it never had a parent.
  GtkWidget* button = g_object_ref_sink(gtk_button_new_from_icon_name("view-list-symbolic"));
  tintedCard(button, {});
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(button, &width, &height);
  EXPECT_EQ(width, 28);
  EXPECT_EQ(height, 24);
  EXPECT_FALSE(gtk_widget_has_css_class(button, "kestrow-active"));
  setTintedCardActive(button, true);
  EXPECT_TRUE(gtk_widget_has_css_class(button, "kestrow-active"));
  g_object_unref(button);
}

TEST_F(PaneChrome, slotChangesEaseInAndOut) {
  EXPECT_EQ(ReorderableRow::easedOffset(0, 20, 0), 0);
  // Progress runs from 0 to 1. Halfway gives the midpoint, 10, and a progress of 3 is held at the
  // end value, 20. At 0.1 a linear move would already be at 2, so a result below 2 shows the slow
  // start.
  EXPECT_EQ(ReorderableRow::easedOffset(0, 20, 0.5), 10);
  EXPECT_EQ(ReorderableRow::easedOffset(0, 20, 1), 20);
  EXPECT_EQ(ReorderableRow::easedOffset(0, 20, 3), 20);
  EXPECT_LT(ReorderableRow::easedOffset(0, 20, 0.1), 2);
  ReorderableRow row;
  Gtk::Label label("row");
  row.setChild(label);
  // Off screen a shift is taken at once.
  row.setOffset(-24);
  EXPECT_EQ(row.drawnOffset(), -24);
}

TEST_F(PaneChrome, theToolbarSlotFollowsTheHoverState) {
  kf::FakeMainLoopClock clock;
  GtkWidget* pane = g_object_ref_sink(gtk_overlay_new());
  GtkWidget* revealer = gtk_revealer_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(pane), revealer);
  {
    BottomHoverToolbar toolbar(pane, GTK_REVEALER(revealer), false);
    EXPECT_EQ(gtk_revealer_get_transition_type(GTK_REVEALER(revealer)),
              GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);
    toolbar.modifier().zoneReported(true);
    // The reveal is checked only after the clock moves by 0.31, so a delay before showing has to
    // fit within that. Suppression below is checked without moving the clock, so it has to hide at
    // once.
    clock.advance(0.31);
    EXPECT_TRUE(gtk_revealer_get_reveal_child(GTK_REVEALER(revealer)));
    // GTK counts this duration in milliseconds; a revealer left at its default would report 250.
    EXPECT_EQ(gtk_revealer_get_transition_duration(GTK_REVEALER(revealer)), 150u);
    toolbar.modifier().setSuppressed(true);
    EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(revealer)));
  }
  g_object_unref(pane);
}

TEST_F(PaneChrome, aPaneShownAgainStartsWithItsToolbarOnlyWhenAsked) {
  kf::FakeMainLoopClock clock;
  GtkWidget* window = gtk_window_new();
  GtkWidget* pane = gtk_overlay_new();
  GtkWidget* revealer = gtk_revealer_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(pane), revealer);
  gtk_window_set_child(GTK_WINDOW(window), pane);
  // Reads the requested state, which flips as soon as it is set, and not whether the transition
  // has finished. The checks therefore need no animation frames.
  const auto revealed = [revealer] {
    return gtk_revealer_get_reveal_child(GTK_REVEALER(revealer));
  };
  {
    BottomHoverToolbar toolbar(pane, GTK_REVEALER(revealer), false);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(gtk_widget_get_mapped(pane));
    EXPECT_FALSE(revealed());
    // The setting changes while the pane is hidden, so it is in place when the pane is mapped
    // again. A failed ASSERT in here leaves only the lambda, not the test.
    const auto showAgain = [&](bool initiallyVisible) {
      gtk_widget_set_visible(pane, FALSE);
      toolbar.setInitiallyVisible(initiallyVisible);
      gtk_widget_set_visible(pane, TRUE);
      ASSERT_TRUE(gtk_widget_get_mapped(pane));
    };
    showAgain(true);
    EXPECT_TRUE(revealed()) << "shown from the start";
    // Advancing by exactly the initial display time must already hide the toolbar; one that hides
    // any later fails here.
    clock.advance(BottomHoverToolbarModifier::initialDisplay);
    EXPECT_FALSE(revealed());
    showAgain(false);
    EXPECT_FALSE(revealed());
  }
  // GTK holds its own reference to a toplevel window, so the window is destroyed explicitly; that
  // also releases the pane and revealer inside it.
  gtk_window_destroy(GTK_WINDOW(window));
}

// A button's activation (the action a screen reader runs) clicks it only once it is realized:
// a toolbar given later, never shown, and its slot moved among the pane's layers, still acts.
TEST_F(PaneChrome, theButtonsOfAToolbarNeverShownActOnTheirActivation) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* pane = gtk_overlay_new();
  GtkWidget* revealer = gtk_revealer_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(pane), revealer);
  gtk_window_set_child(GTK_WINDOW(window), pane);
  int clicks = 0;
  {
    BottomHoverToolbar toolbar(pane, GTK_REVEALER(revealer), false);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(gtk_widget_get_mapped(pane));
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* button = gtk_button_new_with_label("Copy");
    gtk_box_append(GTK_BOX(bar), button);
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, int* count) { ++*count; }),
                     &clicks);
    gtk_revealer_set_child(GTK_REVEALER(revealer), bar);
    // Removing the overlay drops the reference its parent holds, which may be the last one. The
    // extra reference keeps the revealer, its bar and the pointer held by the toolbar valid until
    // it is added back.
    g_object_ref(revealer);
    // Leaving the widget tree unrealizes the revealer and everything in it, so a button realized
    // when the bar was set loses that here and must be realized again.
    gtk_overlay_remove_overlay(GTK_OVERLAY(pane), revealer);
    gtk_overlay_add_overlay(GTK_OVERLAY(pane), revealer);
    g_object_unref(revealer);
    // These two confirm the premise: the bar was never revealed or mapped, so a click counted
    // below cannot depend on its having been shown.
    ASSERT_FALSE(gtk_revealer_get_child_revealed(GTK_REVEALER(revealer)));
    ASSERT_FALSE(gtk_widget_get_mapped(button));

    EXPECT_TRUE(gtk_widget_activate(button));
    // GtkButton answers an activation by showing itself pressed and emits "clicked" from a timeout
    // a little later, so the loop has to turn before the count changes.
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return clicks > 0; }, 10));
    EXPECT_EQ(clicks, 1);
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(PaneChrome, aManagedRowHasNoChildLeftOnceDisposed) {
  auto* row = Gtk::make_managed<ReorderableRow>();
  // The managed row gets no parent that would sink its floating reference, so the test takes it.
  g_object_ref_sink(row->gobj());
  row->setChild(*Gtk::make_managed<Gtk::Label>("Plan"));
  EXPECT_FALSE(kestrow::testing::hadChildrenWhenDisposed(GTK_WIDGET(row->gobj())));
}

}  // namespace
}  // namespace kestrow::commands::ui
