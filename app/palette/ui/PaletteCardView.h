#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
#include "app/palette/DismissibleModifier.h"
#include "app/shell/DismissStack.h"
#include "platform/base/Text.h"

namespace kestrow::palette::ui {

// The card the command palette and the note switcher share, over the window's content: a
// dimming backdrop that dismisses on a primary press and swallows scrolling, and a card with a
// search field, a divider and the rows (or the empty text), placed by PaletteOverlayChrome.
// While shown it is an entry of the dismiss stack (Escape closes it) and holds an editor-focus
// claim; the field takes the focus one turn after it appears. Derived views feed their model
// in and take the user's intents through the hooks.
class PaletteCardView : public Gtk::Overlay {
 public:
  static constexpr double rowHeight = 36;

  struct Texts {
    std::string dismissIdentifier;
    std::string placeholder;
    std::string emptyText;
    std::string fieldName;
    std::string listName;
  };
  struct Row {
    std::string iconName;
    std::string title;
    std::string trailing;
  };

  ~PaletteCardView() override;
  PaletteCardView(const PaletteCardView&) = delete;
  PaletteCardView& operator=(const PaletteCardView&) = delete;

 protected:
  PaletteCardView(Texts texts, std::weak_ptr<editor::EditorFocusCoordinator> focusCoordinator,
                  shell::DismissStack* dismissStack);

  virtual void queryEdited(const kf::Text& query) = 0;
  virtual void submit() = 0;
  virtual void moveSelection(int64_t delta) = 0;
  virtual void pick(size_t index) = 0;
  virtual void dismiss() = 0;
  // The model's results changed: show them as rows.
  virtual void resultsChanged() = 0;

  void showOpen(bool open);
  void showQuery(const kf::Text& query);
  void showRows(const std::vector<Row>& rows);
  // -1 or past the rows: no row selected, nothing scrolled.
  void showSelection(int64_t index);

  // Shows what `model` holds and follows its open state, query, results (through
  // `resultsChanged`) and selection into `connections`, which the view ends before its model.
  template <class Model>
  void follow(Model& model, std::vector<sigc::connection>& connections) {
    connections.push_back(
        model.isOpen().changed().connect([this, &model] { showOpen(model.isOpen().get()); }));
    connections.push_back(
        model.query().changed().connect([this, &model] { showQuery(model.query().get()); }));
    connections.push_back(model.results().changed().connect([this] { resultsChanged(); }));
    connections.push_back(model.selectionIndex().changed().connect(
        [this, &model] { showSelection(model.selectionIndex().get()); }));
    resultsChanged();
    showQuery(model.query().get());
    showOpen(model.isOpen().get());
  }

 private:
  bool placeCard(Gtk::Widget* child, Gdk::Rectangle& allocation);
  void applyListHeight();
  void appeared();
  void disappeared();
  void layoutHostAfterClose();

  Texts texts_;
  std::weak_ptr<editor::EditorFocusCoordinator> focusCoordinator_;
  DismissibleModifier dismissible_;
  std::optional<editor::EditorFocusCoordinator::Token> focusClaim_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool isOpen_ = false;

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
  sigc::connection themeChanged_;
  sigc::connection layoutAfterClose_;
  sigc::connection paintedAfterClose_;
};

// The desktop icon of a symbol name of the action table.
[[nodiscard]] std::string paletteIconName(std::string_view symbolName);

}  // namespace kestrow::palette::ui
