/*
 * Puts styled row text into GTK labels, colours icons and names widgets for assistive technology.
 * Text is converted to UTF-8 with a Pango attribute list, extra attributes are added to that list,
 * and the label then receives both. makeLineLabel() creates a label and fills it through
 * setLineText(), which can also be called again on an existing label to refresh it.
 */
#include "app/rendered/mathtimers/ui/LineLabels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <gtk/gtk.h>
#include <gtkmm/image.h>
#include <pango/pango.h>

#include "app/rendered/rows/linux/PangoTextMeasurer.h"

namespace kestrow::rendered::ui {

namespace {

// Pango colour channels are 16 bits wide. The value is clamped first, as a double outside the
// range of guint16 has no defined conversion; 0.5 gives 32767, the fraction being cut off.
guint16 channel(double value) { return static_cast<guint16>(std::clamp(value, 0.0, 1.0) * 65535); }

}  // namespace

void setLineText(Gtk::Label& label, const RowText& text, const platform::PangoTextMeasurer& pango,
                 const LineLabelOptions& options) {
  const platform::PangoRowText converted = pango.convert(text, 1 << 20);
  const bool singleLine = options.singleLine;
  // Pango measures spacing in 1/1024 of a unit, so a tracking of 2 becomes 2048. A new attribute
  // covers the whole text unless its indexes are set, and the list takes ownership of it.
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
      // Pango counts in UTF-8 bytes, so the span's ends are converted; without them the colour
      // would apply to the whole line.
      color->start_index = converted.byteOffset(range.location);
      color->end_index = converted.byteOffset(range.end());
      pango_attr_list_insert(converted.attributes.get(), color);
    }
  }
  label.set_use_markup(false);
  // The text is set only when it differs, but the attributes are set on every call, because
  // colours can change while the characters stay the same.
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

// Colour channels are rounded to 0–255 before the rule is compared, so 0.500 and 0.501 both give
// 128 and count as the same colour.
void setIconColor(Gtk::Image& image, kf::Rgba color) {
  char css[96];
  std::snprintf(css, sizeof css, "image { color: rgba(%d,%d,%d,%.3f); }",
                static_cast<int>(color.red * 255 + 0.5), static_cast<int>(color.green * 255 + 0.5),
                static_cast<int>(color.blue * 255 + 0.5), color.alpha);
  // One provider an image, held by the image with the rule it holds, and loaded again only for
  // another colour: a timer's icon is coloured at each of its refreshes (every tick, every edit
  // that moves the note's timers), and a provider added each time stayed on the image, each one
  // read again whenever the image is styled.
  static const GQuark providerKey = g_quark_from_static_string("kestrow-icon-color-provider");
  static const GQuark ruleKey = g_quark_from_static_string("kestrow-icon-color-rule");
  GObject* object = G_OBJECT(image.gobj());
  auto* provider = static_cast<GtkCssProvider*>(g_object_get_qdata(object, providerKey));
  const auto* rule = static_cast<const char*>(g_object_get_qdata(object, ruleKey));
  if (provider != nullptr && rule != nullptr && std::strcmp(rule, css) == 0) return;
  if (provider == nullptr) {
    provider = gtk_css_provider_new();
    // The image takes over the reference from gtk_css_provider_new() and drops it when it is
    // destroyed; the style context holds its own.
    g_object_set_qdata_full(object, providerKey, provider, g_object_unref);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(object)),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_css_provider_load_from_data(provider, css, -1);
  // `css` is a local buffer, so a copy is kept. Storing it frees the previous copy, and `rule`
  // must not be read after this.
  g_object_set_qdata_full(object, ruleKey, g_strdup(css), g_free);
}

// Without a description, one set earlier stays in place; an empty description is still written.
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
