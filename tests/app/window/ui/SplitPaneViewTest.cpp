/*
 * Lays a SplitPaneView out at fixed widths without a window and checks the x and width of its
 * panes and divider. The test changes pane visibility, calls layOut again and reads the results
 * through span.
 */
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>

#include "app/window/ui/SplitPaneView.h"

namespace kestrow::window::ui {
namespace {

class SplitPane : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
  // Lays the split out `width` wide.
  void layOut(int width) {
    int minimum = 0;
    int natural = 0;
    int baseline = -1;
    // GTK expects a widget to be measured before it is allocated; the sizes returned here are not
    // used.
    split.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    split.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
    split.size_allocate(Gtk::Allocation(0, 0, width, 300), -1);
  }
  struct Span {
    int x;
    int width;
    bool operator==(const Span&) const = default;
  };
  static Span span(Gtk::Widget& widget) {
    const Gtk::Allocation allocation = widget.get_allocation();
    return {allocation.get_x(), allocation.get_width()};
  }

  Gtk::Box text;
  Gtk::Box rendered;
  SplitPaneView split{text, rendered};
};

TEST_F(SplitPane, placesThePanesByTheWidthRule) {
  layOut(1000);
  EXPECT_EQ(span(text), (Span{0, 500}));
  EXPECT_EQ(span(split.divider()), (Span{500, 1}));
  EXPECT_EQ(span(rendered), (Span{501, 500}));

  // Below 400 each frame keeps 200 and centres its narrower content.
  layOut(300);
  // Half of 300 is 150, centred in a frame of 200 with 25 on each side. The second frame starts
  // after the first and the divider, at 201, so its content starts at 226.
  EXPECT_EQ(span(text), (Span{25, 150}));
  EXPECT_EQ(span(rendered), (Span{226, 150}));

  split.setPaneVisibility(false, true);
  layOut(1000);
  EXPECT_FALSE(text.get_visible());
  // A lone rendered pane starts at 1, while a lone text pane gets the full width.
  EXPECT_EQ(span(rendered), (Span{1, 999}));

  split.setPaneVisibility(true, false);
  layOut(1000);
  EXPECT_FALSE(split.divider().get_visible());
  EXPECT_FALSE(rendered.get_visible());
  EXPECT_EQ(span(text), (Span{0, 1000}));
}

}  // namespace
}  // namespace kestrow::window::ui
