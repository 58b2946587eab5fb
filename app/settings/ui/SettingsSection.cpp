/*
 * Stacks a heading, a hairline, a content box and an optional footer, and colours them through
 * class names. The constructor fixes which parts exist; later calls change colours alone. One
 * provider is shared by the labels and the hairline, so a single load in `applyTheme` recolours
 * them together. Neither that sheet nor `setTheme` reaches the rows in the content box, which need
 * their theme from elsewhere.
 */
#include "app/settings/ui/SettingsSection.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>

#include "app/settings/ui/SettingsCss.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::settings::ui {

namespace {

std::string upperCased(std::string text) {
  // Titles are ASCII keys; other characters keep their case.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A provider added this way styles the one widget and not its children, so each coloured part
// needs its own call.
void addProvider(Gtk::Widget& widget, const Glib::RefPtr<Gtk::CssProvider>& css) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget.gobj()),
                                 GTK_STYLE_PROVIDER(css->gobj()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

SettingsSection::SettingsSection(const std::string& title, std::optional<std::string> aside,
                                 std::optional<std::string> footer, themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12), theme_(std::move(theme)) {
  add_css_class("kestrow-settings-section");
  title_.set_text(upperCased(title));
  title_.set_xalign(0);
  title_.add_css_class("kestrow-section-title");
  heading_.append(title_);
  if (aside) {
    aside_.set_text(*aside);
    aside_.add_css_class("kestrow-section-aside");
    heading_.append(aside_);
  }
  append(heading_);
  // The box has no children and would otherwise ask for no height, leaving no line to see; -1 sets
  // no minimum width.
  hairline_.set_size_request(-1, 1);
  hairline_.add_css_class("kestrow-section-hairline");
  append(hairline_);
  content_.set_margin_start(4);
  append(content_);
  if (footer) {
    footer_.set_text(*footer);
    footer_.set_xalign(0);
    footer_.set_wrap(true);
    footer_.set_margin_start(4);
    footer_.add_css_class("kestrow-section-footer");
    append(footer_);
  }
  css_ = Gtk::CssProvider::create();
  // Includes the aside and footer labels even when they were not appended.
  for (Gtk::Widget* widget :
       {static_cast<Gtk::Widget*>(&title_), static_cast<Gtk::Widget*>(&aside_),
        static_cast<Gtk::Widget*>(&hairline_), static_cast<Gtk::Widget*>(&footer_)}) {
    addProvider(*widget, css_);
  }
  applyTheme();
}

SettingsSection::~SettingsSection() = default;

void SettingsSection::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  applyTheme();
}

void SettingsSection::applyTheme() {
  const std::string secondary = cssColour(theme_.secondary, 1.0);
  // Loading replaces what the provider held before, so all four rules are written each time.
  css_->load_from_data(
      ".kestrow-section-title { font-size: smaller; font-weight: 500; color: " + secondary +
      "; }\n.kestrow-section-aside { font-size: smaller; color: " +
      cssColour(theme_.secondary, 0.7) +
      "; }\n.kestrow-section-hairline { background-color: " + cssColour(theme_.secondary, 0.08) +
      "; }\n.kestrow-section-footer { font-size: smaller; color: " + secondary + "; }\n");
}

}  // namespace kestrow::settings::ui
