#include "app/rendered/toolbar/ui/VaultRenderedPaneToolbar.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/image.h>

#include "app/commands/ui/ToolbarButtonStyles.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/rendered/toolbar/ui/AppearanceControlsPopover.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::rendered::ui {

namespace {

// A group of controls whose gaps take no clicks.
class ControlGroup : public Gtk::Box {
 public:
  ControlGroup() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6) {}

 protected:
  bool contains_vfunc(double, double) const override { return false; }
};

constexpr ToolbarControl allControls[] = {ToolbarControl::textPane,   ToolbarControl::collapse,
                                          ToolbarControl::appearance, ToolbarControl::restartTimers,
                                          ToolbarControl::copy,       ToolbarControl::exportNote};

std::string cssRgba(const themes::PlatformColor& color) {
  const kf::Rgba drawn = themes::drawnColor(color, themes::SystemColors::shared());
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.3f)",
                static_cast<int>(std::lround(std::clamp(drawn.red, 0.0, 1.0) * 255)),
                static_cast<int>(std::lround(std::clamp(drawn.green, 0.0, 1.0) * 255)),
                static_cast<int>(std::lround(std::clamp(drawn.blue, 0.0, 1.0) * 255)),
                std::clamp(drawn.alpha, 0.0, 1.0));
  return buffer;
}

}  // namespace

VaultRenderedPaneToolbar::VaultRenderedPaneToolbar(Services services)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), services_(std::move(services)) {
  set_name("rendered-pane-toolbar");
  add_css_class("kestrow-pane-toolbar");
  // Across the pane's whole bottom edge: the groups sit at its leading edge, its centre and its
  // trailing edge.
  set_hexpand(true);
  set_halign(Gtk::Align::FILL);
  set_valign(Gtk::Align::CENTER);
  set_margin_start(12);
  set_margin_end(12);
  set_margin_bottom(8);
  build();
  modelConnection_ =
      services_.model->changed.connect(sigc::mem_fun(*this, &VaultRenderedPaneToolbar::apply));
  applyCss();
  apply();
}

VaultRenderedPaneToolbar::~VaultRenderedPaneToolbar() {
  modelConnection_.disconnect();
  relayout_.disconnect();
  // The display the provider went to: the widget may already be gone from the toolkit's side.
  if (const auto display = Gdk::Display::get_default(); css_ && display) {
    Gtk::StyleContext::remove_provider_for_display(display, css_);
  }
  appearance_.unparent();
  copyMenu_.unparent();
}

void VaultRenderedPaneToolbar::build() {
  // Each group on a capsule of its own, with stretches between them that share the spare width
  // and pass clicks on to the note below.
  Gtk::Box* groups[3] = {nullptr, nullptr, nullptr};
  for (std::size_t index = 0; index < std::size(groups); ++index) {
    if (index > 0) {
      auto* spacer = Gtk::make_managed<Gtk::Box>();
      spacer->set_hexpand(true);
      spacer->set_can_target(false);
      append(*spacer);
    }
    groups[index] = Gtk::make_managed<ControlGroup>();
    groups[index]->set_valign(Gtk::Align::CENTER);
    commands::ui::toolbarPill(GTK_WIDGET(groups[index]->gobj()));
    append(*groups[index]);
  }
  for (const ToolbarControl control : allControls) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("kestrow-pane-toolbar-button");
    button->set_has_frame(false);
    button->set_focus_on_click(false);
    commands::ui::tintedCard(GTK_WIDGET(button->gobj()), {});
    button->set_cursor("pointer");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    // The button carries the label: its symbol is not read.
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
    button->set_child(*icon);
    groups[static_cast<int>(groupOf(control))]->append(*button);
    buttons_[control] = button;
    icons_[control] = icon;
    button->signal_clicked().connect([this, control] { services_.model->activate(control); });
  }

  // Copy Source on a right click or a long press of the copy button.
  actions_ = Gio::SimpleActionGroup::create();
  actions_->add_action("copy-source", [this] { services_.model->copySource(); });
  insert_action_group("toolbar", actions_);
  auto menu = Gio::Menu::create();
  menu->append("Copy Source", "toolbar.copy-source");
  copyMenu_.set_menu_model(menu);
  copyMenu_.set_parent(*buttons_.at(ToolbarControl::copy));
  copyMenu_.set_has_arrow(false);
  auto secondary = Gtk::GestureClick::create();
  secondary->set_button(GDK_BUTTON_SECONDARY);
  secondary->signal_pressed().connect([this](int, double, double) { openCopyMenu(); });
  buttons_.at(ToolbarControl::copy)->add_controller(secondary);
  auto hold = Gtk::GestureLongPress::create();
  hold->signal_pressed().connect([this](double, double) { openCopyMenu(); });
  buttons_.at(ToolbarControl::copy)->add_controller(hold);

  exportSpinner_.set_size_request(14, 14);

  // The appearance popover opens above the toolbar, on the appearance button.
  appearance_.set_parent(*buttons_.at(ToolbarControl::appearance));
  appearance_.set_position(Gtk::PositionType::TOP);
  appearance_.signal_closed().connect([this] {
    if (panel_ != nullptr) {
      appearance_.unset_child();
      panel_ = nullptr;
    }
    if (!closing_ && services_.appearanceDismissed) services_.appearanceDismissed();
  });
}

void VaultRenderedPaneToolbar::openCopyMenu() { copyMenu_.popup(); }

void VaultRenderedPaneToolbar::setAppearanceOpen(bool open) {
  if (open == appearance_.get_visible()) return;
  if (!open) {
    closing_ = true;
    appearance_.popdown();
    closing_ = false;
    return;
  }
  auto* panel = Gtk::make_managed<AppearanceControlsPopover>(*services_.store, *services_.fonts,
                                                             services_.theme);
  appearance_.set_child(*panel);
  panel_ = panel;
  // The keyboard starts on the first control, once the popover is on screen: the arrow keys
  // change the reading text size.
  panel->signal_map().connect([panel] { panel->renderedSizeSlider().grab_focus(); });
  appearance_.popup();
  // The popover takes pointer input only where it lay at its first, provisional size; laid out
  // again once it is on screen, it takes the wheel and clicks over all of its rows.
  relayout_.disconnect();
  relayout_ = Glib::signal_idle().connect([this] {
    if (appearance_.get_visible()) appearance_.queue_resize();
    return false;
  });
}

void VaultRenderedPaneToolbar::setTheme(themes::Theme theme) {
  services_.theme = std::move(theme);
  applyCss();
}

void VaultRenderedPaneToolbar::apply() {
  for (const ToolbarControlState& state : services_.model->controls()) {
    Gtk::Button& control = *buttons_.at(state.control);
    control.set_visible(state.isShown);
    control.set_sensitive(state.isSensitive);
    control.set_tooltip_text(state.text);
    gtk_accessible_update_property(GTK_ACCESSIBLE(control.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   state.text.c_str(), -1);
    commands::ui::setTintedCardActive(GTK_WIDGET(control.gobj()), state.isActive);
    icons_.at(state.control)->set_from_icon_name(symbolIconName(state.symbol));
  }
  // While an export runs its button shows a spinner in place of its symbol.
  Gtk::Button& exporting = *buttons_.at(ToolbarControl::exportNote);
  if (services_.model->isExporting()) {
    exporting.set_child(exportSpinner_);
    exportSpinner_.start();
  } else if (exporting.get_child() != icons_.at(ToolbarControl::exportNote)) {
    exportSpinner_.stop();
    exporting.set_child(*icons_.at(ToolbarControl::exportNote));
  }
}

void VaultRenderedPaneToolbar::applyCss() {
  if (!css_) {
    css_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(get_display(), css_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  const ToolbarIconFont& font = toolbarIconFont();
  const std::string ink = cssRgba(services_.theme.renderedText);
  css_->load_from_data(
      ".kestrow-pane-toolbar-button { min-width: 28px; min-height: 24px; padding: 0;"
      " border-radius: 4px; background: none; box-shadow: none; color: " +
      ink + "; font-size: " + std::to_string(static_cast<int>(font.pointSize)) +
      "pt; font-weight: " + std::to_string(font.weight) + "; -gtk-icon-size: 16px; }\n");
}

}  // namespace kestrow::rendered::ui
