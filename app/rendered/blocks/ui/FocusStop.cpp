#include "app/rendered/blocks/ui/FocusStop.h"

#include "app/commands/ui/ContextMenuKey.h"

namespace kestrow::rendered::ui {

namespace {

// The ring: in the text colour (so it shows on light and dark themes), inside the item's bounds so
// that a neighbour never covers it.
constexpr const char* focusRingCss =
    ":focus:focus-visible { outline: 2px solid alpha(currentColor, 0.7); outline-offset: -2px; "
    "border-radius: 6px; }";

GtkCssProvider* focusRingProvider() {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* made = gtk_css_provider_new();
    gtk_css_provider_load_from_data(made, focusRingCss, -1);
    return made;
  }();
  return provider;
}

// Whether `direction` moves through the pane in reading order (Tab), not across (arrows).
bool movesInReadingOrder(GtkDirectionType direction) {
  return direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
}

// The children of `widget` take the focus in turn, first or last first by `direction`.
bool moveFocusToChildren(GtkWidget* widget, GtkDirectionType direction) {
  const bool backward =
      direction == GTK_DIR_TAB_BACKWARD || direction == GTK_DIR_UP || direction == GTK_DIR_LEFT;
  GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(widget));
  GtkWidget* child =
      backward ? gtk_widget_get_last_child(widget) : gtk_widget_get_first_child(widget);
  // From a child holding the focus, only the children after it (before it, backward).
  if (focus != nullptr && focus != widget && gtk_widget_is_ancestor(focus, widget)) {
    while (child != nullptr && focus != child && !gtk_widget_is_ancestor(focus, child)) {
      child = backward ? gtk_widget_get_prev_sibling(child) : gtk_widget_get_next_sibling(child);
    }
  }
  for (; child != nullptr;
       child = backward ? gtk_widget_get_prev_sibling(child) : gtk_widget_get_next_sibling(child)) {
    if (gtk_widget_get_mapped(child) && gtk_widget_child_focus(child, direction)) return true;
  }
  return false;
}

constexpr const char* targetKey = "kestrow-focus-stop-target";

// The widget that takes the focus for the stop `widget`: itself unless another was set.
GtkWidget* targetOf(GtkWidget* widget) {
  auto* target = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), targetKey));
  return target != nullptr ? target : widget;
}

bool grabStopFocus(GtkWidget* widget) {
  GtkWidget* target = targetOf(widget);
  GtkRoot* root = gtk_widget_get_root(widget);
  if (root == nullptr || !gtk_widget_get_can_focus(widget)) return false;
  if (!gtk_widget_get_focusable(target)) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (gtk_widget_grab_focus(child)) return true;
    }
    return false;
  }
  gtk_root_set_focus(root, target);
  return gtk_root_get_focus(root) == target;
}

gboolean moveFocusIntoStop(GtkWidget* widget, GtkDirectionType direction) {
  GtkWidget* target = targetOf(widget);
  if (!gtk_widget_get_focusable(target)) return moveFocusToChildren(widget, direction);
  GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(widget));
  const bool backward = direction == GTK_DIR_TAB_BACKWARD;
  if (focus == target) {
    // Forward from the stop: whatever inside takes the focus (a link), then the next stop.
    return !backward && movesInReadingOrder(direction) && moveFocusToChildren(target, direction);
  }
  if (focus != nullptr && gtk_widget_is_ancestor(focus, target)) {
    if (moveFocusToChildren(target, direction)) return true;
    // Backward from the first thing inside: the stop itself, which comes before it.
    return backward && grabStopFocus(widget);
  }
  if (backward && moveFocusToChildren(target, direction)) return true;
  return grabStopFocus(widget);
}

gboolean grabFocusHandler(GtkWidget* widget) { return grabStopFocus(widget); }

}  // namespace

void initFocusStopClass(void* widgetClass, void*) {
  auto* klass = static_cast<GtkWidgetClass*>(widgetClass);
  klass->focus = moveFocusIntoStop;
  klass->grab_focus = grabFocusHandler;
}

StopKey stopKey(unsigned keyval, GdkModifierType modifiers) {
  const auto held = modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      if (held == GDK_CONTROL_MASK) return StopKey::ctrlClick;
      return held == 0 ? StopKey::click : StopKey::none;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return held == 0 ? StopKey::click : StopKey::none;
    case GDK_KEY_c:
    case GDK_KEY_C:
      return held == GDK_CONTROL_MASK ? StopKey::copy : StopKey::none;
    default:
      return StopKey::none;
  }
}

GtkWidget* newFocusStopBox() {
  static const GType type = g_type_register_static_simple(
      GTK_TYPE_BOX, "KestrowFocusStopBox", sizeof(GtkBoxClass),
      [](gpointer klass, gpointer) { initFocusStopClass(klass, nullptr); }, sizeof(GtkBox), nullptr,
      GTypeFlags{});
  return GTK_WIDGET(g_object_new(type, "orientation", GTK_ORIENTATION_HORIZONTAL, nullptr));
}

void makeFocusStop(GtkWidget* widget) {
  gtk_widget_set_focusable(widget, TRUE);
  // The widget's own style: the ring is drawn on it alone, never on what it holds.
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(focusRingProvider()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void setFocusStopTarget(GtkWidget* stop, GtkWidget* target) {
  GtkWidget* before = targetOf(stop);
  if (before == target) return;
  gtk_widget_set_focusable(before, FALSE);
  g_object_set_data(G_OBJECT(stop), targetKey, target == stop ? nullptr : target);
  makeFocusStop(target);
}

void popUpStopMenu(GtkPopover* menu, GtkWidget* stop, GtkWidget* item) {
  const GdkRectangle whole{0, 0, gtk_widget_get_width(stop), gtk_widget_get_height(stop)};
  gtk_popover_set_pointing_to(menu, &whole);
  commands::ui::popUpFromKeyboard(menu, stop);
  gtk_widget_grab_focus(item);
}

}  // namespace kestrow::rendered::ui
