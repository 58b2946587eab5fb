/*
 * Answers questions about the keyboard focus from the live GTK window, and turns two window
 * events, the focus leaving a popover and the window becoming active, into requests to the
 * coordinator. Window and editor widget are held weakly: once either is destroyed, the queries
 * that need it answer false, and taking the focus does nothing without the widget. The editor asks
 * the port for its window, so both look at the same one.
 */
#include "app/editor/pane/ui/GtkFocus.h"

#include <utility>

#include "app/commands/ui/ContextMenuKey.h"
#include "app/commands/ui/FocusedValuePublishing.h"

namespace kestrow::editor::ui {

namespace {

// A GObject reference that lives no longer than the object.
template <class T>
T* strongRef(GWeakRef& ref) {
  // Returns a new strong reference, or null once the object is gone. A non-null result must be
  // matched by one g_object_unref on whichever path the caller leaves.
  return static_cast<T*>(g_weak_ref_get(&ref));
}

}  // namespace

// GObject remembers the address of the weak reference until it is cleared, so the port must not be
// copied or moved byte by byte.
GtkFocusPort::GtkFocusPort(GtkWindow* window) { g_weak_ref_init(&window_, window); }

GtkFocusPort::~GtkFocusPort() { g_weak_ref_clear(&window_); }

GtkWindow* GtkFocusPort::window() const {
  GtkWindow* window = strongRef<GtkWindow>(window_);
  if (window == nullptr) return nullptr;
  // Only the weak reference keeps track of it; the caller uses it within the turn.
  g_object_unref(window);
  return window;
}

bool GtkFocusPort::isKeyWindow() const {
  GtkWindow* current = window();
  return current != nullptr && gtk_window_is_active(current);
}

bool GtkFocusPort::fieldEditorOwnsFocus() const {
  GtkWindow* current = window();
  if (current == nullptr) return false;
  GtkWidget* focus = gtk_window_get_focus(current);
  // GTK's entries put the focus on an inner GtkText, so that is the type to test: typing in the
  // find bar's field answers true. A text view is another type and does not count, nor does a
  // read-only field.
  return focus != nullptr && GTK_IS_TEXT(focus) && gtk_editable_get_editable(GTK_EDITABLE(focus));
}

bool GtkFocusPort::popoverOwnsFocus() const {
  GtkWindow* current = window();
  if (current == nullptr) return false;
  GtkWidget* focus = gtk_window_get_focus(current);
  // A menu opened from the keyboard gives the focus back where it was opened as it closes, and
  // the window becomes active again after it: the focus stays there.
  return commands::ui::isInOpenPopover(focus) || commands::ui::holdsFocusGivenBackByMenu(focus);
}

GtkFocusableEditor::GtkFocusableEditor(GtkWidget* widget, std::shared_ptr<GtkFocusPort> port)
    : port_(std::move(port)) {
  g_weak_ref_init(&widget_, widget);
}

GtkFocusableEditor::~GtkFocusableEditor() { g_weak_ref_clear(&widget_); }

// Comparing roots leaves out a widget that was unparented or moved to another window. The
// visibility test covers the ancestors too, so a hidden parent is enough to answer false.
bool GtkFocusableEditor::isInWindow() const {
  GtkWidget* widget = strongRef<GtkWidget>(widget_);
  if (widget == nullptr) return false;
  GtkWindow* window = port_->window();
  // A hidden text pane keeps the view in the window; focused there, it would take keys (a
  // paste) into a note no one sees.
  const bool inWindow = window != nullptr && gtk_widget_get_root(widget) == GTK_ROOT(window) &&
                        gtk_widget_is_visible(widget);
  g_object_unref(widget);
  return inWindow;
}

bool GtkFocusableEditor::ownsFocus() const {
  GtkWidget* widget = strongRef<GtkWidget>(widget_);
  if (widget == nullptr) return false;
  GtkWindow* window = port_->window();
  GtkWidget* focus = window != nullptr ? gtk_window_get_focus(window) : nullptr;
  // A focused descendant counts as the editor's own focus. The window need not be active, since it
  // remembers its focus widget while another window is in front.
  const bool owns = focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
  g_object_unref(widget);
  return owns;
}

void GtkFocusableEditor::takeFocus() {
  GtkWidget* widget = strongRef<GtkWidget>(widget_);
  if (widget == nullptr) return;
  // Moving the focus runs signal handlers, which could drop the widget; the strong reference keeps
  // it alive until the call returns.
  gtk_widget_grab_focus(widget);
  g_object_unref(widget);
}

gulong requestFocusWhenPopoverCloses(GtkWindow* window,
                                     const std::shared_ptr<EditorFocusCoordinator>& coordinator) {
  struct Watch {
    std::weak_ptr<EditorFocusCoordinator> coordinator;
    bool wasInPopover = false;
  };
  // Starts from the present focus, so that a popover already open at this moment is noticed when
  // it closes.
  auto* watch =
      new Watch{.coordinator = coordinator,
                .wasInPopover = commands::ui::isInOpenPopover(gtk_window_get_focus(window))};
  return g_signal_connect_data(
      window, "notify::focus-widget", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
        auto* watch = static_cast<Watch*>(data);
        const bool inPopover =
            commands::ui::isInOpenPopover(gtk_window_get_focus(GTK_WINDOW(object)));
        // The exchange stores the new state and yields the old one, so only a step from inside to
        // outside goes on. False to true stops at the first test; true to true, from one popover
        // into another, stops at the second.
        if (!std::exchange(watch->wasInPopover, inPopover) || inPopover) return;
        if (const auto strong = watch->coordinator.lock()) {
          strong->requestFocus(EditorFocusCoordinator::Reason::popoverClosed);
        }
      }),
      watch, +[](gpointer data, GClosure*) { delete static_cast<Watch*>(data); }, GConnectFlags{});
}

gulong requestFocusWhenActivated(GtkWindow* window,
                                 const std::shared_ptr<EditorFocusCoordinator>& coordinator) {
  using Weak = std::weak_ptr<EditorFocusCoordinator>;
  // Held weakly on the heap, so the handler does not keep the coordinator alive; the closure's
  // destroy callback deletes it.
  auto* weak = new Weak(coordinator);
  return g_signal_connect_data(
      window, "notify::is-active", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
        // The property also changes when the window loses its active state, and that change must
        // ask for nothing.
        if (!gtk_window_is_active(GTK_WINDOW(object))) return;
        if (const auto strong = static_cast<Weak*>(data)->lock()) {
          strong->requestFocus(EditorFocusCoordinator::Reason::windowBecameKey);
        }
      }),
      weak, +[](gpointer data, GClosure*) { delete static_cast<Weak*>(data); }, GConnectFlags{});
}

}  // namespace kestrow::editor::ui
