/*
 * Translates the views' colours, label styles and corner radii into the structures GTK, GSK and
 * Pango take. Label text and its attributes are set together by one function, while fills and
 * strokes share one rounded-rectangle builder, so both follow the same outline for the same
 * arguments.
 */
#include "app/rendered/section/ui/Drawing.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <pangomm/attrlist.h>

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::rendered::ui {

namespace {

GdkRGBA gdk(kf::Rgba color) {
  return {static_cast<float>(color.red), static_cast<float>(color.green),
          static_cast<float>(color.blue), static_cast<float>(color.alpha)};
}

// Pango colours have 16 bits a channel. Clamping first keeps the cast in range, and the added half
// rounds: 0.5 becomes 32768, while 1.0 stays at 65535.
guint16 channel(double value) {
  return static_cast<guint16>(std::clamp(value, 0.0, 1.0) * 65535.0 + 0.5);
}

GskRoundedRect rounded(double x, double y, double width, double height, CornerRadii radii) {
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                         static_cast<float>(height));
  const auto size = [](double r) {
    const auto f = static_cast<float>(r);
    return graphene_size_t{f, f};
  };
  const graphene_size_t tl = size(radii.topLeft);
  const graphene_size_t tr = size(radii.topRight);
  const graphene_size_t br = size(radii.bottomRight);
  const graphene_size_t bl = size(radii.bottomLeft);
  GskRoundedRect rect;
  // Initialising also normalises the rectangle: radii too large for its sides are scaled down, so
  // corners do not overlap.
  gsk_rounded_rect_init(&rect, &bounds, &tl, &tr, &br, &bl);
  return rect;
}

}  // namespace

// The result is a plain value resolved at the call; a caller that keeps it must ask again to pick
// up a changed system colour.
kf::Rgba drawn(const themes::PlatformColor& color) {
  return themes::drawnColor(color, themes::SystemColors::shared());
}

Pango::AttrList labelAttributes(const LabelStyle& style) {
  Pango::AttrList attributes;
  auto size =
      Pango::Attribute::create_attr_size_absolute(static_cast<int>(style.size * PANGO_SCALE + 0.5));
  attributes.insert(size);
  if (style.medium) {
    auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::MEDIUM);
    attributes.insert(weight);
  }
  if (style.italic) {
    auto italic = Pango::Attribute::create_attr_style(Pango::Style::ITALIC);
    attributes.insert(italic);
  }
  if (style.monospace) {
    auto family = Pango::Attribute::create_attr_family("monospace");
    attributes.insert(family);
  }
  if (style.tracking != 0) {
    auto spacing = Pango::Attribute::create_attr_letter_spacing(
        static_cast<int>(style.tracking * PANGO_SCALE + 0.5));
    attributes.insert(spacing);
  }
  if (style.color) {
    // Pango's foreground carries no opacity, so alpha needs an attribute of its own. With no
    // colour in the style, neither is set and the label keeps its CSS colour.
    auto foreground = Pango::Attribute::create_attr_foreground(
        channel(style.color->red), channel(style.color->green), channel(style.color->blue));
    attributes.insert(foreground);
    auto alpha = Pango::Attribute::create_attr_foreground_alpha(channel(style.color->alpha));
    attributes.insert(alpha);
  }
  return attributes;
}

void styleLabel(Gtk::Label& label, const kf::Text& text, const LabelStyle& style) {
  // Set as plain text, not markup, so "<" and "&" in the text appear as typed.
  label.set_text(kf::toUtf8(text));
  label.set_xalign(0);
  label.set_wrap(true);
  label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  Pango::AttrList attributes = labelAttributes(style);
  label.set_attributes(attributes);
}

void fillRounded(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double x, double y, double width,
                 double height, CornerRadii radii, kf::Rgba color) {
  const GskRoundedRect rect = rounded(x, y, width, height, radii);
  const GdkRGBA rgba = gdk(color);
  // The colour node covers the full bounds; the clip is what cuts the corners. Each push needs its
  // pop, or later drawing would stay clipped.
  gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rect);
  gtk_snapshot_append_color(snapshot->gobj(), &rgba, &rect.bounds);
  gtk_snapshot_pop(snapshot->gobj());
}

void strokeRounded(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double x, double y, double width,
                   double height, CornerRadii radii, double lineWidth, kf::Rgba color) {
  const GskRoundedRect rect = rounded(x, y, width, height, radii);
  const auto w = static_cast<float>(lineWidth);
  const float widths[4] = {w, w, w, w};
  const GdkRGBA rgba = gdk(color);
  const GdkRGBA colors[4] = {rgba, rgba, rgba, rgba};
  // GSK draws the border inside the outline, so a width of 2 covers the 2 units within the edge
  // and nothing outside it.
  gtk_snapshot_append_border(snapshot->gobj(), &rect, widths, colors);
}

}  // namespace kestrow::rendered::ui
