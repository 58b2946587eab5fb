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
  connections_.push_back(
      model_->isOpen().changed().connect([this] { showOpen(model_->isOpen().get()); }));
  connections_.push_back(
      model_->query().changed().connect([this] { showQuery(model_->query().get()); }));
  connections_.push_back(model_->results().changed().connect([this] { resultsChanged(); }));
  connections_.push_back(model_->selectionIndex().changed().connect(
      [this] { showSelection(model_->selectionIndex().get()); }));
  resultsChanged();
  showQuery(model_->query().get());
  showOpen(model_->isOpen().get());
}

CommandPaletteView::~CommandPaletteView() {
  for (auto& connection : connections_) connection.disconnect();
}

void CommandPaletteView::submit() {
  if (const auto item = model_->selectedItem()) model_->execute(*item);
}

void CommandPaletteView::pick(size_t index) {
  const auto& items = model_->results().get();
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
  showSelection(model_->selectionIndex().get());
}

}  // namespace kestrow::palette::ui
