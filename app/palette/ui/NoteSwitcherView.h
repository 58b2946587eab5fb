#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/separator.h>
#include <sigc++/connection.h>

#include "app/editor/pane/EditorFocusCoordinator.h"
#include "app/shell/DismissStack.h"
#include "app/switcher/model/NoteSwitcherModel.h"

namespace kestrow::palette::ui {

// The note switcher over the main window's content: a dimming backdrop that closes it on a
// press and swallows scrolling, and a card with the search field, a divider and the ranked rows
// (or "No Matching Notes"). Shown while the model's `isOpen` holds; registers with the dismiss
// stack so Escape closes it, and holds an editor-focus claim while shown. The model must outlive
// the view.
class NoteSwitcherView final : public Gtk::Overlay {
 public:
  static constexpr double rowHeight = 36;

  NoteSwitcherView(std::shared_ptr<switcher::NoteSwitcherModel> model,
                   std::weak_ptr<editor::EditorFocusCoordinator> focusCoordinator,
                   shell::DismissStack* dismissStack);
  ~NoteSwitcherView() override;
  NoteSwitcherView(const NoteSwitcherView&) = delete;
  NoteSwitcherView& operator=(const NoteSwitcherView&) = delete;

 private:
  void openChanged();
  void queryChanged();
  void resultsChanged();
  void selectionChanged();
  void appeared();
  void disappeared();
  // Places the card in the overlay's area (its width and height).
  bool placeCard(Gtk::Widget* child, Gdk::Rectangle& allocation);
  void applyListHeight();
  [[nodiscard]] Gtk::Widget* makeRow(const switcher::NoteSwitcherModel::Item& item) const;

  std::shared_ptr<switcher::NoteSwitcherModel> model_;
  std::weak_ptr<editor::EditorFocusCoordinator> focusCoordinator_;
  shell::DismissStack* dismissStack_;
  std::optional<editor::EditorFocusCoordinator::Token> focusClaim_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  Gtk::Box scrim_;
  Gtk::Box card_{Gtk::Orientation::VERTICAL};
  Gtk::Box header_{Gtk::Orientation::HORIZONTAL};
  Gtk::SearchEntry entry_;
  Gtk::Separator divider_;
  Gtk::Label emptyText_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox list_;
  std::vector<Gtk::Widget*> rows_;
  int allocatedHeight_ = 0;
  int listHeight_ = -1;
  bool updatingEntry_ = false;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::palette::ui
