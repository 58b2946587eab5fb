/*
 * Shows a theme in miniature on a button that reports clicks through a callback. The button itself
 * is bare: its child Face requests the size and draws everything in one cairo pass, from the
 * shadow up to the border of a selected tile. The sample uses the theme's own colours and
 * appearance, while the border takes the desktop's accent colour. The picker shows a changed theme
 * or selection by building new tiles.
 */
#include "app/themes/ui/ThemeSwatchView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <gtkmm/snapshot.h>
#include <pangomm/fontdescription.h>
#include <pangomm/layout.h>

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemePickerModel.h"
#include "app/themes/ui/RoundedPath.h"

namespace kestrow::themes::ui {
namespace {

constexpr double previewHeight = 50;
constexpr double cornerRadius = 6;
constexpr double borderWidth = 2;
constexpr double nameFontPoints = 9;

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, const kf::Rgba& color) {
  cr->set_source_rgba(color.red, color.green, color.blue, color.alpha);
}

}  // namespace

ThemeSwatchView::ThemeSwatchView(Theme theme, bool isSelected, std::function<void()> onSelect,
                                 const SystemColors& systemColors)
    : theme_(std::move(theme)),
      isSelected_(isSelected),
      onSelect_(std::move(onSelect)),
      systemColors_(systemColors),
      face_(*this) {
  set_has_frame(false);
  add_css_class("theme-swatch");
  set_child(face_);
  set_cursor("pointer");
  // The name on the tile is only drawn, which a screen reader cannot read, so it is also given as
  // the accessible label.
  const std::string label = kf::toUtf8(theme_.displayName);
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  if (isSelected_) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, TRUE, -1);
  }
  signal_clicked().connect([this] {
    // An empty callback is allowed; the click then does nothing.
    if (onSelect_) onSelect_();
  });
}

void ThemeSwatchView::Face::measure_vfunc(Gtk::Orientation orientation, int, int& minimum,
                                          int& natural, int& minimumBaseline,
                                          int& naturalBaseline) const {
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    minimum = static_cast<int>(ThemePickerModel::minimumTileWidth);
    natural = static_cast<int>(ThemePickerModel::maximumTileWidth);
  } else {
    // The height is the same for any width and includes the strip the shadow needs below the tile.
    minimum = natural = tileHeight + shadowOffset;
  }
  minimumBaseline = naturalBaseline = -1;
}

void ThemeSwatchView::Face::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const double width = get_width();
  // The tile's own height, not the widget's, which is larger by shadowOffset; the cairo area
  // covers both.
  const double height = tileHeight;
  const auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, get_width(), get_height()));
  const Theme& theme = tile_.theme_;
  // The theme's named colours as they look while it is in use, which is in its own appearance.
  const ColorAppearance appearance = theme.isDark ? ColorAppearance::dark : ColorAppearance::light;
  const auto color = [appearance](const PlatformColor& platform) {
    return drawnColor(platform, appearance);
  };
  const kf::Rgba background = color(theme.editorBackground);
  const kf::Rgba text = color(theme.editorText);

  // The shadow: black at 10%, one point down.
  addRoundedRectangle(cr, 0, shadowOffset, width, height, cornerRadius);
  setSource(cr, kf::Rgba{.alpha = 0.1});
  cr->fill();

  // The clip gives the background and the square-cornered name strip the tile's rounded corners.
  // It is lifted again by restore, before the border is stroked.
  cr->save();
  addRoundedRectangle(cr, 0, 0, width, height, cornerRadius);
  cr->clip();
  setSource(cr, background);
  cr->paint();
  // The four sample lines, from the top-leading corner, 3 points apart.
  const auto bar = [&](double y, double barWidth, double barHeight, const kf::Rgba& fill) {
    addRoundedRectangle(cr, 8, y, barWidth, barHeight, 1);
    setSource(cr, fill);
    cr->fill();
  };
  // The first bar ends at 8 + 3 = 11, the dots span 14 to 20, and the last two bars span 23 to 25
  // and 28 to 30, which keeps each gap at 3.
  bar(8, 40, 3, color(theme.heading));
  double dotX = 8;
  for (const PlatformColor* dot : {&theme.task, &theme.highlight, &theme.quotation}) {
    // dotX is the left edge, so the centre lies one radius further on. Steps of a 6 point dot and
    // a 4 point gap put the edges at 8, 18 and 28.
    cr->arc(dotX + 3, 14 + 3, 3, 0, 2 * std::numbers::pi);
    setSource(cr, color(*dot));
    cr->fill();
    dotX += 6 + 4;
  }
  // Scales the text's own alpha instead of replacing it: a text colour at 0.5 gives a bar at 0.15.
  bar(23, 50, 2, text.withAlpha(text.alpha * 0.3));
  bar(28, 35, 2, text.withAlpha(text.alpha * 0.2));

  // The name strip.
  cr->rectangle(0, previewHeight, width, height - previewHeight);
  setSource(cr, background.withAlpha(background.alpha * 0.8));
  cr->fill();
  auto layout = create_pango_layout(kf::toUtf8(theme.displayName));
  Pango::FontDescription font;
  font.set_size(static_cast<int>(nameFontPoints * PANGO_SCALE));
  layout->set_font_description(font);
  // Leaves 8 points free on each side, so a tile 100 wide gives the name 84. Below 16 the width
  // stops at 0, because Pango takes a negative width as no limit and would not shorten the name.
  layout->set_width(static_cast<int>(std::max(0.0, width - 16) * PANGO_SCALE));
  layout->set_ellipsize(Pango::EllipsizeMode::END);
  int textWidth = 0;
  int textHeight = 0;
  layout->get_pixel_size(textWidth, textHeight);
  // Centres the text in the strip by its measured height, so the font and layout width must be set
  // before measuring.
  cr->move_to(8, previewHeight + (height - previewHeight - textHeight) / 2);
  setSource(cr, text);
  layout->show_in_cairo_context(cr);
  cr->restore();

  // The border, stroked inside the tile's edge.
  if (tile_.isSelected_) {
    // A stroke lies half on each side of its path. Inset by 1, the 2 point line covers the
    // outermost 2 points of the tile, and the radius of 6 - 1 = 5 makes its outer edge follow the
    // tile's corner of 6.
    addRoundedRectangle(cr, borderWidth / 2, borderWidth / 2, width - borderWidth,
                        height - borderWidth, cornerRadius - borderWidth / 2);
    setSource(cr, tile_.systemColors_.color(u"controlAccentColor").value_or(kf::Rgba{}));
    cr->set_line_width(borderWidth);
    cr->stroke();
  }
}

}  // namespace kestrow::themes::ui
