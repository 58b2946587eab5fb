#include "app/rendered/mathtimers/ui/LineLabels.h"

#include <algorithm>
#include <cstdio>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <pango/pango.h>

#include "app/rendered/rows/linux/PangoTextMeasurer.h"

namespace kestrow::rendered::ui {

namespace {

guint16 channel(double value) { return static_cast<guint16>(std::clamp(value, 0.0, 1.0) * 65535); }

}  // namespace

void setLineText(Gtk::Label& label, const RowText& text, const platform::PangoTextMeasurer& pango,
                 const LineLabelOptions& options) {
  const platform::PangoRowText converted = pango.convert(text, 1 << 20);
  const bool singleLine = options.singleLine;
  if (options.tracking != 0) {
    pango_attr_list_insert(
        converted.attributes.get(),
        pango_attr_letter_spacing_new(static_cast<int>(options.tracking * PANGO_SCALE)));
  }
  if (const auto& underlineColor = options.underlineColor) {
    for (const auto& [range, underline] : text.spansOf<RowSpan::Underline>()) {
      PangoAttribute* color = pango_attr_underline_color_new(channel(underlineColor->red),
                                                             channel(underlineColor->green),
                                                             channel(underlineColor->blue));
      color->start_index = converted.byteOffset(range.location);
      color->end_index = converted.byteOffset(range.end());
      pango_attr_list_insert(converted.attributes.get(), color);
    }
  }
  label.set_use_markup(false);
  if (label.get_text().raw() != converted.utf8) label.set_text(converted.utf8);
  gtk_label_set_attributes(label.gobj(), converted.attributes.get());
  label.set_xalign(0);
  label.set_wrap(!singleLine);
  label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  if (singleLine) label.set_ellipsize(Pango::EllipsizeMode::END);
}

Gtk::Label* makeLineLabel(const RowText& text, const platform::PangoTextMeasurer& pango,
                          const LineLabelOptions& options) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  setLineText(*label, text, pango, options);
  return label;
}

void setIconColor(Gtk::Image& image, kf::Rgba color) {
  char css[96];
  std::snprintf(css, sizeof css, "image { color: rgba(%d,%d,%d,%.3f); }",
                static_cast<int>(color.red * 255 + 0.5), static_cast<int>(color.green * 255 + 0.5),
                static_cast<int>(color.blue * 255 + 0.5), color.alpha);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  image.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void setAccessibleText(Gtk::Widget& widget, const kf::Text& label,
                       const std::optional<kf::Text>& description) {
  const std::string name = kf::toUtf8(label);
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
  if (description) {
    const std::string value = kf::toUtf8(*description);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, value.c_str(), -1);
  }
}

}  // namespace kestrow::rendered::ui
