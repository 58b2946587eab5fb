/*
 * Stacks the settings over a tinted background: the shell first, then the hover toolbar with its
 * close button, then the save notice, so that the later ones are drawn above. Theme changes come
 * in through a signal and pass through `setTheme` to the background and the shell; the store's
 * save signal only shows or hides the notice. Key and pointer events are watched on the whole view
 * and decide together how long the toolbar is held open. The signal connections and the
 * display-wide style provider are undone in the destructor.
 */
#include "app/settings/ui/InlineSettingsView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/image.h>

#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "app/settings/ui/SettingsCss.h"
#include "app/settings/ui/SettingsPanel.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "platform/base/Defaults.h"

namespace kestrow::settings::ui {

InlineSettingsView::InlineSettingsView(Inputs inputs) : inputs_(std::move(inputs)) {
  set_name("settings");
  set_hexpand(true);
  set_vexpand(true);
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Settings",
                                 -1);
  background_.add_css_class("kestrow-settings-background");
  background_.set_hexpand(true);
  background_.set_vexpand(true);
  set_child(background_);
  // The window's focus routing lands here; a ring around the whole view would say nothing.
  set_focusable(true);
  add_css_class("kestrow-settings-view");
  // The shell takes its inputs by value and so holds its own copy of the theme: a later change has
  // to be handed to it as well, as `setTheme` does.
  shell_ = Gtk::make_managed<SettingsPanel>(inputs_.panel);
  add_overlay(*shell_);

  // The bottom toolbar: the gear, in its active state, closes the settings.
  close_.set_has_frame(false);
  close_.add_css_class("kestrow-pane-toolbar-button");
  close_.add_css_class("kestrow-active");
  close_.set_size_request(28, 24);
  close_.set_cursor("pointer");
  close_.set_tooltip_text("Close Settings");
  gtk_accessible_update_property(GTK_ACCESSIBLE(close_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Close Settings", -1);
  auto* gear = Gtk::make_managed<Gtk::Image>();
  gear->set_from_icon_name(rendered::ui::symbolIconName("gearshape"));
  // The button says what it does; its symbol is not read on its own.
  gtk_accessible_update_state(GTK_ACCESSIBLE(gear->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  close_.set_child(*gear);
  // Without a `closeSettings` function the click does nothing; the view does not hide itself.
  close_.signal_clicked().connect([this] {
    if (inputs_.closeSettings) inputs_.closeSettings();
  });
  toolbarRow_.append(close_);
  toolbarRow_.set_margin_start(12);
  toolbarRow_.set_margin_end(12);
  toolbarRow_.set_margin_bottom(8);
  toolbar_.set_child(toolbarRow_);
  toolbar_.set_valign(Gtk::Align::END);
  toolbar_.set_halign(Gtk::Align::START);
  add_overlay(toolbar_);
  // Shown as the panes' toolbars are: after a rest in the view's bottom zone, gone a moment
  // after the pointer leaves it, from the start for a while when asked.
  hoverToolbar_ = std::make_unique<commands::ui::BottomHoverToolbar>(
      GTK_WIDGET(gobj()), GTK_REVEALER(toolbar_.gobj()), inputs_.initialToolbarVisible);
  auto keys = Gtk::EventControllerKey::create();
  // In the capture phase the view sees a key on its way down, before the focused control can
  // consume it.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) { return keyPressed(keyval, state); },
      false);
  add_controller(keys);
  auto motion = Gtk::EventControllerMotion::create();
  motion->signal_motion().connect(sigc::mem_fun(*this, &InlineSettingsView::pointerMoved));
  add_controller(motion);
  applyBackground();
  // Both are needed: the signal carries no theme, so each emission asks `currentTheme` for it.
  // With either one missing, the view keeps `panel.theme` until `setTheme` is called directly.
  if (inputs_.themeChanged && inputs_.currentTheme) {
    themeConnection_ = inputs_.themeChanged->connect([this] { setTheme(inputs_.currentTheme()); });
  }

  // Changes that cannot be saved would be lost at the next start: the user is told so.
  saveNotice_.set_name("settings-save-notice");
  saveNotice_.add_css_class("kestrow-settings-save-notice");
  saveNotice_.set_wrap(true);
  saveNotice_.set_max_width_chars(80);
  saveNotice_.set_valign(Gtk::Align::START);
  saveNotice_.set_halign(Gtk::Align::CENTER);
  saveNotice_.set_margin_top(8);
  // Keeps the centred notice off the tab column, for which the shell requests 56 and 1 more for
  // the divider.
  saveNotice_.set_margin_start(72);
  saveNotice_.set_margin_end(16);
  add_overlay(saveNotice_);
  if (inputs_.panel.store != nullptr) {
    saveStateConnection_ =
        inputs_.panel.store->saveStateChanged.connect([this] { showSaveState(); });
  }
  // The signal reports only later changes; a save that had already failed before the view was
  // built is picked up here.
  showSaveState();
}

// Reads the store's state afresh on each call, so a save that succeeds after a failure hides the
// notice again. The text is set only on failure, since the reason exists only then; a null store
// counts as no failure.
void InlineSettingsView::showSaveState() {
  const kf::Defaults* store = inputs_.panel.store;
  const bool failed = store != nullptr && store->saveError().has_value();
  saveNotice_.set_visible(failed);
  if (failed) {
    saveNotice_.set_text("Settings could not be saved: " + store->saveError()->message +
                         ". Changes made now may be lost when Kestrow quits.");
  }
}

// The slots capture `this`, so they are disconnected before anything is torn down. The hover
// toolbar goes next, while the revealer and the view it was given pointers to still exist.
InlineSettingsView::~InlineSettingsView() {
  themeConnection_.disconnect();
  saveStateConnection_.disconnect();
  hoverToolbar_.reset();
  // The display the provider went to: the widget may already be gone from the toolkit's side.
  if (const auto display = Gdk::Display::get_default(); css_ && display) {
    Gtk::StyleContext::remove_provider_for_display(display, css_);
  }
}

// The theme is stored first because `applyBackground` reads it from `inputs_`, not from a
// parameter.
void InlineSettingsView::setTheme(themes::Theme theme) {
  inputs_.panel.theme = std::move(theme);
  applyBackground();
  shell_->setTheme(inputs_.panel.theme);
}

// Opacity is read from the store on each call and multiplied into the theme colour's own alpha: a
// colour of alpha 0.8 at an opacity of 0.5 is drawn at 0.4. `backgroundAlpha_` keeps the opacity
// alone, here 0.5.
void InlineSettingsView::applyBackground() {
  backgroundAlpha_ = rendered::readWindowOpacity(*inputs_.panel.store);
  kf::Rgba colour =
      themes::drawnColor(inputs_.panel.theme.editorBackground, themes::SystemColors::shared());
  colour = colour.withAlpha(colour.alpha * backgroundAlpha_);
  // One provider is added to the display at the first call and then reloaded, which replaces its
  // rules. Adding a new one each time would pile up providers, of which the destructor removes
  // only the last.
  if (!css_) {
    css_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(get_display(), css_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  css_->load_from_data(".kestrow-settings-background { background-color: " + cssColour(colour) +
                       "; }\n.kestrow-settings-view:focus-visible { outline: none; }\n"
                       ".kestrow-settings-save-notice { background-color: #c01c28; color: #ffffff; "
                       "border-radius: 6px; padding: 6px 12px; }\n");
}

// Shift is left out of `others` on purpose: Shift+Tab, which usually arrives as ISO_Left_Tab,
// holds the toolbar just as Tab does, while Ctrl+Tab, Alt+Tab and Super+Tab do not. The result is
// false for each key, so the Tab goes on to move the focus.
bool InlineSettingsView::keyPressed(guint keyval, Gdk::ModifierType state) {
  const auto others =
      Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK;
  const bool isTab =
      keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab;
  // Shown before the focus moves, so that this very Tab can land on the gear.
  if (isTab && (state & others) == Gdk::ModifierType{}) hoverToolbar_->modifier().setHeld(true);
  return false;
}

// Releases the hold that a Tab set, but only when the position really differs. With the pointer
// last seen at (40, 300), another event at (40, 300) keeps the toolbar, and one at (41, 300) lets
// it go. The first event ever seen counts as a move, because an empty `pointer_` differs from any
// position.
void InlineSettingsView::pointerMoved(double x, double y) {
  const bool moved = pointer_ != std::pair{x, y};
  pointer_ = std::pair{x, y};
  if (moved && hoverToolbar_->modifier().held()) hoverToolbar_->modifier().setHeld(false);
}

// The view itself is compared separately because a widget is not its own ancestor. Outside a
// window there is no root, and the answer is false.
bool InlineSettingsView::isPanelFocused() const {
  GtkWidget* self = GTK_WIDGET(gobj());
  GtkRoot* root = gtk_widget_get_root(self);
  GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
  return focus && (focus == self || gtk_widget_is_ancestor(focus, self));
}

}  // namespace kestrow::settings::ui
