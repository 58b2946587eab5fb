/*
 * Turns the style values of the media views into GTK, Pango and GSK calls. Text goes through
 * styleMediaLabel(), which mediaLabel() also uses for new labels, so an existing label can be
 * restyled by the same rules. Symbols get their colour from a small style sheet of their own, and
 * rounded fills are drawn straight into a snapshot. Nothing is kept between calls, and the widgets
 * returned are managed, so the parent they are added to owns them.
 */
#include "app/media/views/ui/MediaViewStyle.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/cssprovider.h>

#include "app/rendered/rows/ui/RowWidgetsSupport.h"

namespace kestrow::media::views::ui {

namespace {

// Pango wants 16-bit channels: 0.5 becomes 32768 and 1 becomes 65535. Clamping first keeps a value
// outside 0 to 1 from wrapping round in the cast.
guint16 mediaChannel(double value) {
  return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
}

// CSS takes the colours as 0 to 255 but alpha as a fraction, so red 1, green 0.5, blue 0 and alpha
// 0.25 give "rgba(255,128,0,0.250000)".
std::string mediaCss(kf::Rgba color) {
  const auto channel = [](double v) {
    return std::to_string(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return "rgba(" + channel(color.red) + "," + channel(color.green) + "," + channel(color.blue) +
         "," + std::to_string(std::clamp(color.alpha, 0.0, 1.0)) + ")";
}

}  // namespace

void styleMediaLabel(Gtk::Label& label, std::string_view text, const MediaTextStyle& style) {
  label.set_use_markup(false);
  label.set_text(std::string(text));
  label.set_single_line_mode(!style.wrap);
  label.set_wrap(style.wrap);
  label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  // Wrapping and cutting exclude each other here: a wrapped label shows its whole text over
  // several lines, so the style's ellipsize counts only for a single line.
  label.set_ellipsize(style.wrap ? Pango::EllipsizeMode::NONE : style.ellipsize);
  label.set_xalign(0);
  label.set_halign(Gtk::Align::START);
  // The list takes ownership of each attribute inserted, and no range is set on them, so they
  // cover the whole text. The size is absolute, in Pango units: 15 becomes 15360.
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_size_new_absolute(
                                         static_cast<int>(std::lround(style.size * PANGO_SCALE))));
  pango_attr_list_insert(attributes, pango_attr_foreground_new(mediaChannel(style.color.red),
                                                               mediaChannel(style.color.green),
                                                               mediaChannel(style.color.blue)));
  if (style.color.alpha < 1) {
    pango_attr_list_insert(attributes,
                           pango_attr_foreground_alpha_new(mediaChannel(style.color.alpha)));
  }
  if (!style.family.empty()) {
    pango_attr_list_insert(attributes, pango_attr_family_new(style.family.c_str()));
  }
  if (style.semibold)
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
  if (style.medium) pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_MEDIUM));
  if (style.italic) pango_attr_list_insert(attributes, pango_attr_style_new(PANGO_STYLE_ITALIC));
  if (style.tracking != 0) {
    pango_attr_list_insert(
        attributes,
        pango_attr_letter_spacing_new(static_cast<int>(std::lround(style.tracking * PANGO_SCALE))));
  }
  if (style.underline) {
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  }
  // Replaces any attributes the label had, so restyling leaves nothing of the old style behind.
  // The label holds its own reference, hence the unref.
  gtk_label_set_attributes(label.gobj(), attributes);
  pango_attr_list_unref(attributes);
}

Gtk::Label* mediaLabel(std::string_view text, const MediaTextStyle& style) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  styleMediaLabel(*label, text, style);
  return label;
}

Gtk::Image* mediaSymbol(std::string_view symbolName, double size, kf::Rgba color) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(rendered::ui::symbolIconName(symbolName));
  image->set_pixel_size(static_cast<int>(std::lround(size)));
  image->set_name(std::string(symbolName));
  // The provider is added to this image's own style context, so its "*" rule colours this image
  // and no other widget.
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { color: " + mediaCss(color) + "; }");
  image->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return image;
}

void fillMediaRounded(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const graphene_rect_t& bounds,
                      double radius, kf::Rgba color) {
  GskRoundedRect rounded;
  gsk_rounded_rect_init_from_rect(&rounded, &bounds, static_cast<float>(radius));
  const GdkRGBA rgba{.red = static_cast<float>(color.red),
                     .green = static_cast<float>(color.green),
                     .blue = static_cast<float>(color.blue),
                     .alpha = static_cast<float>(color.alpha)};
  // The colour node is a plain rectangle; the clip gives it its corners. Each push needs its pop,
  // or later drawing would stay clipped.
  gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
  gtk_snapshot_append_color(snapshot->gobj(), &rgba, &bounds);
  gtk_snapshot_pop(snapshot->gobj());
}

void setMediaAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
  // The call takes a variable list of properties and values, which -1 ends.
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

}  // namespace kestrow::media::views::ui
