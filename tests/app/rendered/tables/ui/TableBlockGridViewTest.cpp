/*
 * Runs the table grid view in a real GTK window and checks when it builds, what it draws and how
 * it is taken apart. An update only hands over the table; the geometry appears after the window
 * has given the grid a width, so the tests turn the main loop until a state is reached. The
 * fixture owns the services, the cache and the window that the grid works with. The last test
 * holds a reference of its own to watch the grid's disposal.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <pango/pango.h>

#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/tables/ui/TableBlockGridView.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/tables/TableCellTestSupport.h"
#include "tests/support/WidgetDisposal.h"

namespace kestrow::rendered::tables::ui {
namespace {

using cellfixtures::TableCellWorld;

// What the grid draws, as a render node; null when it draws nothing.
GskRenderNode* drawn(Gtk::Widget& widget) {
  GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(widget.gobj()));
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), widget.get_width(),
                         widget.get_height());
  // This call consumes the snapshot and hands the node to the caller, who must release it.
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  g_object_unref(paintable);
  return node;
}

class TableBlockGridViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No application object is created here, so GTK and the gtkmm type wrappers have to be set up
    // by hand before the first widget.
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // The grid is managed: the window owns it once it is set as the child, and the returned
  // reference is good for as long as the window keeps it.
  TableBlockGridView& makeGrid() {
    auto* grid = Gtk::make_managed<TableBlockGridView>(
        TableBuildServices{.text = world_.services(), .cache = &cache_}, pango_);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(400, 300);
    // Aligned to the start, the grid gets the height it asks for instead of being stretched to the
    // window's 300.
    grid->set_valign(Gtk::Align::START);
    window_->set_child(*grid);
    return *grid;
  }

  // Members are destroyed in reverse order, so the window and its grid go before the measurer, the
  // cache and the world that the grid was built with.
  TableCellWorld world_;
  TableRenderCache cache_;
  platform::PangoTextMeasurer pango_;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(TableBlockGridViewTest, drawsNothingBeforeItsFirstBuildThenItsCellsAtItsWidth) {
  TableBlockGridView& grid = makeGrid();
  TableBlockRepresentable table = world_.table({u"Item", u"Qty"}, {u"Apples | 3", u"Pears | 4"});
  grid.update(table);
  EXPECT_FALSE(grid.geometry().has_value()) << "no width yet, no build";
  EXPECT_FALSE(grid.cellLayout(0, 0).has_value());
  EXPECT_FALSE(grid.interactiveSpan(5, 5).has_value());

  window_->present();
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return grid.geometry().has_value(); }, 20));
  EXPECT_EQ(grid.bakedTableSnappedWidth, grid.get_width());
  // The height asked for is the table's, rounded up.
  ASSERT_TRUE(kf::turnMainLoopUntil(
      [&] { return grid.get_height() == std::ceil(grid.geometry()->totalHeight); }, 20));

  // Row 0 is the header, so the first data row is 1. With two data rows and two columns, row 3 and
  // column 2 are the first ones outside.
  const std::optional<TableBlockGridView::CellLayout> cell = grid.cellLayout(1, 0);
  ASSERT_TRUE(cell.has_value());
  EXPECT_STREQ(pango_layout_get_text(cell->layout.get()), "Apples");
  EXPECT_EQ(cell->x, grid.cellTextRect({1, 0})->x);
  EXPECT_FALSE(grid.cellLayout(3, 0).has_value());
  EXPECT_FALSE(grid.cellLayout(1, 2).has_value());

  // The chrome and the cells are drawn once the window shows its next frame.
  GskRenderNode* node = nullptr;
  EXPECT_TRUE(kf::turnMainLoopUntil(
      [&] {
        // A node from an earlier turn is released before the next one replaces it, and the last
        // one is released after the wait.
        if (node != nullptr) gsk_render_node_unref(node);
        node = drawn(grid);
        return node != nullptr;
      },
      10));
  if (node != nullptr) gsk_render_node_unref(node);
}

TEST_F(TableBlockGridViewTest, aNewWidthRebuildsAfterAllocationAndAFlashEnds) {
  TableBlockGridView& grid = makeGrid();
  TableBlockRepresentable table =
      world_.table({u"Item", u"Notes"}, {u"Apples | picked early in the morning by the river"});
  grid.update(table);
  window_->present();
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return grid.geometry().has_value(); }, 20));
  const double wideHeight = grid.geometry()->totalHeight;

  window_->set_default_size(160, 300);
  // The resize takes effect in a later turn of the loop, so the old geometry stays readable until
  // the grid has rebuilt at the new width.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return grid.bakedTableSnappedWidth <= 160; }, 20));
  EXPECT_GT(grid.geometry()->totalHeight, wideHeight) << "the cell wraps at the new width";

  // The changed token in an otherwise equal table starts the flash, and no further update is
  // needed to end it.
  table.flashWholeTableToken = 1;
  grid.update(table);
  EXPECT_TRUE(grid.isFlashing());
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return !grid.isFlashing(); }, 5));
}

TEST_F(TableBlockGridViewTest, hasNoChildrenLeftOnceDisposedByItsLastReference) {
  struct Case {
    const char* name;
    bool shown = false;
    bool menuOpened = false;
    const char16_t* row = u"Apples | 3";
  };
  const Case cases[] = {
      {.name = "never shown: no child at all"},
      {.name = "shown: the cell labels", .shown = true},
      {.name = "a failing formula shown: the cell labels and the error's",
       .shown = true,
       .row = u"Apples | {=Weight * 2}"},
      {.name = "its menu opened: the menu and the cell labels", .shown = true, .menuOpened = true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* grid = Gtk::make_managed<TableBlockGridView>(
        TableBuildServices{.text = world_.services(), .cache = &cache_}, pango_);
    // This turns the floating reference into the test's own, so the grid outlives its removal from
    // the window.
    g_object_ref_sink(grid->gobj());
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(400, 300);
    window_->set_child(*grid);
    grid->update(world_.table({u"Item", u"Qty"}, {c.row}));
    if (c.shown) {
      window_->present();
      ASSERT_TRUE(kf::turnMainLoopUntil([&] { return grid->geometry().has_value(); }, 20));
      ASSERT_NE(gtk_widget_get_first_child(GTK_WIDGET(grid->gobj())), nullptr);
    }
    // The menu is made by the first secondary click over a cell, not with the grid.
    EXPECT_FALSE(grid->hasContextMenu());
    if (c.menuOpened) {
      const std::optional<Rect> cell = grid->cellTextRect({1, 0});
      ASSERT_TRUE(cell.has_value());
      // One point in from the corner of the text rectangle is surely over the cell.
      EXPECT_TRUE(grid->openContextMenu(cell->x + 1, cell->y + 1));
      ASSERT_TRUE(grid->hasContextMenu());
      EXPECT_TRUE(grid->openContextMenu(cell->x + 1, cell->y + 1)) << "the same menu again";
      // Closed, as a click elsewhere closes it: a menu showing holds its grid.
      int menus = 0;
      for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(grid->gobj()));
           child != nullptr; child = gtk_widget_get_next_sibling(child)) {
        // The cell labels are children as well, so just the popovers are counted and closed.
        // Exactly one shows that the second opening added no further menu.
        if (!GTK_IS_POPOVER(child)) continue;
        ++menus;
        gtk_popover_popdown(GTK_POPOVER(child));
      }
      EXPECT_EQ(menus, 1);
    }
    // This drops the window's reference. Were anything else still holding the grid, letting go of
    // the test's reference would not dispose it and the check for children would mean nothing.
    window_->unset_child();
    // Until the closed menu lets go of it, only this test holds the grid.
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return G_OBJECT(grid->gobj())->ref_count == 1; }, 5));
    EXPECT_FALSE(testing::hadChildrenWhenDisposed(GTK_WIDGET(grid->gobj())));
    window_.reset();
  }
}

}  // namespace
}  // namespace kestrow::rendered::tables::ui
