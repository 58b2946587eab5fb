#pragma once

#include <memory>
#include <vector>

#include <sigc++/connection.h>

#include "app/palette/CommandPaletteModel.h"
#include "app/palette/ui/PaletteCardView.h"

namespace kestrow::palette::ui {

// The command palette on the card: "Search commands…", the offered commands with their
// shortcuts, and "No Matching Commands". Shown while the model's `isOpen` holds.
class CommandPaletteView final : public PaletteCardView {
 public:
  CommandPaletteView(std::shared_ptr<CommandPaletteModel> model,
                     std::weak_ptr<editor::EditorFocusCoordinator> focusCoordinator,
                     shell::DismissStack* dismissStack);
  ~CommandPaletteView() override;

 private:
  void queryEdited(const kf::Text& query) override { model_->setQuery(query); }
  void submit() override;
  void moveSelection(int64_t delta) override { model_->moveSelection(delta); }
  void pick(size_t index) override;
  void dismiss() override { model_->setIsOpen(false); }
  void resultsChanged() override;

  std::shared_ptr<CommandPaletteModel> model_;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::palette::ui
