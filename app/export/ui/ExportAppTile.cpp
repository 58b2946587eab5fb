#include "app/export/ui/ExportAppTile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glibmm/markup.h>

#include "app/rendered/rows/ui/RowWidgetsSupport.h"

namespace kestrow::exporting::ui {

ExportAppTile::ExportAppTile(std::optional<interchange::ExportPreset> preset, int size)
    : size_(std::max(size, 1)) {
  set_size_request(size_, size_);
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::CENTER);
  add_css_class("export-app-tile");
  square_.set_content_width(size_);
  square_.set_content_height(size_);
  square_.set_draw_func(sigc::mem_fun(*this, &ExportAppTile::draw));
  set_child(square_);
  for (Gtk::Widget* glyph :
       {static_cast<Gtk::Widget*>(&text_), static_cast<Gtk::Widget*>(&symbol_)}) {
    glyph->set_halign(Gtk::Align::CENTER);
    glyph->set_valign(Gtk::Align::CENTER);
    glyph->set_can_target(false);
    add_overlay(*glyph);
  }
  symbol_.set_pixel_size(std::max(1, static_cast<int>(std::lround(size_ * 0.5))));
  for (Gtk::Widget* widget :
       {static_cast<Gtk::Widget*>(this), static_cast<Gtk::Widget*>(&square_),
        static_cast<Gtk::Widget*>(&text_), static_cast<Gtk::Widget*>(&symbol_)}) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
  }
  setPreset(preset);
}

TileColor ExportAppTile::color() const { return preset_ ? tileColor(*preset_) : noPresetTileColor; }

TileGlyph ExportAppTile::glyph() const {
  return preset_ ? tileGlyph(*preset_) : TileGlyph{u"folder", true};
}

void ExportAppTile::setPreset(std::optional<interchange::ExportPreset> preset) {
  preset_ = preset;
  const TileGlyph shown = glyph();
  if (shown.isSystemSymbol) {
    symbol_.set_from_icon_name(rendered::ui::symbolIconName(kf::toUtf8(shown.glyph)));
  } else {
    // Letters in white, bold, at about 40% of the tile.
    const int points = std::max(1, static_cast<int>(std::lround(size_ * 0.4)));
    text_.set_markup("<span foreground=\"white\" weight=\"bold\" size=\"" +
                     std::to_string(points * PANGO_SCALE) + "\">" +
                     Glib::Markup::escape_text(kf::toUtf8(shown.glyph)) + "</span>");
  }
  text_.set_visible(!shown.isSystemSymbol);
  symbol_.set_visible(shown.isSystemSymbol);
  if (shown.isSystemSymbol) symbol_.add_css_class("export-app-tile-symbol");
  square_.queue_draw();
}

void ExportAppTile::draw(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) const {
  const double side = std::min(width, height);
  const double x = (width - side) / 2.0;
  const double y = (height - side) / 2.0;
  const double radius = side * 0.25;
  constexpr double quarter = std::numbers::pi / 2.0;
  cairo->begin_new_sub_path();
  cairo->arc(x + side - radius, y + radius, radius, -quarter, 0.0);
  cairo->arc(x + side - radius, y + side - radius, radius, 0.0, quarter);
  cairo->arc(x + radius, y + side - radius, radius, quarter, 2.0 * quarter);
  cairo->arc(x + radius, y + radius, radius, 2.0 * quarter, 3.0 * quarter);
  cairo->close_path();
  const TileColor fill = color();
  cairo->set_source_rgb(fill[0] / 255.0, fill[1] / 255.0, fill[2] / 255.0);
  cairo->fill();
}

}  // namespace kestrow::exporting::ui
