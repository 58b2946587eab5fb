#pragma once

#include <memory>
#include <vector>

#include <sigc++/connection.h>

#include "app/palette/ui/PaletteCardView.h"
#include "app/switcher/model/NoteSwitcherModel.h"

namespace kestrow::palette::ui {

// The note switcher on the card: "Search notes…", the ranked notes with their hints, and
// "No Matching Notes". Shown while the model's `isOpen` holds.
class NoteSwitcherView final : public PaletteCardView {
 public:
  NoteSwitcherView(std::shared_ptr<switcher::NoteSwitcherModel> model,
                   std::weak_ptr<editor::EditorFocusCoordinator> focusCoordinator,
                   shell::DismissStack* dismissStack);
  ~NoteSwitcherView() override;

 private:
  void queryEdited(const kf::Text& query) override { model_->setQuery(query); }
  void submit() override;
  void moveSelection(int64_t delta) override { model_->moveSelection(delta); }
  void pick(size_t index) override;
  void dismiss() override { model_->setIsOpen(false); }
  void resultsChanged() override;

  std::shared_ptr<switcher::NoteSwitcherModel> model_;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::palette::ui
