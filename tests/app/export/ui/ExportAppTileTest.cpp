/*
 * Shows a tile in a real window and checks its size, its glyph and the colour it draws for a
 * preset. The tile must be presented and laid out before a pixel can be read, so the tests call
 * the show helper first and let the loop settle again after a preset change. Pixels are read by
 * rendering the widget into an image in memory.
 */
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/widgetpaintable.h>
#include <gtkmm/window.h>

#include "app/export/ui/ExportAppTile.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::exporting::ui {
namespace {

using interchange::ExportPreset;
using rendered::test::pumpUntil;
using rendered::test::settle;

class ExportAppTileTest : public ::testing::Test {
 protected:
  // No Gtk::Application is created here, so GTK and the gtkmm wrapper types are initialised by
  // hand before the first widget is made.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // The colour of the shown tile at (x, y), 0–255 per component.
  static std::array<int, 3> pixel(Gtk::Widget& widget, int x, int y) {
    auto paintable = Gtk::WidgetPaintable::create(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), snapshot, widget.get_width(),
                           widget.get_height());
    // This call consumes the snapshot, so it needs no separate release. The node is null when the
    // widget drew nothing; the surface then stays transparent and the pixel reads as 0, 0, 0.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widget.get_width(), widget.get_height());
    cairo_t* cr = cairo_create(surface);
    if (node) gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The stride counts bytes, so the row offset is added before the cast and the column after it.
    // A pixel is one native-endian word with alpha on top: 0xff3a83f7 gives 58, 131, 247.
    const auto* argb = reinterpret_cast<const uint32_t*>(data + y * stride) + x;
    const std::array<int, 3> rgb{static_cast<int>((*argb >> 16) & 0xff),
                                 static_cast<int>((*argb >> 8) & 0xff),
                                 static_cast<int>(*argb & 0xff)};
    cairo_surface_destroy(surface);
    if (node) gsk_render_node_unref(node);
    return rgb;
  }

  void show(Gtk::Widget& tile) {
    window_.set_child(tile);
    window_.present();
    // The width stays 0 until the window has laid out its child, and a snapshot taken before that
    // would have no area.
    ASSERT_TRUE(pumpUntil([&] { return tile.get_width() > 0; }, 20));
    settle();
  }

  Gtk::Window window_;
};

TEST_F(ExportAppTileTest, DrawsARoundedSquareInThePresetColour) {
  ExportAppTile tile(ExportPreset::craft, 40);
  show(tile);
  EXPECT_EQ(tile.get_width(), 40);
  EXPECT_EQ(tile.get_height(), 40);
  // The middle of an edge is inside, the very corner is outside the rounding.
  EXPECT_EQ(pixel(tile, 20, 2), (std::array<int, 3>{58, 131, 247}));
  EXPECT_NE(pixel(tile, 0, 0), (std::array<int, 3>{58, 131, 247}));
  EXPECT_EQ(tile.glyph(), (TileGlyph{u"C", false}));

  // Without a preset the tile falls back to grey and a system symbol instead of a letter.
  tile.setPreset(std::nullopt);
  settle();
  EXPECT_EQ(pixel(tile, 20, 2), (std::array<int, 3>{142, 142, 147}));
  EXPECT_TRUE(tile.glyph().isSystemSymbol);
}

TEST_F(ExportAppTileTest, SymbolPresetsShowTheirSymbol) {
  ExportAppTile tile(ExportPreset::todoist, 24);
  show(tile);
  EXPECT_EQ(tile.glyph(), (TileGlyph{u"checkmark", true}));
  EXPECT_EQ(pixel(tile, 12, 1), (std::array<int, 3>{228, 67, 50}));
}

}  // namespace
}  // namespace kestrow::exporting::ui
