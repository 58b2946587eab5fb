#include "app/settings/ui/TintedSlider.h"

#include <utility>

#include <gtk/gtk.h>

#include "app/settings/ui/SettingsCss.h"

namespace kestrow::settings::ui {

namespace {

// Turning off the slider's own wheel controller lets the event travel on to the scrolling view.
void leaveWheelToPage(Gtk::Range& slider) {
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(slider.gobj()));
  for (guint index = 0; index < g_list_model_get_n_items(controllers); ++index) {
    auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, index));
    if (GTK_IS_EVENT_CONTROLLER_SCROLL(controller)) {
      gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_NONE);
    }
    g_object_unref(controller);
  }
  g_object_unref(controllers);
}

// One sheet for all tinted sliders, on the display: a provider on the scale alone would not reach
// the trough's parts, which are widgets of their own. The rest of the trough stays as the desktop
// theme draws it.
void loadTint(const themes::Theme& theme) {
  static DisplayStyleSheet sheet;
  const std::string tint = cssColour(theme.secondary);
  sheet.load("scale.kestrow-tinted-slider highlight { background-color: " + tint +
             "; border-color: " + tint +
             "; }\n"
             "scale.kestrow-tinted-slider slider { border-color: " +
             tint + "; }\n");
}

}  // namespace

TintedSlider::TintedSlider(double lower, double upper, double step, const std::string& name,
                           themes::Theme theme)
    : Gtk::Scale(Gtk::Orientation::HORIZONTAL) {
  set_range(lower, upper);
  set_increments(step, step);
  set_draw_value(false);
  set_hexpand(true);
  set_cursor("pointer");
  add_css_class("kestrow-tinted-slider");
  leaveWheelToPage(*this);
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
  setTheme(std::move(theme));
}

void TintedSlider::setTheme(themes::Theme theme) { loadTint(theme); }

}  // namespace kestrow::settings::ui
