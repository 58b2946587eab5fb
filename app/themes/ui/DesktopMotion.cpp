/*
 * Animates a widget's opacity from its frame clock. fadeOpacity registers a tick callback with an
 * OpacityFade record, stepFade draws each frame from it, and endFade frees it when the callback
 * goes. The widget's data under fadeKey only borrows the record, so that a later call can find the
 * running fade.
 */
#include "app/themes/ui/DesktopMotion.h"

#include <memory>
#include <optional>

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include "platform/base/Easing.h"

namespace kestrow::themes::ui {

namespace {

// The running fade of a widget, owned by its tick callback.
struct OpacityFade {
  GtkWidget* widget = nullptr;
  double from = 1;
  double to = 1;
  double seconds = 0;
  std::optional<gint64> start;  // the first frame's time, in microseconds
  guint tick = 0;
};

constexpr const char* fadeKey = "kestrow-opacity-fade";

gboolean stepFade(GtkWidget* widget, GdkFrameClock* clock, gpointer data) {
  auto& fade = *static_cast<OpacityFade*>(data);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  // Time counts from the first frame, not from the request. With 0.2 seconds, a frame 100000
  // microseconds later gives 100000 / 200000 = 0.5.
  if (!fade.start) fade.start = now;
  const double fraction = static_cast<double>(now - *fade.start) / (fade.seconds * 1e6);
  gtk_widget_set_opacity(widget, fade.from + (fade.to - fade.from) * kf::easeInOut(fraction));
  return fraction < 1 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void endFade(gpointer data) {
  const std::unique_ptr<OpacityFade> fade(static_cast<OpacityFade*>(data));
  // Clears the key only while it still names this record, so an ending fade cannot erase the entry
  // of a newer one.
  if (g_object_get_data(G_OBJECT(fade->widget), fadeKey) == fade.get()) {
    g_object_set_data(G_OBJECT(fade->widget), fadeKey, nullptr);
  }
}

}  // namespace

bool desktopAnimationsEnabled(Gtk::Widget& widget) {
  gboolean enabled = TRUE;
  g_object_get(gtk_widget_get_settings(widget.gobj()), "gtk-enable-animations", &enabled, nullptr);
  return enabled != FALSE;
}

void fadeOpacity(Gtk::Widget& widget, double target, double seconds) {
  GtkWidget* raw = widget.gobj();
  if (auto* running = static_cast<OpacityFade*>(g_object_get_data(G_OBJECT(raw), fadeKey))) {
    // A repeated request for the same target lets the running fade go on instead of starting its
    // time again.
    if (running->to == target) return;
    // This leads to endFade, which frees the record, so running must not be used afterwards.
    gtk_widget_remove_tick_callback(raw, running->tick);
  }
  // An unmapped widget gets no frames to fade on, and a duration of 0 would divide by zero in
  // stepFade.
  if (seconds <= 0 || !gtk_widget_get_mapped(raw) || !desktopAnimationsEnabled(widget) ||
      gtk_widget_get_opacity(raw) == target) {
    gtk_widget_set_opacity(raw, target);
    return;
  }
  auto fade = std::make_unique<OpacityFade>(OpacityFade{
      .widget = raw, .from = gtk_widget_get_opacity(raw), .to = target, .seconds = seconds});
  OpacityFade* shown = fade.get();
  g_object_set_data(G_OBJECT(raw), fadeKey, shown);
  // From here the callback owns the record; shown stays valid for storing the id, which a later
  // call needs to stop the fade.
  shown->tick = gtk_widget_add_tick_callback(raw, stepFade, fade.release(), endFade);
}

}  // namespace kestrow::themes::ui
