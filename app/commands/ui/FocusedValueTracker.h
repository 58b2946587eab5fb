#pragma once

#include <map>
#include <vector>

#include <gtk/gtk.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/commands/FocusedValues.h"

namespace kestrow::commands::ui {

// Follows the keyboard focus across the process's windows and resolves the focused values the
// menus see: the active toplevel (else the application's active window), from its focus widget
// (the window itself when none) up to the root. It resolves again, once per idle turn, when a
// window's focus widget or activity or the application's active window changes, when a
// publisher on the path changes a value, and when a new publisher appears. While the focus is in
// a menu the values stay those resolved before. Main thread.
class FocusedValueTracker {
 public:
  // `application` (may be null) answers for the active window when no toplevel is active.
  explicit FocusedValueTracker(GtkApplication* application = nullptr);
  ~FocusedValueTracker();
  FocusedValueTracker(const FocusedValueTracker&) = delete;
  FocusedValueTracker& operator=(const FocusedValueTracker&) = delete;

  // The values as last resolved; resolved first when a change is waiting for its idle turn.
  [[nodiscard]] const FocusedValues& values();
  // The window the values come from; null when none has the focus.
  [[nodiscard]] GtkWindow* focusedWindow();
  // The widget they were resolved from (the focus widget before a menu took the focus); null
  // when the window has none or it is gone.
  [[nodiscard]] GtkWidget* focusedWidget();
  // Resolves now (a waiting idle turn then does nothing).
  void resolveNow();
  // On the idle turn after a resolution (made then, or earlier by a reader).
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  void hookToplevels();
  void unhookWindow(GtkWindow* window);
  void schedule();
  void resolve();
  [[nodiscard]] GtkWindow* activeWindow() const;
  static void onToplevelsChanged(GListModel* list, guint position, guint removed, guint added,
                                 gpointer self);
  static void onWindowChanged(GObject* object, GParamSpec* spec, gpointer self);

  GtkApplication* application_ = nullptr;
  GListModel* toplevels_ = nullptr;
  gulong toplevelsHandler_ = 0;
  gulong applicationHandler_ = 0;
  std::map<GtkWindow*, std::vector<gulong>> windowHandlers_;
  FocusedValues values_;
  GtkWindow* window_ = nullptr;
  // Weak: the focus widget may go while it is remembered.
  GWeakRef focus_;
  std::vector<sigc::connection> scopeConnections_;
  sigc::connection createdConnection_;
  guint idle_ = 0;
  bool pending_ = true;
  // A resolution was made since `changed` last fired.
  bool unannounced_ = false;
  sigc::signal<void()> changed_;
};

}  // namespace kestrow::commands::ui
