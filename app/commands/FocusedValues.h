/*
 * Looks up what the focused view and the views around it publish, through an ordered list of
 * shared publishers. The value template does all the searching, and the named readers are thin
 * typed wrappers over it. The list is fixed at construction, so a move of the focus needs a new
 * object, while changes made inside the listed publishers show up at the next read.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/commands/FocusedValueKeys.h"
#include "app/commands/FocusedValueScope.h"

namespace kestrow::commands {

// The values visible from one focused view: the publishers on its focus path, nearest first,
// each key answered by the nearest publisher that offers it. It refers to the publishers, so a
// value read later is the publisher's value then (an action withdrawn since reads as none).
// Empty when no window has the focus. Main thread.
class FocusedValues {
 public:
  using Chain = std::vector<std::shared_ptr<FocusedValueScope>>;

  // An empty chain is the state without focus: every reader then returns none.
  FocusedValues() = default;
  // The order given here is the precedence, so the nearest publisher must come first. No entry may
  // be null, as value dereferences each one it reaches without a check.
  explicit FocusedValues(Chain chain) : chain_(std::move(chain)) {}

  // Runs the publisher's reader on each call, so a computed value costs its computation every
  // time. Keep the result in a local when it is used more than once.
  template <class Key>
  [[nodiscard]] std::optional<typename Key::Value> value() const {
    for (const auto& scope : chain_) {
      // Tests presence, not content: a flag that is off or a null pointer still counts as found. A
      // computed value that yields none lets the search go on: with the chain editor, window, the
      // window then answers.
      if (auto found = scope->template read<Key>()) return found;
    }
    return std::nullopt;
  }
  // The list is read-only but its scopes are not, so an observer can connect to changed on each of
  // them to learn when to read again.
  [[nodiscard]] const Chain& chain() const { return chain_; }

  // One reader per key, in the keys' order.
  [[nodiscard]] std::optional<editor::Note> selectedNote() const;
  [[nodiscard]] std::optional<std::shared_ptr<shell::AppEnvironment>> environment() const;
  [[nodiscard]] std::optional<std::shared_ptr<notelist::NoteListViewModel>> noteListVM() const;
  // Writing through the returned flag changes the publisher, even though this object is const.
  [[nodiscard]] std::optional<FocusedFlag> browseNotes() const;
  [[nodiscard]] std::optional<FocusedFlag> showSettings() const;
  [[nodiscard]] std::optional<FocusedFlag> showCommandPalette() const;
  [[nodiscard]] std::optional<FocusedFlag> showNoteSwitcher() const;
  // An action taken from here is a copy and outlives a later withdrawal; read it again right
  // before running it if it must still be on offer.
  [[nodiscard]] std::optional<FocusedAction> createNote() const;
  [[nodiscard]] std::optional<FocusedAction> exportNote() const;
  [[nodiscard]] std::optional<FocusedAction> toggleRenderedPane() const;
  [[nodiscard]] std::optional<FocusedAction> toggleTextPane() const;
  [[nodiscard]] std::optional<FocusedAction> collapseAllSections() const;
  [[nodiscard]] std::optional<FocusedAction> expandAllSections() const;
  [[nodiscard]] std::optional<FocusedAction> restartTimers() const;
  [[nodiscard]] std::optional<FocusedAction> pinWindowOnTop() const;
  [[nodiscard]] std::optional<FocusedAction> pinNote() const;
  [[nodiscard]] std::optional<FocusedSlotAction> pinNoteToSlot() const;
  [[nodiscard]] std::optional<FocusedAction> showCheatSheet() const;
  [[nodiscard]] std::optional<FocusedAction> restoreTutorialNote() const;
  [[nodiscard]] std::optional<FocusedAction> toggleAppearanceControls() const;
  [[nodiscard]] std::optional<FocusedAction> openTodaysNote() const;
  [[nodiscard]] std::optional<FocusedAction> importNote() const;
  [[nodiscard]] std::optional<FocusedAction> renameNote() const;
  [[nodiscard]] std::optional<FocusedAction> duplicateNote() const;
  [[nodiscard]] std::optional<FocusedAction> deleteNote() const;
  [[nodiscard]] std::optional<FocusedAction> squashNote() const;
  [[nodiscard]] std::optional<FocusedAction> openReferenceWindow() const;
  [[nodiscard]] std::optional<FocusedAction> copySource() const;
  [[nodiscard]] std::optional<FocusedAction> copyRendered() const;
  [[nodiscard]] std::optional<FocusedAction> pasteAsTable() const;
  [[nodiscard]] std::optional<FocusedAction> pasteAndMatchStyle() const;
  [[nodiscard]] std::optional<FocusedAction> printNote() const;
  [[nodiscard]] std::optional<FocusedAction> savePDF() const;
  [[nodiscard]] std::optional<FocusedAction> browseMedia() const;
  [[nodiscard]] std::optional<FocusedAction> selectPreviousNote() const;
  [[nodiscard]] std::optional<FocusedAction> selectNextNote() const;
  [[nodiscard]] std::optional<FocusedSlotAction> selectPinnedNote() const;
  [[nodiscard]] std::optional<std::shared_ptr<editor::FindBarViewModel>> findBarVM() const;
  [[nodiscard]] std::optional<FocusedCommandAction> formatEditorCommand() const;
  [[nodiscard]] std::optional<FocusedAction> browserFindToggle() const;
  [[nodiscard]] std::optional<CoordinatedFocusMarker> coordinatedFocusDestination() const;
  [[nodiscard]] std::optional<FocusedAction> openVaultSettings() const;
  [[nodiscard]] std::optional<FocusedAction> openSettingsToShortcuts() const;
  [[nodiscard]] std::optional<FocusedAction> vaultChanged() const;
  [[nodiscard]] std::optional<FocusedAction> mediaStorageChanged() const;

 private:
  // Shared ownership keeps the publishers' scopes alive as long as this object, but not the views
  // behind them; a departing publisher must withdraw its values so that reads yield none.
  Chain chain_;
};

}  // namespace kestrow::commands
