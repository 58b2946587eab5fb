#pragma once

#include <memory>

#include <gtk/gtk.h>

#include "app/editor/pane/EditorFocusCoordinator.h"

namespace kestrow::editor::ui {

// The focus coordinator's view of a GtkWindow: key = the window is active, a field editor = the
// focus widget is an editable GtkText (the inside of an entry), a popover = the focus widget is
// inside an open popover (a menu's items take the window's focus while it is open, and the
// window turns active again as the popover grabs the keyboard). Holds the window weakly.
class GtkFocusPort : public FocusPort {
 public:
  explicit GtkFocusPort(GtkWindow* window);
  ~GtkFocusPort() override;
  GtkFocusPort(const GtkFocusPort&) = delete;
  GtkFocusPort& operator=(const GtkFocusPort&) = delete;

  [[nodiscard]] bool isKeyWindow() const override;
  [[nodiscard]] bool fieldEditorOwnsFocus() const override;
  [[nodiscard]] bool popoverOwnsFocus() const override;
  // The window, or null once it is gone.
  [[nodiscard]] GtkWindow* window() const;

 private:
  mutable GWeakRef window_;
};

// The editor's web view (or any widget standing for the page) in `port`'s window.
class GtkFocusableEditor : public FocusableEditor {
 public:
  GtkFocusableEditor(GtkWidget* widget, std::shared_ptr<GtkFocusPort> port);
  ~GtkFocusableEditor() override;
  GtkFocusableEditor(const GtkFocusableEditor&) = delete;
  GtkFocusableEditor& operator=(const GtkFocusableEditor&) = delete;

  [[nodiscard]] bool isInWindow() const override;
  [[nodiscard]] bool ownsFocus() const override;
  void takeFocus() override;

 private:
  mutable GWeakRef widget_;
  std::shared_ptr<GtkFocusPort> port_;
};

// Asks `coordinator` for focus each time the focus of `window` leaves an open popover (reason
// popoverClosed): a closed menu leaves the focus on its title in the menu bar, or on no widget,
// where no key does anything. Returns the handler id; the connection holds the coordinator weakly
// and ends with the window.
gulong requestFocusWhenPopoverCloses(GtkWindow* window,
                                     const std::shared_ptr<EditorFocusCoordinator>& coordinator);

// Asks `coordinator` for focus each time `window` becomes active (reason windowBecameKey).
// Returns the handler id; the connection holds the coordinator weakly and ends with the window.
gulong requestFocusWhenActivated(GtkWindow* window,
                                 const std::shared_ptr<EditorFocusCoordinator>& coordinator);

}  // namespace kestrow::editor::ui
