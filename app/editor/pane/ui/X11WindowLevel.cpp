#include "app/editor/pane/ui/X11WindowLevel.h"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace kestrow::editor::ui {

namespace {

constexpr const char* panelKey = "kestrow-panel";
constexpr const char* pinnedKey = "kestrow-pinned-on-top";

void askAbove(GtkWindow* window, bool above) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  GdkDisplay* gdkDisplay = gdk_surface_get_display(surface);
  Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
  const Window xid = gdk_x11_surface_get_xid(surface);
  // The EWMH request: a client message to the root window, 1 = add, 0 = remove.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdkDisplay, "_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = above ? 1 : 0;
  event.xclient.data.l[1] =
      static_cast<long>(gdk_x11_get_xatom_by_name_for_display(gdkDisplay, "_NET_WM_STATE_ABOVE"));
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = 1;  // a normal application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

}  // namespace

bool X11WindowLevel::isSupported() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

void X11WindowLevel::setPinnedOnTop(bool pinned) {
  GListModel* toplevels = gtk_window_get_toplevels();
  const guint count = g_list_model_get_n_items(toplevels);
  for (guint i = 0; i < count; ++i) {
    auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
    if (g_object_get_data(G_OBJECT(window), panelKey) == nullptr) {
      g_object_set_data(G_OBJECT(window), pinnedKey, GINT_TO_POINTER(pinned ? 1 : 0));
      askAbove(window, pinned);
    }
    g_object_unref(window);
  }
}

void X11WindowLevel::markAsPanel(GtkWindow* window) {
  g_object_set_data(G_OBJECT(window), panelKey, GINT_TO_POINTER(1));
}

bool X11WindowLevel::isPinned(GtkWindow* window) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), pinnedKey)) != 0;
}

}  // namespace kestrow::editor::ui
