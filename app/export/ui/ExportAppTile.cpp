/*
 * Draws a coloured square with either letters or an icon centred on it. The square is a drawing
 * area, and the label and the image both lie over it permanently, with one visible at a time.
 * Colour, glyph and sizes come from one look computed from the current preset and the fixed size,
 * so changing the preset refreshes the overlays and queues a redraw of the square.
 */
#include "app/export/ui/ExportAppTile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <gtkmm/cssprovider.h>

#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/themes/ui/RoundedPath.h"

namespace kestrow::exporting::ui {

namespace {

// Eight bytes hold "#rrggbb" and its terminator, for channels from 0 to 1. A channel of 0.5 gives
// 127.5, rounds to 128 and is written as 80.
std::string hexColour(const kf::Rgba& colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(colour.red * 255)),
                static_cast<int>(std::lround(colour.green * 255)),
                static_cast<int>(std::lround(colour.blue * 255)));
  return text;
}

}  // namespace

// A size of zero or less becomes 1, so the size requests and the look work with a positive side.
// The preset is applied last, once the child and overlays are in place.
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
    // Pointer events pass through the glyph, so it does not take clicks meant for what lies around
    // or beneath it.
    glyph->set_can_target(false);
    add_overlay(*glyph);
  }
  // The state is set on the tile and on each of its parts, so that none is announced on its own.
  // The final -1 ends the variable argument list and must stay.
  for (Gtk::Widget* widget :
       {static_cast<Gtk::Widget*>(this), static_cast<Gtk::Widget*>(&square_),
        static_cast<Gtk::Widget*>(&text_), static_cast<Gtk::Widget*>(&symbol_)}) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
  }
  setPreset(preset);
}

// Computed afresh on each call rather than cached, so it cannot fall out of step with the preset.
ExportAppTileLook ExportAppTile::look() const { return exportAppTileLook(preset_, size_); }

TileColor ExportAppTile::color() const { return look().tileColor; }

TileGlyph ExportAppTile::glyph() const { return look().glyph; }

void ExportAppTile::setPreset(std::optional<interchange::ExportPreset> preset) {
  preset_ = preset;
  const ExportAppTileLook shown = look();
  if (shown.glyph.isSystemSymbol) {
    symbol_.set_from_icon_name(rendered::ui::symbolIconName(kf::toUtf8(shown.glyph.glyph)));
    // A size below half a pixel would round to 0; the floor keeps the icon at one pixel or more.
    symbol_.set_pixel_size(std::max(1, static_cast<int>(std::lround(shown.glyphSize))));
    // A symbolic icon takes the colour of its widget's style.
    if (!symbolCss_) {
      symbolCss_ = Gtk::CssProvider::create();
      symbol_.get_style_context()->add_provider(symbolCss_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    symbolCss_->load_from_data("image { color: " + hexColour(shown.glyphColor) + "; }");
  } else {
    // Letters, semibold, at the look's size in pixels (the tile's own unit).
    text_.set_text(kf::toUtf8(shown.glyph.glyph));
    // Attributes are used instead of markup, so letters such as "&" or "<" need no escaping.
    PangoAttrList* attributes = pango_attr_list_new();
    // Inserting hands the attribute over to the list, so it is not freed here. The size is in
    // Pango units, 1024 to a pixel: 13.5 pixels become 13824.
    pango_attr_list_insert(
        attributes,
        pango_attr_size_new_absolute(static_cast<int>(std::lround(shown.glyphSize * PANGO_SCALE))));
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
    const auto channel = [](double value) {
      // Clamping comes before the cast because a channel above 1 would exceed 65535 and wrap to a
      // darker value in 16 bits.
      return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
    };
    pango_attr_list_insert(attributes, pango_attr_foreground_new(channel(shown.glyphColor.red),
                                                                 channel(shown.glyphColor.green),
                                                                 channel(shown.glyphColor.blue)));
    gtk_label_set_attributes(text_.gobj(), attributes);
    // The label holds its own reference to the list, so this releases just the one taken at
    // creation.
    pango_attr_list_unref(attributes);
  }
  // The hidden glyph may still hold content from an earlier preset, so both flags are set on each
  // change.
  text_.set_visible(!shown.glyph.isSystemSymbol);
  symbol_.set_visible(shown.glyph.isSystemSymbol);
  square_.queue_draw();
}

void ExportAppTile::draw(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) const {
  // The square takes the shorter side and is centred on the longer one: an area of 60 by 40 gives
  // a side of 40 at x 10, y 0.
  const double side = std::min(width, height);
  const double x = (width - side) / 2.0;
  const double y = (height - side) / 2.0;
  themes::ui::addRoundedRectangle(cairo, x, y, side, side, look().cornerRadius);
  const TileColor fill = color();
  cairo->set_source_rgb(fill[0] / 255.0, fill[1] / 255.0, fill[2] / 255.0);
  cairo->fill();
}

}  // namespace kestrow::exporting::ui
