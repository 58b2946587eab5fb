#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/Note.h"
#include "app/notelist/browser/NoteRowContent.h"
#include "app/themes/ReservedKeyPresentation.h"
#include "platform/base/Text.h"

namespace kestrow::notelist {
class NoteListViewModel;
}  // namespace kestrow::notelist

namespace kestrow::notelist::browser {

// What a row's buttons and menu entries ask the browser to do.
enum class BrowserRowCommand {
  togglePin,
  pinToSlot,
  rename,
  copy,
  saveCopy,
  openReference,
  deleteNote,
  // One place up or down in the pinned section's order.
  moveUp,
  moveDown,
};

// One inline button under the highlighted row.
struct BrowserRowButton {
  std::string label;
  bool isDestructive = false;
  BrowserRowCommand command = BrowserRowCommand::togglePin;
  // The label's colour: `completionFailure` for the destructive button, else `secondary`.
  themes::ThemeColorField color = themes::ThemeColorField::secondary;
  bool operator==(const BrowserRowButton&) const = default;
};

// One entry of a row's context menu: a button (with a symbol name of the desktop's icon theme),
// the slot submenu or a divider.
struct BrowserMenuItem {
  enum class Kind { button, submenu, divider };
  Kind kind = Kind::button;
  std::string title;
  std::string symbol;
  BrowserRowCommand command = BrowserRowCommand::togglePin;
  // The slot a "Slot n" entry pins to (1 to 9); 0 elsewhere.
  int64_t slot = 0;
  bool isDestructive = false;
  std::vector<BrowserMenuItem> children;
  bool operator==(const BrowserMenuItem&) const = default;
};

// What is laid under the row: a guard that keeps a drag on the row from moving the window
// (reorderable rows) and the highlight's fill (`selectionBackground` at 0.3).
struct BrowserRowBackground {
  bool hasDragBlocker = false;
  bool hasHighlightFill = false;
  static constexpr double highlightOpacity = 0.3;
  bool operator==(const BrowserRowBackground&) const = default;
};

// The pointer over a row, by cursor name.
enum class BrowserRowCursor { pointer, grab, grabbing };
[[nodiscard]] const char* cursorName(BrowserRowCursor cursor);

// What the browser knows of a row that the list model does not: the highlight, and whether the
// note is renamed in place, armed for deletion or dragged in the pinned section.
struct BrowserRowState {
  std::optional<kf::Text> highlightedVaultPath;
  bool isRenaming = false;
  bool isConfirmingDelete = false;
  bool isDraggingPin = false;
};

// One row of the note browser, derived anew at every redraw from the note the browser listed,
// its state and the list model; it keeps nothing. The note drawn is the model's current one of
// that vault path (latest title and dates), or the listed value when the model has none.
struct BrowserNoteRow {
  editor::Note note;
  BrowserRowState state;
  bool isPinned = false;
  // Pinned and no search running: the row belongs to the pinned section's order.
  bool isReorderable = false;
  // The 1-based place of a reorderable row in the pin order.
  std::optional<int64_t> pinSlot;
  // The key of "Jump to Pinned Note n" for slots 1 to 9 of a reorderable row.
  std::optional<kf::Text> pinHotkeyText;

  // `pinHotkeyDisplay` gives the shortcut text of slot n (1 to 9), none when it has no key.
  [[nodiscard]] static BrowserNoteRow make(
      NoteListViewModel& list, const editor::Note& listed, BrowserRowState state,
      const std::function<std::optional<kf::Text>(int64_t)>& pinHotkeyDisplay);

  [[nodiscard]] bool isHighlighted() const;
  // The four inline buttons shown under a highlighted row (none otherwise); they take no clicks
  // while the row is renamed in place.
  [[nodiscard]] std::vector<BrowserRowButton> actionBar() const;
  [[nodiscard]] bool isActionBarSensitive() const { return !state.isRenaming; }
  [[nodiscard]] BrowserRowBackground rowBackground() const;
  [[nodiscard]] BrowserRowCursor rowCursor() const;
  [[nodiscard]] std::vector<BrowserMenuItem> contextMenuItems() const;
  // What the row's `NoteRowView` shows.
  [[nodiscard]] NoteRowContent content(NoteListViewModel& list) const;
};

}  // namespace kestrow::notelist::browser
