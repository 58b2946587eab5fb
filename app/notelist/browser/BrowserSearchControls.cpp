/*
 * Works out what the search bar, the smart-folder chips, their menu and the bottom toolbar show,
 * and where an arrow key moves the highlight. Each function depends on its arguments alone and
 * keeps no state. `NoteBrowserModel` supplies the rows, query and folders for the first three.
 */
#include "app/notelist/browser/BrowserSearchControls.h"

#include <algorithm>

#include "platform/base/Whitespace.h"

namespace kestrow::notelist::browser {

std::optional<kf::Text> searchFieldArrowTarget(const std::vector<kf::Text>& displayed,
                                               const std::optional<kf::Text>& highlighted,
                                               bool down) {
  if (displayed.empty()) return std::nullopt;
  const auto found =
      highlighted ? std::find(displayed.begin(), displayed.end(), *highlighted) : displayed.end();
  // A highlight that the query has filtered out counts as none. The test must precede the steps
  // below, because `end()` cannot be advanced.
  if (found == displayed.end()) return down ? displayed.front() : displayed.back();
  if (down) {
    // The highlight does not wrap: with rows A, B, C and the highlight on C, Down gives none.
    if (found + 1 == displayed.end()) return std::nullopt;
    return *(found + 1);
  }
  if (found == displayed.begin()) return std::nullopt;
  return *(found - 1);
}

bool showsSaveSmartFolderButton(kf::TextView query) { return !kf::trimmedView(query).empty(); }

std::vector<SmartFolderChip> smartFolderChips(const std::vector<vault::SmartFolder>& folders,
                                              const std::optional<kf::Uuid>& active) {
  std::vector<SmartFolderChip> chips;
  chips.reserve(folders.size());
  for (const vault::SmartFolder& folder : folders) {
    // Without an active folder the first test fails and no chip is active.
    chips.push_back({.id = folder.id,
                     .name = folder.name,
                     .icon = folder.shownIcon(),
                     .isActive = active && *active == folder.id});
  }
  return chips;
}

std::vector<SmartFolderMenuItem> smartFolderMenuItems() {
  // Only the two collecting entries set `aggregate`; Delete is told from them by `isDestructive`,
  // the divider by its kind.
  return {
      {.title = "Show all tasks\u2026",
       .symbol = "checkmark.square",
       .aggregate = markup::ItemType::task},
      {.title = "Show all highlights\u2026",
       .symbol = "exclamationmark.circle",
       .aggregate = markup::ItemType::highlight},
      {.kind = SmartFolderMenuItem::Kind::divider},
      {.title = "Delete Smart Folder", .symbol = "trash", .isDestructive = true},
  };
}

std::vector<BrowserToolbarButton> browserToolbarButtons(bool showRenderedPane) {
  using Action = BrowserToolbarAction;
  // Only the last button varies: with the pane shown it is active and its text offers to hide it.
  return {
      {.text = "Settings", .symbol = "gearshape", .action = Action::showSettings, .group = 0},
      {.text = "Close Browser",
       .symbol = "list.bullet",
       .isActive = true,
       .action = Action::closeBrowser,
       .group = 0},
      {.text = "Find", .symbol = "magnifyingglass", .action = Action::toggleSearch, .group = 1},
      {.text = "New Note", .symbol = "pencil.line", .action = Action::newNote, .group = 1},
      {.text = "Open File", .symbol = "folder", .action = Action::openFile, .group = 1},
      {.text = showRenderedPane ? "Hide Rendered Pane" : "Show Rendered Pane",
       .symbol = "sidebar.right",
       .isActive = showRenderedPane,
       .action = Action::toggleRenderedPane,
       .group = 2},
  };
}

}  // namespace kestrow::notelist::browser
