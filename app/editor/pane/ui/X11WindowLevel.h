#pragma once

#include <gtk/gtk.h>

#include "app/editor/pane/EditorPaneModel.h"

namespace kestrow::editor::ui {

// Keeps the application's windows above other applications' while pinned. GTK 4 has no window
// level, so on X11 each window asks the window manager for _NET_WM_STATE_ABOVE; on other
// backends (Wayland) nothing can be asked and nothing happens. Windows marked as panels
// (markAsPanel) keep their own level.
class X11WindowLevel : public WindowLevel {
 public:
  void setPinnedOnTop(bool pinned) override;

  // Whether the desktop's display can keep windows above others (an X11 display).
  [[nodiscard]] static bool isSupported();
  static void markAsPanel(GtkWindow* window);
  // Whether `window` asked to be kept above (what this class last set on it).
  [[nodiscard]] static bool isPinned(GtkWindow* window);
};

}  // namespace kestrow::editor::ui
