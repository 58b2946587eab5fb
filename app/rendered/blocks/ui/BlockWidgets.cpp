/*
 * Gives the widgets of the block views their colours, corners and text attributes. The card style
 * is kept on the widget itself, so a view can apply it at every update without styles piling up.
 * Both label setters turn markup off before setting text, so characters such as < and & show as
 * typed.
 */
#include "app/rendered/blocks/ui/BlockWidgets.h"

#include <cstdio>

#include "app/rendered/rows/RowText.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/themes/CssColour.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::rendered::ui {

void styleCard(GtkWidget* widget, const themes::PlatformColor& color, double opacity) {
  static const char* const key = "kestrow-card-provider";
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  if (auto* old = static_cast<GtkStyleProvider*>(g_object_get_data(G_OBJECT(widget), key))) {
    // The context holds its own reference to the old provider, so replacing the object data below
    // would not take its rules off the widget.
    gtk_style_context_remove_provider(context, old);
  }
  GtkCssProvider* provider = gtk_css_provider_new();
  const std::string css =
      "* { background-color: " + themes::cssColour(color, opacity) + "; border-radius: 6px; }";
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The creating reference passes to the widget's data here; storing a new provider under the key,
  // or destroying the widget, releases it.
  g_object_set_data_full(G_OBJECT(widget), key, provider, g_object_unref);
  gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
}

void setTitleLabel(GtkLabel* label, kf::TextView text, double size,
                   const themes::PlatformColor& color) {
  const kf::Rgba drawn = themes::drawnColor(color, themes::SystemColors::shared());
  // Maps 0 to 1 onto 0 to 65535, rounding to nearest: 0.5 gives 32768 and 1 gives 65535. Values
  // outside that range would not fit the cast.
  const auto channel = [](double value) { return static_cast<guint16>(value * 65535 + 0.5); };
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes,
                         pango_attr_size_new_absolute(static_cast<int>(size * PANGO_SCALE)));
  pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_MEDIUM));
  pango_attr_list_insert(attributes,
                         pango_attr_letter_spacing_new(static_cast<int>(0.5 * PANGO_SCALE)));
  pango_attr_list_insert(
      attributes,
      pango_attr_foreground_new(channel(drawn.red), channel(drawn.green), channel(drawn.blue)));
  // The foreground attribute carries no alpha, so a translucent colour needs this second one.
  pango_attr_list_insert(attributes, pango_attr_foreground_alpha_new(channel(drawn.alpha)));
  gtk_label_set_use_markup(label, FALSE);
  gtk_label_set_text(label, kf::toUtf8(text).c_str());
  gtk_label_set_attributes(label, attributes);
  // The label keeps its own reference to the list, and the list owns the attributes inserted into
  // it.
  pango_attr_list_unref(attributes);
}

void setAttributedLabel(GtkLabel* label, const formatting::AttributedText& text,
                        const platform::PangoTextMeasurer& measurer) {
  const platform::PangoRowText converted = measurer.convert(RowText{.attributed = text}, 0);
  gtk_label_set_use_markup(label, FALSE);
  gtk_label_set_text(label, converted.utf8.c_str());
  gtk_label_set_attributes(label, converted.attributes.get());
}

}  // namespace kestrow::rendered::ui
