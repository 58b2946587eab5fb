#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "app/notelist/browser/BrowserItems.h"
#include "app/notelist/browser/BrowserKeys.h"
#include "app/notelist/browser/NoteRowContent.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::notelist::browser {

// The note browser's state apart from its widgets: the flattened list of what it shows, the
// header and empty state, the inline rename, and the key decisions over its highlight. The
// highlight lives with the host (it outlives the browser); so do the list model and the
// actions. Main thread only.
class NoteBrowserModel {
 public:
  struct Bindings {
    NoteListViewModel* viewModel = nullptr;
    kf::Property<std::optional<kf::Text>>* highlightedVaultPath = nullptr;
    // A request to start renaming a note; taken up and set back to none.
    kf::Property<std::optional<kf::Text>>* pendingRenameVaultPath = nullptr;
    // Opens the note and leaves the browser.
    std::function<void(const kf::Text&)> onSelect;
    // Renames the note (its vault path, the new title); the new vault path, or none when the
    // rename failed.
    std::function<std::optional<kf::Text>(const kf::Text&, const kf::Text&)> renameNote;
    // Whether the command palette or the note switcher is open.
    std::function<bool()> isAnyOverlayOpen;
    // The text of the hot key of pin slot n (1 to 9); none when it has no key.
    std::function<std::optional<kf::Text>(int64_t slot)> pinHotkeyDisplay;
  };

  explicit NoteBrowserModel(Bindings bindings);
  ~NoteBrowserModel();
  NoteBrowserModel(const NoteBrowserModel&) = delete;
  NoteBrowserModel& operator=(const NoteBrowserModel&) = delete;

  // The note whose title is being edited in its row, and the edited title.
  kf::Property<std::optional<kf::Text>> renamingVaultPath;
  kf::Property<kf::Text> renameText;
  kf::Property<bool> isSearchFieldFocused;
  kf::Property<bool> isListFocused;

  [[nodiscard]] NoteListViewModel& viewModel() const { return *bindings_.viewModel; }
  [[nodiscard]] std::optional<kf::Text> highlighted() const {
    return bindings_.highlightedVaultPath->get();
  }
  void setHighlighted(std::optional<kf::Text> vaultPath);
  [[nodiscard]] sigc::signal<void()>& highlightChanged() {
    return bindings_.highlightedVaultPath->changed();
  }

  // What the list shows, rebuilt when the notes, the search or the pins change.
  [[nodiscard]] const std::vector<BrowserItem>& items() const { return items_; }
  [[nodiscard]] sigc::signal<void()>& itemsChanged() { return itemsChanged_; }
  [[nodiscard]] const std::string& countText() const { return countText_; }
  [[nodiscard]] const std::optional<BrowserEmptyState>& emptyState() const { return emptyState_; }
  // What a note's row shows: metadata markers, tags, search snippet and pin.
  [[nodiscard]] NoteRowContent rowContent(const editor::Note& note) const;

  // The browser came on screen: the pins are read again and the list rebuilt.
  void appeared();

  // Opens the highlighted note (Return, double click); false when nothing is highlighted.
  bool openHighlighted();
  // The key-down monitor's decisions over this browser.
  [[nodiscard]] bool handleKeyDown(const BrowserKeyEvent& event);

  // The inline rename: starting highlights the note and fills the field with its title;
  // committing renames it to the trimmed text (an unchanged or empty title renames nothing);
  // cancelling leaves it as it was.
  void beginRename(const kf::Text& vaultPath);
  void commitRename();
  void cancelRename();

 private:
  void rebuild();
  [[nodiscard]] BrowserKeyContext keyContext();

  Bindings bindings_;
  std::vector<BrowserItem> items_;
  std::string countText_;
  std::optional<BrowserEmptyState> emptyState_;
  sigc::signal<void()> itemsChanged_;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::notelist::browser
