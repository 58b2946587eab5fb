#pragma once

#include <optional>

#include <gtk/gtk.h>

namespace kestrow::testing {

// Drops the caller's reference to `widget`, which must be its last (none from a parent), and
// answers whether the widget still had a child when the toolkit disposed it: finalizing, right
// after, warns of every child left. A managed gtkmm widget's destructor runs only after that,
// too late to unparent anything.
inline bool hadChildrenWhenDisposed(GtkWidget* widget) {
  std::optional<bool> hadChildren;
  g_object_weak_ref(
      G_OBJECT(widget),
      [](gpointer data, GObject* disposed) {
        *static_cast<std::optional<bool>*>(data) =
            gtk_widget_get_first_child(GTK_WIDGET(disposed)) != nullptr;
      },
      &hadChildren);
  g_object_unref(widget);
  // Never disposed (another reference held it) counts as children left.
  return hadChildren.value_or(true);
}

}  // namespace kestrow::testing
