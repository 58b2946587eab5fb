/*
 * Carries the card's input to the note switcher's model and the model's results back as text rows;
 * Enter and a click both end in `openItem`, with an item taken from the model, not from the drawn
 * row.
 */
#include "app/palette/ui/NoteSwitcherView.h"

#include <utility>

namespace kestrow::palette::ui {

NoteSwitcherView::NoteSwitcherView(std::shared_ptr<switcher::NoteSwitcherModel> model,
                                   std::weak_ptr<editor::EditorFocusCoordinator> focusCoordinator,
                                   shell::DismissStack* dismissStack)
    : PaletteCardView({.dismissIdentifier = "NoteSwitcher",
                       .placeholder = "Search notes\u2026",
                       .emptyText = "No Matching Notes",
                       .fieldName = "Search notes",
                       .listName = "Notes"},
                      std::move(focusCoordinator), dismissStack),
      model_(std::move(model)) {
  // Done in the body because `resultsChanged` reads `model_`, which is set only after the base
  // class is built.
  follow(*model_, connections_);
}

NoteSwitcherView::~NoteSwitcherView() {
  // The model is shared and can outlive this view, so the connections are cut before any member or
  // the card itself is destroyed.
  for (auto& connection : connections_) connection.disconnect();
}

void NoteSwitcherView::submit() {
  if (const auto item = model_->selectedItem()) model_->openItem(*item);
}

void NoteSwitcherView::pick(size_t index) {
  const auto& items = model_->results().get();
  if (index < items.size()) model_->openItem(items[index]);
}

void NoteSwitcherView::resultsChanged() {
  std::vector<Row> rows;
  for (const auto& item : model_->results().get()) {
    // Every note has the same icon; an empty hint leaves its row without a trailing label.
    rows.push_back({.iconName = "text-x-generic-symbolic",
                    .title = kf::toUtf8(item.title),
                    .trailing = kf::toUtf8(item.hint)});
  }
  showRows(rows);
  showSelection(model_->selectionIndex().get());
}

}  // namespace kestrow::palette::ui
