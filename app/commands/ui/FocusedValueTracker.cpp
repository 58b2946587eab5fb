/*
 * Keeps the focused values of the active window in step with the keyboard focus. Window, focus and
 * scope signals only mark the state stale and queue one idle callback, which resolves it and emits
 * changed_. A getter called before then resolves at once, so readers need not wait for the
 * announcement. resolve rebuilds the window, widget, values and scope connections together, except
 * while the user picks from a menu.
 */
#include "app/commands/ui/FocusedValueTracker.h"

#include <algorithm>
#include <set>
#include <utility>

#include "app/commands/ui/FocusedValuePublishing.h"

namespace kestrow::commands::ui {

FocusedValueTracker::FocusedValueTracker(GtkApplication* application)
    : application_(application), toplevels_(gtk_window_get_toplevels()) {
  toplevelsHandler_ = g_signal_connect(toplevels_, "items-changed",
                                       G_CALLBACK(&FocusedValueTracker::onToplevelsChanged), this);
  if (application_ != nullptr) {
    applicationHandler_ = g_signal_connect(application_, "notify::active-window",
                                           G_CALLBACK(&FocusedValueTracker::onWindowChanged), this);
  }
  g_weak_ref_init(&focus_, nullptr);
  createdConnection_ = focusedValueScopeCreated().connect([this] { schedule(); });
  hookToplevels();
}

// The idle source goes first, as it holds a bare pointer to this tracker. unhookWindow erases the
// entry it is given, which ends the loop over windowHandlers_.
FocusedValueTracker::~FocusedValueTracker() {
  if (idle_ != 0) g_source_remove(idle_);
  for (auto& connection : scopeConnections_) connection.disconnect();
  createdConnection_.disconnect();
  while (!windowHandlers_.empty()) unhookWindow(windowHandlers_.begin()->first);
  g_signal_handler_disconnect(toplevels_, toplevelsHandler_);
  if (applicationHandler_ != 0) g_signal_handler_disconnect(application_, applicationHandler_);
  g_weak_ref_clear(&focus_);
}

void FocusedValueTracker::onToplevelsChanged(GListModel*, guint, guint, guint, gpointer self) {
  auto* tracker = static_cast<FocusedValueTracker*>(self);
  tracker->hookToplevels();
  tracker->schedule();
}

void FocusedValueTracker::onWindowChanged(GObject*, GParamSpec*, gpointer self) {
  static_cast<FocusedValueTracker*>(self)->schedule();
}

// Brings the handlers in line with the toplevel list and can be run again at will. With A and B
// hooked and B and C listed, C gains its two handlers, B keeps its own and A is unhooked.
void FocusedValueTracker::hookToplevels() {
  // A window leaves the list while it is disposed, still alive: its handlers go then.
  std::set<GtkWindow*> listed;
  const guint count = g_list_model_get_n_items(toplevels_);
  for (guint index = 0; index < count; ++index) {
    auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels_, index));
    listed.insert(window);
    if (!windowHandlers_.contains(window)) {
      windowHandlers_[window] = {
          g_signal_connect(window, "notify::focus-widget",
                           G_CALLBACK(&FocusedValueTracker::onWindowChanged), this),
          g_signal_connect(window, "notify::is-active",
                           G_CALLBACK(&FocusedValueTracker::onWindowChanged), this)};
    }
    g_object_unref(window);
  }
  // Collected first, because unhookWindow erases from the map being walked.
  std::vector<GtkWindow*> gone;
  for (const auto& [window, handlers] : windowHandlers_) {
    if (!listed.contains(window)) gone.push_back(window);
  }
  for (GtkWindow* window : gone) unhookWindow(window);
}

void FocusedValueTracker::unhookWindow(GtkWindow* window) {
  const auto found = windowHandlers_.find(window);
  if (found == windowHandlers_.end()) return;
  for (const gulong handler : found->second) g_signal_handler_disconnect(window, handler);
  windowHandlers_.erase(found);
  // A window created later at the same address must not pass for the one resolved before.
  if (window_ == window) window_ = nullptr;
}

void FocusedValueTracker::schedule() {
  // Set even when an idle is queued: a getter may have resolved since, and this newer change needs
  // another pass.
  pending_ = true;
  if (idle_ != 0) return;
  idle_ = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer self) -> gboolean {
        auto* tracker = static_cast<FocusedValueTracker*>(self);
        // Cleared before resolving and emitting, so that a change made by a listener queues a new
        // idle.
        tracker->idle_ = 0;
        if (tracker->pending_) tracker->resolve();
        // Still emits when a getter has already resolved the change. The flag is cleared before
        // the listeners run, so a resolve they cause is announced in its turn.
        if (std::exchange(tracker->unannounced_, false)) tracker->changed_.emit();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// Prefers a visible toplevel that is active, then falls back on the application's active window,
// which GTK remembers while none has the focus. The result is borrowed and may be null.
GtkWindow* FocusedValueTracker::activeWindow() const {
  const guint count = g_list_model_get_n_items(toplevels_);
  for (guint index = 0; index < count; ++index) {
    auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels_, index));
    g_object_unref(window);
    if (gtk_window_is_active(window) && gtk_widget_get_visible(GTK_WIDGET(window))) return window;
  }
  if (application_ == nullptr) return nullptr;
  GtkWindow* window = gtk_application_get_active_window(application_);
  return window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window)) ? window : nullptr;
}

void FocusedValueTracker::resolve() {
  pending_ = false;
  unannounced_ = true;
  GtkWindow* window = activeWindow();
  GtkWidget* focus = window != nullptr ? gtk_window_get_focus(window) : nullptr;
  // Picking from a menu keeps the values of the view the menu was opened from.
  if (focus != nullptr && isInsideMenu(focus) && window == window_) return;
  // Scopes of the former chain must no longer trigger a resolve.
  for (auto& connection : scopeConnections_) connection.disconnect();
  scopeConnections_.clear();
  window_ = window;
  // Reached with a menu focused only when the window changed: there are no earlier values of that
  // window to keep, so they start at the window itself.
  if (focus != nullptr && isInsideMenu(focus)) focus = nullptr;
  g_weak_ref_set(&focus_, focus);
  values_ = window != nullptr ? focusedValuesAt(focus != nullptr ? focus : GTK_WIDGET(window))
                              : FocusedValues();
  // A change in a scope of the chain goes through schedule like a focus change, so several in one
  // turn make one announcement.
  for (const auto& scope : values_.chain()) {
    scopeConnections_.push_back(scope->changed().connect([this] { schedule(); }));
  }
}

const FocusedValues& FocusedValueTracker::values() {
  if (pending_) resolve();
  return values_;
}

GtkWindow* FocusedValueTracker::focusedWindow() {
  if (pending_) resolve();
  return window_;
}

// The pointer is borrowed, and null when no widget outside a menu had the focus or it is gone by
// now.
GtkWidget* FocusedValueTracker::focusedWidget() {
  if (pending_) resolve();
  auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&focus_));
  // The window keeps its focus widget alive; the reference taken here is not needed.
  if (widget != nullptr) g_object_unref(widget);
  return widget;
}

// Resolves even when nothing is pending. It queues no idle itself: the announcement goes out with
// the one already queued or the next.
void FocusedValueTracker::resolveNow() { resolve(); }

}  // namespace kestrow::commands::ui
