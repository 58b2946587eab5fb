#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/vault/SmartFolder.h"
#include "core/markup/ItemType.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::notelist {
class AggregationViewModel;
}  // namespace kestrow::notelist

namespace kestrow::notelist::browser {

// Up (false) or Down (true) in the search field: the note to highlight among `displayed`, or
// none when nothing changes (an empty list, or the highlight already at that end). A highlight
// that is not displayed, or none, goes to the first note (Down) or the last (Up).
[[nodiscard]] std::optional<kf::Text> searchFieldArrowTarget(
    const std::vector<kf::Text>& displayed, const std::optional<kf::Text>& highlighted, bool down);

// The search bar offers to save the query while it holds more than spaces and tabs.
[[nodiscard]] bool showsSaveSmartFolderButton(kf::TextView query);

// One chip of the smart-folder bar.
struct SmartFolderChip {
  kf::Uuid id;
  kf::Text name;
  // The folder's symbol, or "magnifyingglass" for a folder without one.
  kf::Text icon;
  bool isActive = false;
  // The capsule behind the label: `secondary` at this opacity.
  [[nodiscard]] double fillOpacity() const { return isActive ? 0.25 : 0.08; }
  bool operator==(const SmartFolderChip&) const = default;
};

// The chips in the folders' order; the one whose id is `active` is drawn active.
[[nodiscard]] std::vector<SmartFolderChip> smartFolderChips(
    const std::vector<vault::SmartFolder>& folders, const std::optional<kf::Uuid>& active);

// One entry of a chip's context menu: a button or a divider. `aggregate` is the item type the
// entry collects; the destructive entry deletes the folder.
struct SmartFolderMenuItem {
  enum class Kind { button, divider };
  Kind kind = Kind::button;
  std::string title;
  std::string symbol;
  std::optional<markup::ItemType> aggregate;
  bool isDestructive = false;
  bool operator==(const SmartFolderMenuItem&) const = default;
};
[[nodiscard]] std::vector<SmartFolderMenuItem> smartFolderMenuItems();

// What a button of the browser's bottom toolbar asks for.
enum class BrowserToolbarAction {
  showSettings,
  closeBrowser,
  toggleSearch,
  newNote,
  openFile,
  toggleRenderedPane,
};

struct BrowserToolbarButton {
  // The help text and accessible label.
  std::string text;
  std::string symbol;
  bool isActive = false;
  BrowserToolbarAction action = BrowserToolbarAction::showSettings;
  // 0: left (settings, close), 1: middle (find, new note, open file), 2: right.
  int group = 0;
  bool operator==(const BrowserToolbarButton&) const = default;
};

// The six buttons, left to right.
[[nodiscard]] std::vector<BrowserToolbarButton> browserToolbarButtons(bool showRenderedPane);

// The value through which the browser presents the aggregation sheet: a new identity each time
// it is made, so a new item always replaces the sheet. The model is shared, not copied.
struct AggregationSheetItem {
  std::shared_ptr<AggregationViewModel> vm;
  kf::Uuid id;

  [[nodiscard]] static AggregationSheetItem make(std::shared_ptr<AggregationViewModel> vm) {
    return {.vm = std::move(vm), .id = kf::Uuid::random()};
  }
  // Identified by `id` alone.
  bool operator==(const AggregationSheetItem& other) const { return id == other.id; }
};

}  // namespace kestrow::notelist::browser
