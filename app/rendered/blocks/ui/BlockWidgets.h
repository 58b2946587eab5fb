#pragma once

#include <string>

#include <gtk/gtk.h>

#include "core/formatting/AttributedText.h"
#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

namespace kestrow::platform {
class PangoTextMeasurer;
}

namespace kestrow::rendered::ui {

// Paints `widget` as a card: `color` at `opacity`, corners of radius 6, content clipped to them.
// Replaces the card style it gave the widget before.
void styleCard(GtkWidget* widget, const themes::PlatformColor& color, double opacity);

// A small-caps-like title: `text` (already in capitals) in the system font at `size` points,
// medium weight, `color`, letter spacing 0.5; set as Pango attributes, never as markup.
void setTitleLabel(GtkLabel* label, kf::TextView text, double size,
                   const themes::PlatformColor& color);

// Shows `text` in `label` with its fonts and colours as Pango attributes.
void setAttributedLabel(GtkLabel* label, const formatting::AttributedText& text,
                        const platform::PangoTextMeasurer& measurer);

}  // namespace kestrow::rendered::ui
