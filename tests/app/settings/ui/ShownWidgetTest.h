#pragma once

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::settings::ui::test {

// A window with a column to show a settings widget in; GTK is started once for the suite.
class ShownWidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // Shows `widget` in the column and waits until it has a width and the window has settled.
  void show(Gtk::Widget& widget) {
    column_.append(widget);
    window_.set_child(column_);
    window_.present();
    ASSERT_TRUE(rendered::test::pumpUntil([&] { return widget.get_width() > 0; }, 20));
    rendered::test::settle();
  }

  Gtk::Window window_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL};
};

}  // namespace kestrow::settings::ui::test
