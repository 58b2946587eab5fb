/*
 * Shows licence texts in a block that opens in two levels, with the same button type driving both.
 * A click on a DisclosureHeader flips its own state and then passes the new state to a callback:
 * the outer one rebuilds the rows from the lists read at construction, an inner one shows or hides
 * one text. Rows exist while the block is open, so nothing may hold a row pointer across a toggle.
 * Colours come from one style provider that is installed for the whole display, reloaded on a
 * theme change and removed by the destructor.
 */
#include "app/settings/general/ui/AcknowledgementsView.h"

#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

#include "app/settings/ui/SettingsCss.h"

namespace kestrow::settings::ui {

namespace {

Gtk::Label* label(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->add_css_class(cssClass);
  return label;
}

// Works byte by byte and changes ASCII letters alone, so "Fonts" becomes "FONTS" while the bytes
// of a multi-byte UTF-8 character pass through unharmed.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

DisclosureHeader::DisclosureHeader(Gtk::Widget& label, const std::string& name,
                                   std::function<void(bool)> toggled)
    : toggled_(std::move(toggled)) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
  // The field is false already; the call is here to publish the collapsed state to assistive
  // technology. It does not run the callback.
  setExpanded(false);
  set_has_frame(false);
  set_cursor("pointer");
  add_css_class("kestrow-disclosure");
  chevron_.set_from_icon_name("pan-end-symbolic");
  chevron_.set_pixel_size(10);
  // The width is reserved, so the label does not shift when the icon changes.
  chevron_.set_size_request(10, -1);
  row_.set_valign(Gtk::Align::CENTER);
  row_.append(chevron_);
  row_.append(label);
  set_child(row_);
  signal_clicked().connect([this] {
    // The state flips before the callback runs, so the callback receives the state just entered
    // and isExpanded() agrees with it.
    setExpanded(!expanded_);
    if (toggled_) toggled_(expanded_);
  });
}

// Changes the state, the chevron and the accessible state but never calls toggled_. A caller that
// uses this directly must show or hide the content itself.
void DisclosureHeader::setExpanded(bool expanded) {
  expanded_ = expanded;
  chevron_.set_from_icon_name(expanded ? "pan-down-symbolic" : "pan-end-symbolic");
  gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_EXPANDED,
                              expanded ? TRUE : FALSE, -1);
}

AcknowledgementsView::AcknowledgementsView(const std::filesystem::path& resources,
                                           themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      theme_(std::move(theme)),
      lists_(AcknowledgementLists::load(resources)) {
  add_css_class("kestrow-acknowledgements");
  // The callback uses groups_, which is still null here. That holds because it runs on a click,
  // after the constructor has finished.
  header_ = Gtk::make_managed<DisclosureHeader>(
      *label("ACKNOWLEDGEMENTS", "kestrow-ack-caption"), "ACKNOWLEDGEMENTS",
      [this](bool expanded) { setExpanded(expanded); });
  header_->set_halign(Gtk::Align::START);
  append(*header_);
  groups_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
  groups_->set_margin_top(8);
  groups_->set_margin_start(18);
  groups_->set_visible(false);
  append(*groups_);
  auto* hairline = Gtk::make_managed<Gtk::Box>();
  hairline->set_size_request(-1, 1);
  hairline->add_css_class("kestrow-ack-hairline");
  append(*hairline);

  css_ = Gtk::CssProvider::create();
  // The provider applies to every widget on the display, not just to this one, which is why the
  // class names carry a prefix and the destructor has to take it off again.
  Gtk::StyleContext::add_provider_for_display(get_display(), css_,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  applyTheme();
}

void AcknowledgementsView::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  applyTheme();
}

// Loading replaces what the provider held before, so open rows take the new colours without being
// rebuilt. css_ must exist by the time this runs.
void AcknowledgementsView::applyTheme() {
  const auto& secondary = theme_.secondary;
  css_->load_from_data(
      ".kestrow-disclosure { padding: 0; min-height: 0; background: none; box-shadow: none; "
      "color: " + cssColour(secondary, 1.0) + "; }\n"
      ".kestrow-ack-caption { font-size: 0.85em; font-weight: 500; color: " +
      cssColour(secondary, 1.0) + "; }\n"
      ".kestrow-ack-group { font-size: 0.85em; color: " + cssColour(secondary, 0.6) + "; }\n"
      ".kestrow-ack-title { font-weight: 500; color: " + cssColour(theme_.renderedText, 1.0) +
      "; }\n"
      ".kestrow-ack-license, .kestrow-ack-text { font-size: 0.85em; color: " +
      cssColour(secondary, 1.0) + "; }\n"
      ".kestrow-ack-hairline { background-color: " + cssColour(secondary, 0.08) + "; }\n");
}

AcknowledgementsView::~AcknowledgementsView() {
  // At shutdown the display may already be closed, and then there is nothing to remove the
  // provider from.
  if (const auto display = Gdk::Display::get_default(); css_ && display) {
    Gtk::StyleContext::remove_provider_for_display(display, css_);
  }
}

// Empties the block in both directions, so closing also frees the rows, which are managed and
// owned by groups_. A list with no entries gets no heading either.
void AcknowledgementsView::setExpanded(bool expanded) {
  // The rows are made anew at each opening, so they all start closed.
  while (Gtk::Widget* child = groups_->get_first_child()) groups_->remove(*child);
  if (expanded) {
    if (!lists_.libraries.empty()) {
      appendGroup("Libraries");
      for (const auto& library : lists_.libraries) {
        appendRow(library.name, library.license, library.text);
      }
    }
    if (!lists_.colorSchemes.empty()) {
      appendGroup("Color Schemes");
      for (const auto& scheme : lists_.colorSchemes) {
        appendRow(scheme.name, scheme.license, scheme.text);
      }
    }
    if (!lists_.fonts.empty()) {
      appendGroup("Fonts");
      for (const auto& font : lists_.fonts) {
        appendRow(font.fontFamily, font.licenseType, font.licenseText);
      }
    }
  }
  groups_->set_visible(expanded);
}

void AcknowledgementsView::appendGroup(const std::string& heading) {
  groups_->append(*label(upper(heading), "kestrow-ack-group"));
}

void AcknowledgementsView::appendRow(const std::string& title, const std::string& license,
                                     const std::string& text) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  titles->append(*label(title, "kestrow-ack-title"));
  titles->append(*label(license, "kestrow-ack-license"));
  auto* body = label(text, "kestrow-ack-text");
  body->set_selectable(true);
  body->set_wrap(true);
  // Breaks inside a word when it must, so a long address in a licence cannot force the window
  // wider.
  body->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  body->set_margin_top(4);
  body->set_margin_start(18);
  body->set_visible(false);
  // The callback holds a plain pointer to body. Header and body sit in the same row and go away
  // together, so the pointer lasts as long as the button can be clicked. The accessible name is
  // the title without the licence.
  auto* header = Gtk::make_managed<DisclosureHeader>(
      *titles, title, [body](bool expanded) { body->set_visible(expanded); });
  header->set_halign(Gtk::Align::START);
  row->append(*header);
  row->append(*body);
  groups_->append(*row);
}

}  // namespace kestrow::settings::ui
