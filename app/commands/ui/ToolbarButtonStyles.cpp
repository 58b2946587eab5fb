/*
 * Generates one stylesheet from the constants of the modifier types and dresses widgets by adding
 * and removing its classes. tintedCard, toolbarPill and copyFlash install the sheet on the
 * widget's display before they add a class. setTintedCardActive only switches a class, so the
 * button must have been through tintedCard first.
 */
#include "app/commands/ui/ToolbarButtonStyles.h"

#include <cmath>
#include <string>

#include "app/commands/CopyFlashModifier.h"

namespace kestrow::commands::ui {
namespace {

constexpr const char* cardClass = "kestrow-tinted-card";
constexpr const char* activeClass = "kestrow-active";
constexpr const char* pillClass = "kestrow-toolbar-pill";
constexpr const char* flashClass = "kestrow-copy-flash";
constexpr const char* flashingClass = "kestrow-flashing";

std::string px(double value) { return std::to_string(std::lround(value)) + "px"; }

// Writes two decimals from whole numbers, so the separator is a point in every locale, as CSS
// requires. 0.4 becomes 40 and then "0.40"; 0.05 needs the extra zero to become "0.05". The value
// must not be negative.
std::string opacity(double value) {
  const long percent = std::lround(value * 100);
  return std::to_string(percent / 100) + "." + (percent % 100 < 10 ? "0" : "") +
         std::to_string(percent % 100);
}

void installStylesheet(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (display == nullptr) return;
  static constexpr const char* key = "kestrow-toolbar-button-styles";
  if (g_object_get_data(G_OBJECT(display), key) != nullptr) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, toolbarButtonStylesheet(), -1);
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The display keeps the provider for as long as it lives.
  g_object_set_data_full(G_OBJECT(display), key, provider, g_object_unref);
}

}  // namespace

const char* toolbarButtonStylesheet() {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid.
  static const std::string sheet = [] {
    using Card = TintedCardModifier;
    using Pill = ToolbarPillModifier;
    // The active rules follow the hover rule and have a :hover form of their own, so a hovered
    // active card keeps the active opacity. Transitions sit in the base rules, which makes changes
    // fade in both directions.
    return std::string(".") + cardClass + " { opacity: " + opacity(Card::idleOpacity) +
           "; transition: opacity 150ms ease-in-out;"
           " padding: 0; }\n." +
           cardClass + ":hover { opacity: " + opacity(Card::hoveredOpacity) + "; }\n." + cardClass +
           "." + activeClass + ", ." + cardClass + "." + activeClass +
           ":hover { opacity: " + opacity(Card::activeOpacity) + "; }\n." + pillClass +
           " { padding: " + px(Pill::verticalPadding) + " " + px(Pill::horizontalPadding) +
           "; border-radius: 9999px; background-color: alpha(@window_bg_color, 0.85); }\n." +
           flashClass + " { border-radius: " + px(CopyFlashModifier::cornerRadius) +
           "; background-color: transparent; transition: background-color 150ms ease-out; }\n." +
           flashClass + "." + flashingClass + " { background-color: alpha(@accent_bg_color, " +
           opacity(CopyFlashModifier::flashOpacity) + "); }\n";
  }();
  return sheet.c_str();
}

void tintedCard(GtkWidget* button, const TintedCardModifier& card) {
  installStylesheet(button);
  // GTK treats this size as a minimum, in whole pixels: a width of 27.5 asks for 28.
  gtk_widget_set_size_request(button, static_cast<int>(std::lround(card.width)),
                              static_cast<int>(std::lround(card.height)));
  gtk_widget_add_css_class(button, cardClass);
  if (card.dimForeground) gtk_widget_add_css_class(button, "dim-label");
  setTintedCardActive(button, card.isActive);
}

// Repeating a state is harmless, since GTK ignores adding a class already present or removing an
// absent one.
void setTintedCardActive(GtkWidget* button, bool isActive) {
  if (isActive) {
    gtk_widget_add_css_class(button, activeClass);
  } else {
    gtk_widget_remove_css_class(button, activeClass);
  }
}

void toolbarPill(GtkWidget* row) {
  installStylesheet(row);
  gtk_widget_add_css_class(row, pillClass);
}

void copyFlash(GtkWidget* widget, bool isActive) {
  installStylesheet(widget);
  // Stays on after the flash ends, because it holds the transition that fades the colour away.
  gtk_widget_add_css_class(widget, flashClass);
  if (isActive) {
    gtk_widget_add_css_class(widget, flashingClass);
  } else {
    gtk_widget_remove_css_class(widget, flashingClass);
  }
}

}  // namespace kestrow::commands::ui
