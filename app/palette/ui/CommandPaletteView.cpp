/*
 * Joins the command model to the shared card. Enter runs the model's selected item and a click
 * runs the item at the row's index, both through `execute`. In the other direction the model's
 * results become plain text rows, rebuilt as a whole on each change.
 */
#include "app/palette/ui/CommandPaletteView.h"

#include <utility>

namespace kestrow::palette::ui {

CommandPaletteView::CommandPaletteView(
    std::shared_ptr<CommandPaletteModel> model,
    std::weak_ptr<editor::EditorFocusCoordinator> focusCoordinator,
    shell::DismissStack* dismissStack)
    : PaletteCardView({.dismissIdentifier = "CommandPalette",
                       .placeholder = "Search commands\u2026",
                       .emptyText = "No Matching Commands",
                       .fieldName = "Search commands",
                       .listName = "Commands"},
                      std::move(focusCoordinator), dismissStack),
      model_(std::move(model)) {
  follow(*model_, connections_);
}

CommandPaletteView::~CommandPaletteView() {
  for (auto& connection : connections_) connection.disconnect();
}

void CommandPaletteView::submit() {
  if (const auto item = model_->selectedItem()) model_->execute(*item);
}

void CommandPaletteView::pick(size_t index) {
  const auto& items = model_->results().get();
  // The index comes from the drawn rows, so it is checked against the model's present list: with 3
  // results, index 3 is ignored.
  if (index < items.size()) model_->execute(items[index]);
}

void CommandPaletteView::resultsChanged() {
  std::vector<Row> rows;
  for (const auto& item : model_->results().get()) {
    rows.push_back({.iconName = paletteIconName(item.iconName),
                    .title = kf::toUtf8(item.title),
                    .trailing = item.shortcut.value_or("")});
  }
  showRows(rows);
  // Comes last because `showRows` replaces all the rows, and the old selection goes with them.
  showSelection(model_->selectionIndex().get());
}

}  // namespace kestrow::palette::ui
