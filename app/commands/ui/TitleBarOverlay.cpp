/*
 * Puts three window buttons in a capsule that fades over the content, and carries each click to
 * the window the button sits in. The host calls setShown, which switches click handling at once
 * and then either jumps to the final opacity or lets one tick callback move it there frame by
 * frame. Pointer motion takes a separate path, from the row through setHovering to each button's
 * glyph. The look depends on a stylesheet that the overlay's constructor installs, not the buttons
 * or the row.
 */
#include "app/commands/ui/TitleBarOverlay.h"

#include <algorithm>
#include <string>

#include <gdkmm/frameclock.h>
#include <gtkmm/eventcontrollermotion.h>

#include "app/themes/ui/DesktopMotion.h"

namespace kestrow::commands::ui {

namespace {

constexpr const char* overlayClass = "kestrow-title-bar-overlay";
constexpr const char* buttonClass = "kestrow-traffic-light";
constexpr const char* glyphClass = "kestrow-traffic-light-glyph";

// Dots in the desktop's red, yellow and green; the capsule a translucent bar.
constexpr const char* overlayStylesheet = R"css(
.kestrow-title-bar-overlay {
  padding: 6px 8px;
  border-radius: 999px;
  background-color: rgba(246, 245, 244, 0.78);
  box-shadow: 0 0 0 1px rgba(0, 0, 0, 0.08);
}
button.kestrow-traffic-light {
  min-width: 12px;
  min-height: 12px;
  padding: 0;
  margin: 0;
  border: none;
  border-radius: 6px;
  box-shadow: none;
  background-image: none;
}
button.kestrow-traffic-light.close { background-color: #ff5f57; }
button.kestrow-traffic-light.minimize { background-color: #febc2e; }
button.kestrow-traffic-light.zoom { background-color: #28c840; }
.kestrow-traffic-light-glyph {
  color: rgba(0, 0, 0, 0.5);
  -gtk-icon-style: symbolic;
}
)css";

// The display itself carries the mark that the sheet is installed, so a second overlay on it adds
// nothing, while another display gets a provider of its own.
void installOverlayStylesheet(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (display == nullptr) return;
  static constexpr const char* key = "kestrow-title-bar-overlay-styles";
  if (g_object_get_data(G_OBJECT(display), key) != nullptr) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, titleBarOverlayStylesheet(), -1);
  // The display takes its own reference here. The one from gtk_css_provider_new goes to the object
  // data below, so this function releases nothing.
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The display keeps the provider for as long as it lives.
  g_object_set_data_full(G_OBJECT(display), key, provider, g_object_unref);
}

// Cubic easing for progress from 0 to 1; the tick callback clamps before calling. For example,
// 0.25 gives 0.0625 and 0.75 gives 0.9375, and both branches meet at 0.5.
double overlayEaseInOut(double progress) {
  return progress < 0.5 ? 4 * progress * progress * progress
                        : 1 - (-2 * progress + 2) * (-2 * progress + 2) * (-2 * progress + 2) / 2;
}

}  // namespace

const char* titleBarOverlayStylesheet() { return overlayStylesheet; }

TrafficLightLook trafficLightLook(TrafficLightSymbol symbol) {
  switch (symbol) {
    case TrafficLightSymbol::close:
      return {.dotClass = "close", .iconName = "window-close-symbolic", .accessibleLabel = "Close"};
    case TrafficLightSymbol::minimize:
      return {.dotClass = "minimize",
              .iconName = "list-remove-symbolic",
              .accessibleLabel = "Minimize"};
    case TrafficLightSymbol::zoom:
      return {.dotClass = "zoom", .iconName = "list-add-symbolic", .accessibleLabel = "Zoom"};
  }
  // Only a value outside the enumerators gets here; it yields three empty views.
  return {};
}

void performTrafficLight(TrafficLightSymbol symbol, GtkWindow* window) {
  if (window == nullptr) return;
  switch (symbol) {
    case TrafficLightSymbol::close:
      gtk_window_close(window);
      return;
    case TrafficLightSymbol::minimize:
      gtk_window_minimize(window);
      return;
    case TrafficLightSymbol::zoom:
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      return;
  }
}

TrafficLightButton::TrafficLightButton(TrafficLightSymbol symbol) : symbol_(symbol) {
  const TrafficLightLook look = trafficLightLook(symbol);
  add_css_class(buttonClass);
  add_css_class(std::string(look.dotClass));
  set_has_frame(false);
  // Together with the next line this keeps the keyboard focus in the content when a dot is
  // clicked.
  set_focus_on_click(false);
  set_can_focus(false);
  set_size_request(12, 12);
  set_valign(Gtk::Align::CENTER);
  glyph_.set_from_icon_name(std::string(look.iconName));
  glyph_.set_pixel_size(8);
  glyph_.add_css_class(glyphClass);
  glyph_.set_halign(Gtk::Align::CENTER);
  glyph_.set_valign(Gtk::Align::CENTER);
  // Opacity hides the glyph without taking away its space, and showsGlyph reads the same value
  // back.
  glyph_.set_opacity(0);
  glyph_.set_can_target(false);
  // The button carries the spoken label, so assistive tools skip the picture inside it.
  gtk_accessible_update_state(GTK_ACCESSIBLE(glyph_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  set_child(glyph_);
  const std::string label(look.accessibleLabel);
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  set_tooltip_text(label);
  // The window the button is in, not whichever window has the keyboard.
  signal_clicked().connect([this] {
    // Looked up on each click, since the button has no root yet during construction. Outside a
    // window the null passed on makes the click do nothing.
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    performTrafficLight(symbol_, GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr);
  });
}

void TrafficLightButton::setGroupHovered(bool hovered) { glyph_.set_opacity(hovered ? 1 : 0); }

TrafficLightsGroup::TrafficLightsGroup() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
  set_valign(Gtk::Align::CENTER);
  append(close_);
  append(minimize_);
  append(zoom_);
  // The controller sits on the row, so moving from one dot to the next across the gap does not
  // count as leaving.
  auto motion = Gtk::EventControllerMotion::create();
  motion->signal_enter().connect([this](double, double) { setHovering(true); });
  motion->signal_leave().connect([this] { setHovering(false); });
  add_controller(motion);
}

TrafficLightButton& TrafficLightsGroup::button(TrafficLightSymbol symbol) {
  switch (symbol) {
    case TrafficLightSymbol::close:
      return close_;
    case TrafficLightSymbol::minimize:
      return minimize_;
    case TrafficLightSymbol::zoom:
      return zoom_;
  }
  return close_;
}

void TrafficLightsGroup::setHovering(bool hovering) {
  isHovering_ = hovering;
  for (const TrafficLightSymbol symbol : allTrafficLightSymbols) {
    button(symbol).setGroupHovered(hovering);
  }
}

TitleBarOverlay::TitleBarOverlay() {
  add_css_class(overlayClass);
  set_halign(Gtk::Align::START);
  set_valign(Gtk::Align::START);
  set_margin_top(4);
  set_margin_start(8);
  append(group_);
  // Agrees with shown_ starting as false, so an initial setShown(false) can return early with
  // nothing to correct.
  set_opacity(0);
  // Hidden, it must not take the clicks meant for the content under it.
  set_can_target(false);
  installOverlayStylesheet(GTK_WIDGET(gobj()));
  // Without frames a fade would stall halfway, so unmapping settles it at its end: a fade-out
  // caught at 0.3 goes straight to 0.
  signal_unmap().connect([this] {
    stopFade();
    set_opacity(shown_ ? 1 : 0);
  });
}

// The tick callback captures this, so it must be removed before the object goes.
TitleBarOverlay::~TitleBarOverlay() { stopFade(); }

void TitleBarOverlay::stopFade() {
  if (tick_ == 0) return;
  remove_tick_callback(tick_);
  tick_ = 0;
}

void TitleBarOverlay::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  // Changes at the start of the fade, not its end: a capsule still fading out already lets clicks
  // through.
  set_can_target(shown);
  // Clears the glyphs directly, without relying on a leave event from a pointer still over the
  // row.
  if (!shown) group_.setHovering(false);
  const double target = shown ? 1 : 0;
  if (!themes::ui::desktopAnimationsEnabled(*this) || !get_mapped()) {
    stopFade();
    set_opacity(target);
    return;
  }
  // Starting from the current opacity avoids a jump on reversal. Hidden at 0.6, the capsule is at
  // 0.3 halfway through, and the new fade takes the full duration again.
  fadeFrom_ = get_opacity();
  // A negative start tells the callback to take its next frame's time as the beginning.
  fadeStart_ = -1;
  // A running callback reads shown_, fadeFrom_ and fadeStart_ afresh on each frame, so it turns
  // towards the new target and a second one is not needed.
  if (tick_ != 0) return;
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (fadeStart_ < 0) fadeStart_ = now;
    // Frame times are in microseconds, so the fade spans 150000 of them; 37500 after the start,
    // progress is 0.25.
    const double progress =
        std::clamp(static_cast<double>(now - fadeStart_) / (fadeSeconds * 1e6), 0.0, 1.0);
    const double target = shown_ ? 1 : 0;
    set_opacity(fadeFrom_ + (target - fadeFrom_) * overlayEaseInOut(progress));
    if (progress < 1) return true;
    // Returning false makes GTK drop the callback, so the id is cleared first and stopFade will
    // not try to remove it again.
    tick_ = 0;
    return false;
  });
}

}  // namespace kestrow::commands::ui
