/*
 * Sets window-manager hints and states on the capture panel, finds the work area under the pointer
 * and moves the panel, using Xlib on the panel's GDK surface. The window functions get that
 * surface from one helper and skip their X11 work when it is missing or belongs to another
 * backend. The order matters: hints need a realized panel, while the state requests are meant for
 * a mapped one. Requests sent straight through Xlib are flushed so that they do not wait in its
 * buffer.
 */
#include "app/capture/panel/linux/X11CapturePanel.h"

#include <algorithm>
#include <cmath>

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include "app/editor/pane/ui/X11WindowLevel.h"

namespace kestrow::platform {

namespace {

// A window has no surface until it is realized, so this also gives null for a panel called too
// early.
GdkSurface* x11Surface(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return nullptr;
  return surface;
}

// The EWMH request to add one state to a mapped window: a client message to the root window.
void addWindowState(GdkSurface* surface, const char* state) {
  GdkDisplay* gdkDisplay = gdk_surface_get_display(surface);
  Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = gdk_x11_surface_get_xid(surface);
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdkDisplay, "_NET_WM_STATE");
  // Format 32 makes the server read the data as longs. The event starts zeroed, so l[2], the place
  // for a second state, stays empty.
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] =
      static_cast<long>(gdk_x11_get_xatom_by_name_for_display(gdkDisplay, state));
  event.xclient.data.l[3] = 1;  // a normal application
  // The window manager listens on the root window with these masks, which is how the message
  // reaches it and not the panel itself.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

void markAsCapturePanel(GtkWindow* panel) {
  // Called ahead of the surface check, so it runs on other backends as well.
  editor::ui::X11WindowLevel::markAsPanel(panel);
  GdkSurface* surface = x11Surface(panel);
  if (surface == nullptr) return;
  gdk_x11_surface_set_skip_taskbar_hint(surface, TRUE);
  gdk_x11_surface_set_skip_pager_hint(surface, TRUE);
}

void keepCapturePanelAbove(GtkWindow* panel) {
  GdkSurface* surface = x11Surface(panel);
  if (surface == nullptr) return;
  for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                            "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    addWindowState(surface, state);
  }
  XFlush(gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)));
}

std::optional<capture::panel::PanelRect> workAreaUnderPointer(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  Window root = 0;
  Window child = 0;
  int pointerX = 0;
  int pointerY = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned int mask = 0;
  // Fails when the pointer is on another X screen; the search below is then skipped and the first
  // monitor stays chosen. Xlib needs a place for every output, used or not.
  const bool hasPointer = XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &root, &child,
                                        &pointerX, &pointerY, &windowX, &windowY, &mask) != 0;
  GListModel* monitors = gdk_display_get_monitors(display);
  const guint count = g_list_model_get_n_items(monitors);
  if (count == 0) return std::nullopt;
  // The first monitor under the pointer, else the first one.
  guint chosenIndex = 0;
  for (guint i = 0; hasPointer && i < count; ++i) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    // The server counts device pixels, the monitor's geometry application pixels.
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    // g_list_model_get_item() returns a new reference, which is dropped as soon as geometry and
    // scale are read.
    g_object_unref(monitor);
    // At scale 2 a pointer at device pixel 3000 is at 1500 here. Right and bottom edges are
    // exclusive, so the shared edge of two neighbouring monitors belongs to one of them.
    const int x = pointerX / scale;
    const int y = pointerY / scale;
    if (x >= geometry.x && x < geometry.x + geometry.width && y >= geometry.y &&
        y < geometry.y + geometry.height) {
      chosenIndex = i;
      break;
    }
  }
  auto* chosen = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, chosenIndex));
  GdkRectangle area{};
  // The work area leaves out the space that docks and bars reserve, unlike the geometry used for
  // the search.
  gdk_x11_monitor_get_workarea(chosen, &area);
  g_object_unref(chosen);
  return capture::panel::PanelRect{.x = static_cast<double>(area.x),
                                   .y = static_cast<double>(area.y),
                                   .width = static_cast<double>(area.width),
                                   .height = static_cast<double>(area.height)};
}

void moveCapturePanel(GtkWindow* panel, capture::panel::PanelPoint origin) {
  GdkSurface* surface = x11Surface(panel);
  if (surface == nullptr) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  // Rounds to the nearest pixel, halves away from zero: 588.5 becomes 589.
  XMoveWindow(display, gdk_x11_surface_get_xid(surface), static_cast<int>(std::lround(origin.x)),
              static_cast<int>(std::lround(origin.y)));
  XFlush(display);
}

bool canPlaceCapturePanel(GtkWindow* panel) { return x11Surface(panel) != nullptr; }

void silenceErrorBell(GdkDisplay* display) {
  if (display == nullptr) return;
  // A setting of GTK and not of X11, so it takes effect on any backend.
  g_object_set(gtk_settings_get_for_display(display), "gtk-error-bell", FALSE, nullptr);
}

}  // namespace kestrow::platform
