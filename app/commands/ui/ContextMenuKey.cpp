#include "app/commands/ui/ContextMenuKey.h"

#include <memory>

namespace kestrow::commands::ui {

namespace {

// What a menu popped up for the keyboard gives the focus back to; owned by the menu's "closed"
// handler, freed as it is disconnected (or the menu goes).
struct FocusReturn {
  explicit FocusReturn(GtkWidget* widget) { g_weak_ref_init(&focus, widget); }
  ~FocusReturn() { g_weak_ref_clear(&focus); }
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;
  GWeakRef focus;
  gulong closed = 0;
};

// The widget the last menu opened from the keyboard gave the focus back to, as it closed.
GWeakRef& returnedTo() {
  static GWeakRef widget = [] {
    GWeakRef made;
    g_weak_ref_init(&made, nullptr);
    return made;
  }();
  return widget;
}

// Ends what `returnedTo` holds once the window's focus moves on from that widget.
void forgetReturnedTo(GObject* root, GParamSpec*, gpointer);

void freeFocusReturn(gpointer data, GClosure*) {
  std::unique_ptr<FocusReturn>(static_cast<FocusReturn*>(data));
}

void returnFocus(GtkPopover* menu, gpointer data) {
  auto* back = static_cast<FocusReturn*>(data);
  auto* focus = static_cast<GtkWidget*>(g_weak_ref_get(&back->focus));
  // Once only: this frees `back`.
  g_signal_handler_disconnect(menu, back->closed);
  if (focus == nullptr) return;
  if (GtkRoot* root = gtk_widget_get_root(focus)) {
    GtkWidget* now = gtk_root_get_focus(root);
    const bool inMenu = now != nullptr &&
                        (now == GTK_WIDGET(menu) || gtk_widget_is_ancestor(now, GTK_WIDGET(menu)));
    if (now == nullptr || inMenu) {
      g_weak_ref_set(&returnedTo(), focus);
      gtk_widget_grab_focus(focus);
      g_signal_handlers_disconnect_by_func(root, reinterpret_cast<gpointer>(forgetReturnedTo),
                                           nullptr);
      g_signal_connect(root, "notify::focus-widget", G_CALLBACK(forgetReturnedTo), nullptr);
    }
  }
  g_object_unref(focus);
}

void forgetReturnedTo(GObject* root, GParamSpec*, gpointer) {
  if (holdsFocusGivenBackByMenu(gtk_root_get_focus(GTK_ROOT(root)))) return;
  g_weak_ref_set(&returnedTo(), nullptr);
  g_signal_handlers_disconnect_by_func(root, reinterpret_cast<gpointer>(forgetReturnedTo), nullptr);
}

}  // namespace

bool isContextMenuKey(unsigned keyval, GdkModifierType modifiers) {
  const auto held = modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
  switch (keyval) {
    case GDK_KEY_Menu:
      return held == 0;
    case GDK_KEY_F10:
      return held == GDK_SHIFT_MASK;
    default:
      return false;
  }
}

bool holdsFocusGivenBackByMenu(GtkWidget* focus) {
  if (focus == nullptr) return false;
  GObject* widget = static_cast<GObject*>(g_weak_ref_get(&returnedTo()));
  if (widget == nullptr) return false;
  const bool holds = widget == G_OBJECT(focus);
  g_object_unref(widget);
  return holds;
}

void popUpFromKeyboard(GtkPopover* menu, GtkWidget* focus) {
  auto back = std::make_unique<FocusReturn>(focus);
  FocusReturn* held = back.get();
  held->closed = g_signal_connect_data(menu, "closed", G_CALLBACK(returnFocus), back.release(),
                                       freeFocusReturn, GConnectFlags{});
  gtk_popover_popup(menu);
}

}  // namespace kestrow::commands::ui
