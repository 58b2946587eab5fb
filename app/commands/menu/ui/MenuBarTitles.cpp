#include "app/commands/menu/ui/MenuBarTitles.h"

namespace kestrow::commands::ui {
namespace {

// On the bar: a GWeakRef to the widget outside the bar that last held the window's focus.
constexpr const char* lastFocusKey = "kestrow-menu-bar-last-focus";
// On the bar once it follows its window's focus; on each title once it is followed.
constexpr const char* followedKey = "kestrow-menu-bar-followed";

GtkPopover* menuOf(GtkWidget* title) {
  for (GtkWidget* child = gtk_widget_get_first_child(title); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child)) return GTK_POPOVER(child);
  }
  return nullptr;
}

bool isMenuOpen(GtkWidget* bar) {
  for (GtkWidget* title = gtk_widget_get_first_child(bar); title != nullptr;
       title = gtk_widget_get_next_sibling(title)) {
    GtkPopover* menu = menuOf(title);
    if (menu != nullptr && gtk_widget_get_mapped(GTK_WIDGET(menu))) return true;
  }
  return false;
}

bool isInside(GtkWidget* widget, GtkWidget* bar) {
  return widget == bar || gtk_widget_is_ancestor(widget, bar);
}

void freeWeakRef(gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(ref);
  g_free(ref);
}

// Puts out a title the pointer entered while no menu is open, one turn after the enter: by then
// the toolkit's own handler of it has lit the title and moved the focus to it. Takes a reference
// to the title.
gboolean settleTitle(gpointer data) {
  auto* title = static_cast<GtkWidget*>(data);
  GtkWidget* bar = gtk_widget_get_parent(title);
  if (bar != nullptr && !isMenuOpen(bar)) {
    gtk_widget_unset_state_flags(title, GTK_STATE_FLAG_SELECTED);
    GtkRoot* root = gtk_widget_get_root(bar);
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    auto* ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(bar), lastFocusKey));
    if (focus != nullptr && isInside(focus, bar) && ref != nullptr) {
      if (auto* last = static_cast<GObject*>(g_weak_ref_get(ref))) {
        if (gtk_widget_get_root(GTK_WIDGET(last)) == root) {
          gtk_widget_grab_focus(GTK_WIDGET(last));
        }
        g_object_unref(last);
      }
    }
  }
  g_object_unref(title);
  return G_SOURCE_REMOVE;
}

void titleEntered(GtkEventControllerMotion* motion, double /*x*/, double /*y*/, gpointer /*data*/) {
  GtkWidget* title = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(motion));
  g_idle_add(settleTitle, g_object_ref(title));
}

// A menu opening lights its title, also when the toolkit took the title for lit already (the
// title the pointer rests on, which `titleEntered` put out).
void menuShown(GtkWidget* menu, gpointer /*data*/) {
  if (GtkWidget* title = gtk_widget_get_parent(menu)) {
    gtk_widget_set_state_flags(title, GTK_STATE_FLAG_SELECTED, FALSE);
  }
}

void followTitles(GtkWidget* bar) {
  for (GtkWidget* title = gtk_widget_get_first_child(bar); title != nullptr;
       title = gtk_widget_get_next_sibling(title)) {
    if (g_object_get_data(G_OBJECT(title), followedKey) != nullptr) continue;
    g_object_set_data(G_OBJECT(title), followedKey, GINT_TO_POINTER(1));
    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "enter", G_CALLBACK(titleEntered), nullptr);
    gtk_widget_add_controller(title, motion);
    if (GtkPopover* menu = menuOf(title)) {
      g_signal_connect(menu, "show", G_CALLBACK(menuShown), nullptr);
    }
  }
}

void focusChanged(GObject* root, GParamSpec* /*property*/, gpointer data) {
  auto* bar = static_cast<GtkWidget*>(data);
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(root));
  if (focus == nullptr || isInside(focus, bar)) return;
  auto* ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(bar), lastFocusKey));
  if (ref != nullptr) g_weak_ref_set(ref, focus);
}

void barMapped(GtkWidget* bar, gpointer /*data*/) {
  followTitles(bar);
  if (g_object_get_data(G_OBJECT(bar), followedKey) != nullptr) return;
  GtkRoot* root = gtk_widget_get_root(bar);
  if (root == nullptr) return;
  g_object_set_data(G_OBJECT(bar), followedKey, GINT_TO_POINTER(1));
  g_signal_connect_object(root, "notify::focus-widget", G_CALLBACK(focusChanged), bar,
                          GConnectFlags{});
  focusChanged(G_OBJECT(root), nullptr, bar);
}

// The bar makes a title for each top-level menu of its model as the model changes.
void menusChanged(GMenuModel* /*model*/, int /*position*/, int /*removed*/, int /*added*/,
                  gpointer data) {
  followTitles(static_cast<GtkWidget*>(data));
}

}  // namespace

void lightMenuTitlesOnlyWhileOpen(GtkWidget* bar) {
  auto* ref = g_new0(GWeakRef, 1);
  g_weak_ref_init(ref, nullptr);
  g_object_set_data_full(G_OBJECT(bar), lastFocusKey, ref, freeWeakRef);
  followTitles(bar);
  g_signal_connect(bar, "map", G_CALLBACK(barMapped), nullptr);
  if (GMenuModel* model = gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(bar))) {
    g_signal_connect_object(model, "items-changed", G_CALLBACK(menusChanged), bar, G_CONNECT_AFTER);
  }
}

}  // namespace kestrow::commands::ui
