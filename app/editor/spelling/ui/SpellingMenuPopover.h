#pragma once

#include <functional>
#include <vector>

#include <gtk/gtk.h>

#include "app/editor/spelling/SpellingMenuController.h"

namespace kestrow::editor::ui {

// Shows the spelling menu as a popover menu over the editor's web view, pointing at the page
// position scaled by the view's zoom level, and runs the view's editing commands. The view is
// held weakly: once it is gone nothing is shown and no command is supported; a view out of its
// window shows nothing either. Any widget
// serves as the view; zoom and editing commands need a WebKitWebView. Main thread only.
class SpellingMenuPopover final : public SpellingMenuTarget {
 public:
  explicit SpellingMenuPopover(GtkWidget* view);
  ~SpellingMenuPopover() override;
  SpellingMenuPopover(const SpellingMenuPopover&) = delete;
  SpellingMenuPopover& operator=(const SpellingMenuPopover&) = delete;

  [[nodiscard]] bool supports(EditingCommand command) const override;
  void perform(EditingCommand command) override;
  void present(const SpellingMenu& menu, double x, double y,
               std::function<void(const SpellingMenuItem&)> choose) override;

  // The popover, made at the first presentation; null before and once the view is gone.
  [[nodiscard]] GtkWidget* popover() const { return popover_; }

 private:
  static void viewFinalized(gpointer self, GObject* view);
  static void viewUnrealized(GtkWidget* view, gpointer self);
  static void chosen(GSimpleAction* action, GVariant* parameter, gpointer self);
  void detach();

  GtkWidget* view_ = nullptr;  // not owned; cleared when the view is finalized
  gulong unrealizeHandler_ = 0;
  GtkWidget* popover_ = nullptr;  // a child of the view
  std::vector<SpellingMenuItem> items_;
  std::function<void(const SpellingMenuItem&)> choose_;
};

}  // namespace kestrow::editor::ui
