#pragma once

#include <optional>

#include <gtk/gtk.h>

#include "app/capture/panel/CapturePanelGeometry.h"

// What the capture panel asks of the window system. GTK 4 has no panel level and places no
// toplevel, so on X11 the panel talks to the window manager and the server itself; on other
// backends (Wayland) the compositor places the panel and these do nothing. Main thread.

namespace kestrow::platform {

// Once the panel is realized: kept out of the task bar and the pager, and left at its own
// level by the pin-on-top command.
void markAsCapturePanel(GtkWindow* panel);
// Once the panel is mapped: above other windows and on every workspace.
void keepCapturePanelAbove(GtkWindow* panel);
// The work area of the monitor under the pointer (else the first monitor), in the desktop's
// top-left coordinates; none off X11 or without monitors.
[[nodiscard]] std::optional<capture::panel::PanelRect> workAreaUnderPointer(GdkDisplay* display);
// Moves the mapped or realized panel's top-left corner to `origin` (rounded to pixels); nothing
// off X11.
void moveCapturePanel(GtkWindow* panel, capture::panel::PanelPoint origin);
// Whether the panel can be placed by the application (X11).
[[nodiscard]] bool canPlaceCapturePanel(GtkWindow* panel);

// The application's windows ring no bell for a key nothing handles. GTK 4 has no per-window
// bell, so it is silenced for the whole display.
void silenceErrorBell(GdkDisplay* display);

}  // namespace kestrow::platform
