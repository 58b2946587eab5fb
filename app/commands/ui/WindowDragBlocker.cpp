#include "app/commands/ui/WindowDragBlocker.h"

namespace kestrow::commands::ui {

void blockWindowDrag(GtkWidget* child) {
  GtkGesture* drag = gtk_gesture_drag_new();
  // In the bubble phase: after the child's own gestures, before the handle above it.
  g_signal_connect(
      drag, "drag-update",
      G_CALLBACK(+[](GtkGestureDrag* gesture, double dx, double dy, GtkWidget* on) {
        double x = 0;
        double y = 0;
        gtk_gesture_drag_get_start_point(gesture, &x, &y);
        if (gtk_drag_check_threshold(on, static_cast<int>(x), static_cast<int>(y),
                                     static_cast<int>(x + dx), static_cast<int>(y + dy))) {
          gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
        }
      }),
      child);
  gtk_widget_add_controller(child, GTK_EVENT_CONTROLLER(drag));
}

}  // namespace kestrow::commands::ui
