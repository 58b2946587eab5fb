#pragma once

#include <gtk/gtk.h>

#include "app/commands/TintedCardModifier.h"

// The common looks of toolbar buttons and copyable items, as CSS classes of one stylesheet that
// is installed on the widget's display the first time it is used.
namespace kestrow::commands::ui {

// Dresses an icon button: a `card.width` by `card.height` frame, opacity 1.0 while active, else
// 0.4 and 0.8 while hovered, fading 0.15 s.
void tintedCard(GtkWidget* button, const TintedCardModifier& card);
// Switches an already dressed button between active and idle.
void setTintedCardActive(GtkWidget* button, bool isActive);
// A capsule of translucent material behind a row of toolbar buttons (or one labelled button).
void toolbarPill(GtkWidget* row);
// The flash behind a copied item: 25 % of the theme's flash colour while on.
void copyFlash(GtkWidget* widget, bool isActive);

// The stylesheet the classes above use.
[[nodiscard]] const char* toolbarButtonStylesheet();

}  // namespace kestrow::commands::ui
