#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <sigc++/connection.h>

#include "app/editor/pane/EditorFocusCoordinator.h"
#include "app/editor/pane/FindBarViewModel.h"

namespace kestrow::editor::ui {

// The find bar: a revealer holding the glyph, the query field, the match counter and the
// previous/next/close buttons, kept in step with its model. While shown it holds a focus claim
// on the window's coordinator (none: no claim) and puts the keyboard in its field a turn later.
// Return steps forward, Shift+Return back. Escape is the pane's (dismiss stack), not the bar's.
class FindBarView {
 public:
  FindBarView(std::shared_ptr<FindBarViewModel> model,
              std::weak_ptr<EditorFocusCoordinator> coordinator, std::function<void()> onClose);
  ~FindBarView();
  FindBarView(const FindBarView&) = delete;
  FindBarView& operator=(const FindBarView&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return revealer_; }
  [[nodiscard]] GtkWidget* entry() const { return entry_; }
  [[nodiscard]] GtkWidget* counter() const { return counter_; }
  [[nodiscard]] GtkWidget* previousButton() const { return previous_; }
  [[nodiscard]] GtkWidget* nextButton() const { return next_; }
  [[nodiscard]] GtkWidget* closeButton() const { return close_; }

 private:
  void visibilityChanged();
  void matchesChanged();
  void queryChanged();
  void appeared();
  void disappeared();

  std::shared_ptr<FindBarViewModel> model_;
  std::weak_ptr<EditorFocusCoordinator> coordinator_;
  std::function<void()> onClose_;
  std::optional<EditorFocusCoordinator::Token> focusClaim_;
  GtkWidget* revealer_ = nullptr;
  GtkWidget* entry_ = nullptr;
  GtkWidget* counter_ = nullptr;
  GtkWidget* previous_ = nullptr;
  GtkWidget* next_ = nullptr;
  GtkWidget* close_ = nullptr;
  std::vector<sigc::connection> connections_;
  std::vector<std::pair<gpointer, gulong>> handlers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::editor::ui
