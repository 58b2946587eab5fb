/*
 * Lays out a column of tab buttons beside a scroller that holds the panel of the selected tab.
 * Selecting another tab builds a fresh panel, either the appearance panel or one from a factory in
 * the inputs, and replaces the scroller's content with it. Badges are kept in the inputs and
 * mirrored onto dots over the tab icons; a newly failed export also brings its tab forward and
 * scrolls to the error. That scroll waits on a short timer, of which one at most is pending. A
 * theme change restyles the widgets in place, without rebuilding the panel.
 */
#include "app/settings/ui/SettingsPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include "app/commands/ui/ThinScroller.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/settings/ui/AppearanceSettingsPanel.h"
#include "app/settings/ui/SettingsCss.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/settings/ui/WidthClamp.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::settings::ui {

// The one filter for tabs: the sidebar makes buttons only for these, `select` refuses others, and
// the choice of the first tab is given the same set.
const std::set<SettingsTab>& SettingsPanel::shownTabs() {
  static const std::set<SettingsTab> tabs{SettingsTab::general,   SettingsTab::appearance,
                                          SettingsTab::markup,    SettingsTab::shortcuts,
                                          SettingsTab::storage,   SettingsTab::exporting};
  return tabs;
}

SettingsPanel::SettingsPanel(Inputs inputs)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), inputs_(std::move(inputs)) {
  set_name("settings-panel");
  set_hexpand(true);
  set_vexpand(true);
  // Has to come before `showBadges` and `showPanel`, which walk the buttons and dots made here.
  buildSidebar();
  append(sidebar_);
  divider_.set_size_request(1, -1);
  divider_.add_css_class("kestrow-settings-divider");
  append(divider_);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller_.set_hexpand(true);
  scroller_.set_vexpand(true);
  applyScrollerColour();
  append(scroller_);
  applyCss();
  // A failure already present is passed into the choice of the first tab, since `setBadges` reacts
  // only to one that appears later. The tab is assigned directly and shown by `showPanel`, because
  // `select` does nothing for a tab equal to `selected_`.
  selected_ = initialSettingsTab(inputs_.badges.exportFailed, inputs_.initialTab, shownTabs());
  showBadges();
  showPanel();
}

SettingsPanel::~SettingsPanel() {
  // The pending timer captures `this` and would otherwise fire into a destroyed panel.
  exportScroll_.disconnect();
  if (inputs_.clearExportFeedback) inputs_.clearExportFeedback();
  // The display the provider went to: the widget may already be gone from the toolkit's side.
  if (const auto display = Gdk::Display::get_default(); css_ && display) {
    Gtk::StyleContext::remove_provider_for_display(display, css_);
  }
}

void SettingsPanel::buildSidebar() {
  sidebar_.set_size_request(56, -1);
  sidebar_.set_margin_top(56);
  sidebar_.set_margin_bottom(12);
  for (const SettingsTab tab : allSettingsTabs()) {
    if (!shownTabs().contains(tab)) continue;
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_has_frame(false);
    button->set_size_request(56, 36);
    button->add_css_class("kestrow-settings-tab");
    button->set_cursor("pointer");
    // A click leaves the keyboard focus where it was; the button can still be reached with Tab.
    button->set_focus_on_click(false);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(rendered::ui::symbolIconName(symbolName(tab)));
    const std::string name = title(tab);
    // The dot sits in the top-trailing corner of the 36 by 32 tile centred in the 56 by 36
    // button, 2 in from each of its edges.
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_child(*icon);
    auto* dot = Gtk::make_managed<Gtk::Box>();
    dot->set_size_request(6, 6);
    dot->set_halign(Gtk::Align::END);
    dot->set_valign(Gtk::Align::START);
    // Half of the button's spare width plus the inset: (56 - 36) / 2 + 2 = 12. The top margin
    // follows the same way: (36 - 32) / 2 + 2 = 4.
    dot->set_margin_end(12);
    dot->set_margin_top(4);
    // Clicks and hovering on the dot go through to the button beneath it.
    dot->set_can_target(false);
    dot->add_css_class("kestrow-settings-tab-flag");
    overlay->add_overlay(*dot);
    button->set_child(*overlay);
    // Filled in the same pass as `buttons_`, so both maps have the same keys; `showBadges` relies
    // on that when it looks up a dot's button with `at`.
    badgeDots_[tab] = dot;
    button->set_tooltip_text(name);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   name.c_str(), -1);
    button->signal_clicked().connect([this, tab] { select(tab); });
    sidebar_.append(*button);
    buttons_[tab] = button;
  }
}

// Null for a tab that has no button in the sidebar.
Gtk::Button* SettingsPanel::tabButton(SettingsTab tab) const {
  const auto found = buttons_.find(tab);
  return found == buttons_.end() ? nullptr : found->second;
}

void SettingsPanel::setBadges(const SettingsBadges& badges) {
  // Compared before the stored badges are overwritten. Only the change from no failure to failure
  // counts: a second update that still reports the failure does not pull the user back from
  // another tab.
  const bool errorsAppeared = badges.exportFailed && !inputs_.badges.exportFailed;
  inputs_.badges = badges;
  showBadges();
  if (!errorsAppeared) return;
  // `select` would return early for the tab already shown, so the scroll is asked for directly. In
  // the other case `showPanel` schedules it after building the panel.
  if (selected_ == SettingsTab::exporting) {
    scrollToExportErrorsLater();
  } else {
    select(SettingsTab::exporting);
  }
}

// Answers from the widgets rather than from the stored badges. `get_visible` is the dot's own
// flag, so the result holds even while the window is not shown.
std::optional<BadgeColour> SettingsPanel::shownBadge(SettingsTab tab) const {
  const auto found = badgeDots_.find(tab);
  if (found == badgeDots_.end() || !found->second->get_visible()) return std::nullopt;
  return found->second->has_css_class("kestrow-red") ? BadgeColour::red : BadgeColour::tint;
}

void SettingsPanel::showBadges() {
  for (const auto& [tab, dot] : badgeDots_) {
    const std::optional<BadgeColour> badge = tabBadge(tab, inputs_.badges);
    dot->set_visible(badge.has_value());
    // An empty badge does not equal red, so a hidden dot loses the class too and cannot come back
    // red by mistake.
    if (badge == BadgeColour::red) {
      dot->add_css_class("kestrow-red");
    } else {
      dot->remove_css_class("kestrow-red");
    }
    // Sent for tabs without a badge as well, so that the description of a badge now gone is
    // replaced.
    const std::string description = tabBadgeDescription(tab, inputs_.badges);
    gtk_accessible_update_property(GTK_ACCESSIBLE(buttons_.at(tab)->gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(), -1);
  }
}

// Choosing the current tab again changes nothing, which keeps its panel, entered state and scroll
// position.
void SettingsPanel::select(SettingsTab tab) {
  if (!shownTabs().contains(tab) || tab == selected_) return;
  selected_ = tab;
  showPanel();
}

// Marks the selected button, for the eye and for assistive technology, and replaces the scroller's
// content with a newly built panel. The old panel is not kept, so state held only in its widgets
// is lost on a change of tab.
void SettingsPanel::showPanel() {
  for (const auto& [tab, button] : buttons_) {
    if (tab == selected_) {
      button->add_css_class("kestrow-selected");
    } else {
      button->remove_css_class("kestrow-selected");
    }
    gtk_accessible_update_state(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                                tab == selected_ ? TRUE : FALSE, -1);
  }
  // The old panel goes away with the old column; the pointer must not outlive it, and stays null
  // on the other tabs.
  appearance_ = nullptr;
  // A new column for each tab: the panel starts scrolled to the top.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  column->set_margin_top(44);
  column->set_margin_bottom(60);
  // The appearance panel is built here and needs `store` and `fonts` to be set, as both are
  // dereferenced. The others come from optional factories, called anew at each showing; a missing
  // factory or a null result leaves the column empty.
  if (selected_ == SettingsTab::appearance) {
    appearance_ = Gtk::make_managed<AppearanceSettingsPanel>(*inputs_.store, *inputs_.fonts,
                                                             inputs_.theme, inputs_.notifications);
    column->append(*appearance_);
  } else if (selected_ == SettingsTab::markup && inputs_.makeMarkupPanel) {
    if (Gtk::Widget* markup = inputs_.makeMarkupPanel()) column->append(*markup);
  } else if (selected_ == SettingsTab::exporting && inputs_.makeExportPanel) {
    if (Gtk::Widget* exporting = inputs_.makeExportPanel()) column->append(*exporting);
  } else if (selected_ == SettingsTab::shortcuts && inputs_.makeShortcutsPanel) {
    if (Gtk::Widget* shortcuts = inputs_.makeShortcutsPanel()) column->append(*shortcuts);
  } else if (selected_ == SettingsTab::storage && inputs_.makeStoragePanel) {
    if (Gtk::Widget* storage = inputs_.makeStoragePanel()) column->append(*storage);
  } else if (selected_ == SettingsTab::general && inputs_.makeGeneralPanel) {
    if (Gtk::Widget* general = inputs_.makeGeneralPanel()) column->append(*general);
  }
  // At most 560 wide, centred, and as tall as the column is at the width it gets.
  auto* clamp = Gtk::make_managed<WidthClamp>(560);
  clamp->setChild(*column);
  scroller_.set_child(*clamp);
  scroller_.get_vadjustment()->set_value(0);
  // Called for each tab, not just the export one: it first cancels a scroll still pending from the
  // tab just left.
  scrollToExportErrorsLater();
}

// Cancelling before the checks keeps at most one timer alive, and repeated calls restart the 50 ms
// wait instead of adding scrolls.
void SettingsPanel::scrollToExportErrorsLater() {
  exportScroll_.disconnect();
  if (selected_ != SettingsTab::exporting || !inputs_.exportScrollTarget) return;
  // A moment later, once the panel has its size; the target is asked for then, so errors
  // recorded meanwhile count.
  exportScroll_ = Glib::signal_timeout().connect(
      [this] {
        if (const std::string target = inputs_.exportScrollTarget(); !target.empty()) {
          scrollToWidgetNamed(target);
        }
        // Returning false ends the timer after one run.
        return false;
      },
      50);
}

namespace {

// Depth-first search below `widget`, which is not tested itself; the first match in child order
// wins. The string view makes `==` compare the characters and not the pointers. A widget without a
// name of its own reports its type name, so a target should not look like one.
GtkWidget* descendantNamed(GtkWidget* widget, const char* name) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (std::string_view(gtk_widget_get_name(child)) == name) return child;
    if (GtkWidget* found = descendantNamed(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

void SettingsPanel::scrollToWidgetNamed(const std::string& target) {
  Gtk::Widget* content = scroller_.get_child();
  if (!content) return;
  GtkWidget* found = descendantNamed(GTK_WIDGET(content->gobj()), target.c_str());
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  graphene_point_t at;
  // A target no view carries leaves the view where it is.
  if (!found || !gtk_widget_compute_point(found, GTK_WIDGET(scroller_.gobj()), &origin, &at)) {
    return;
  }
  const Glib::RefPtr<Gtk::Adjustment> adjustment = scroller_.get_vadjustment();
  // The furthest the view can scroll. With content shorter than the page, say 400 in 600, the
  // difference is -200 and `max` raises it to the lower bound, because `clamp` needs an upper
  // limit not below its lower one.
  const double upper =
      std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size());
  // `at.y` is measured from the scroller's visible top edge, so the current offset is added: at
  // 200 with the target 150 down, the new value is 350. If the content is 1000 high and the page
  // 700, it stops at 300.
  adjustment->set_value(std::clamp(adjustment->get_value() + at.y, adjustment->get_lower(), upper));
}

// Stored first, so that panels built later start with the new theme; the panel now shown is
// restyled through its widget tree and keeps its state.
void SettingsPanel::setTheme(themes::Theme theme) {
  inputs_.theme = std::move(theme);
  applyCss();
  applyScrollerColour();
  if (Gtk::Widget* content = scroller_.get_child()) applyThemeToTree(*content, inputs_.theme);
}

// The knob colour is resolved to a concrete value here, so this runs again on each theme change.
void SettingsPanel::applyScrollerColour() {
  commands::ui::ThinScroller::install(
      scroller_, themes::drawnColor(inputs_.theme.scrollbarKnob, themes::SystemColors::shared()));
}

void SettingsPanel::applyCss() {
  // The provider is added to the display once; later calls only replace its text.
  if (!css_) {
    css_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(get_display(), css_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  const themes::PlatformColor& secondary = inputs_.theme.secondary;
  // The order of the rules matters: the hover and selected selectors are equally specific, so the
  // later one wins and a selected tab keeps its full colour under the pointer. The red flag rule
  // names two classes and so overrides the plain flag colour.
  css_->load_from_data(
      ".kestrow-settings-divider { background-color: " + cssColour(secondary, 0.08) +
      "; }\n.kestrow-settings-tab { padding: 0; background: none; box-shadow: none; color: " +
      cssColour(secondary, 0.4) +
      "; }\n.kestrow-settings-tab:hover { color: " + cssColour(secondary, 0.8) +
      "; }\n.kestrow-settings-tab.kestrow-selected { color: " + cssColour(secondary, 1.0) +
      "; background-color: " + cssColour(secondary, 0.1) +
      "; border-radius: 6px; }\n"
      ".kestrow-settings-tab-flag { background-color: " +
      cssColour(secondary, 1.0) +
      "; border-radius: 3px; }\n.kestrow-settings-tab-flag.kestrow-red { background-color: " +
      cssColour(themes::SystemColors::shared()
                    .color(u"systemRed")
                    .value_or(kf::Rgba{.red = 1, .green = 0.23, .blue = 0.19, .alpha = 1})) +
      "; }\n");
}

}  // namespace kestrow::settings::ui
