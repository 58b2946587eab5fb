#include "app/rendered/section/ui/CollapseButtonFocus.h"

#include <optional>

#include <gtk/gtk.h>

namespace kestrow::rendered::ui {

namespace {

struct FocusedCollapse {
  kf::Text sectionID;
  CollapseState next = CollapseState::expanded;
  // Weak: cleared by GObject when the window goes, so a later window at the same address is
  // never taken for it.
  GObject* window = nullptr;
};

std::optional<FocusedCollapse>& remembered() {
  static std::optional<FocusedCollapse> focused;
  return focused;
}

void forget() {
  auto& focused = remembered();
  if (!focused) return;
  if (focused->window != nullptr) {
    g_object_remove_weak_pointer(focused->window, reinterpret_cast<gpointer*>(&focused->window));
  }
  focused.reset();
}

GObject* windowOf(Gtk::Widget& widget) {
  GtkRoot* root = gtk_widget_get_root(widget.gobj());
  return root != nullptr ? G_OBJECT(root) : nullptr;
}

}  // namespace

void rememberFocusedCollapse(Gtk::Widget& button, const kf::Text& sectionID, CollapseState next) {
  forget();
  GObject* window = windowOf(button);
  if (window == nullptr) return;
  auto& focused = remembered();
  focused = FocusedCollapse{.sectionID = sectionID, .next = next, .window = window};
  g_object_add_weak_pointer(window, reinterpret_cast<gpointer*>(&focused->window));
}

bool takesRememberedCollapseFocus(Gtk::Widget& button, const kf::Text& sectionID,
                                  CollapseState shown) {
  const auto& focused = remembered();
  if (!focused || focused->window == nullptr || focused->sectionID != sectionID ||
      focused->next != shown || focused->window != windowOf(button)) {
    return false;
  }
  forget();
  return true;
}

}  // namespace kestrow::rendered::ui
