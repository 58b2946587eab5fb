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
  // The frame clock, and its handler, that forget a focus left by a rebuild once the window's
  // next frame is drawn; none for one left by a press.
  GdkFrameClock* clock = nullptr;
  gulong expiry = 0;
};

std::optional<FocusedCollapse>& remembered() {
  static std::optional<FocusedCollapse> focused;
  return focused;
}

void forget() {
  auto& focused = remembered();
  if (!focused) return;
  if (focused->clock != nullptr) {
    g_signal_handler_disconnect(focused->clock, focused->expiry);
    g_object_unref(focused->clock);
  }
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

void rememberFocusedCollapseForRebuild(Gtk::Widget& button, const kf::Text& sectionID,
                                       CollapseState shown) {
  // A press on the button itself is what takes its view away: the state it asked for stays.
  if (const auto& pressed = remembered(); pressed && pressed->window != nullptr &&
                                          pressed->sectionID == sectionID &&
                                          pressed->window == windowOf(button)) {
    return;
  }
  rememberFocusedCollapse(button, sectionID, shown);
  auto& focused = remembered();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(button.gobj());
  if (!focused) return;
  if (clock == nullptr) {
    forget();
    return;
  }
  // The pane lays the new views out, and so shows them, in the window's next frame: a later
  // view of the section (the note shown again, the section rebuilt by an edit) must not take
  // the focus from wherever it went since.
  focused->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
  focused->expiry = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) { forget(); }), nullptr);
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
