#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/palette/PaletteActionRegistry.h"
#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/KeyCombo.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::palette {

// The state behind one window's command palette: the commands the window's views registered
// and that can run now, filtered and ordered by the fuzzy score of their titles, then by the
// palette's fixed order. Running a row closes the palette and runs the command one main-loop
// turn later, if it can still run. Made with `create` (the deferred run holds it weakly). Main
// thread only.
class CommandPaletteModel : public std::enable_shared_from_this<CommandPaletteModel> {
 public:
  struct Item {
    shortcuts::AppAction action = shortcuts::AppAction::newNote;
    kf::Text title;
    std::string iconName;
    std::optional<std::string> shortcut;
    bool operator==(const Item&) const = default;
  };
  using ShortcutProvider = std::function<std::optional<shortcuts::KeyCombo>(shortcuts::AppAction)>;

  [[nodiscard]] static std::shared_ptr<CommandPaletteModel> create();
  CommandPaletteModel(const CommandPaletteModel&) = delete;
  CommandPaletteModel& operator=(const CommandPaletteModel&) = delete;

  // Never listed, whatever is registered.
  [[nodiscard]] static const std::unordered_set<shortcuts::AppAction>& excludedActions();
  // Every action's position in the palette's order.
  [[nodiscard]] static const std::unordered_map<shortcuts::AppAction, int64_t>& paletteOrder();
  // The user's binding of the action (none when removed), else its default.
  [[nodiscard]] static std::optional<shortcuts::KeyCombo> defaultShortcutProvider(
      shortcuts::AppAction action);

  // Held weakly.
  void setRegistry(std::weak_ptr<PaletteActionRegistry> registry) {
    registry_ = std::move(registry);
  }
  void setShortcutProvider(ShortcutProvider provider) { shortcutProvider_ = std::move(provider); }

  [[nodiscard]] kf::Property<bool>& isOpen() { return isOpen_; }
  [[nodiscard]] kf::Property<kf::Text>& query() { return query_; }
  [[nodiscard]] kf::Property<std::vector<Item>>& results() { return results_; }
  [[nodiscard]] kf::Property<int64_t>& selectionIndex() { return selectionIndex_; }

  // An empty query, a fresh list, the first row selected, open.
  void open();
  void setIsOpen(bool open) { isOpen_.set(open); }
  void setQuery(const kf::Text& query);
  void moveSelection(int64_t delta);
  [[nodiscard]] std::optional<Item> selectedItem() const;
  // Closes, then on a later turn runs the action's entry as registered then, if enabled then.
  void execute(const Item& item);
  [[nodiscard]] std::vector<Item> computeResults() const;

 private:
  CommandPaletteModel() = default;

  kf::Property<bool> isOpen_{false};
  kf::Property<kf::Text> query_;
  kf::Property<std::vector<Item>> results_;
  kf::Property<int64_t> selectionIndex_{0};
  std::weak_ptr<PaletteActionRegistry> registry_;
  ShortcutProvider shortcutProvider_ = &CommandPaletteModel::defaultShortcutProvider;
};

}  // namespace kestrow::palette
