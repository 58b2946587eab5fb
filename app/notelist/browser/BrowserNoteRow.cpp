/*
 * Turns a listed note, the list model and the browser's own state into the values one row is drawn
 * from: buttons, background, cursor, context menu and content. `make` has to come first, since it
 * settles the pin facts; the const methods then answer from those fields and the copied state.
 * Only `content` goes back to the model, for metadata and the search snippet. Buttons and menu
 * entries merely name a command, which `NoteBrowserModel::runRowCommand` carries out.
 */
#include "app/notelist/browser/BrowserNoteRow.h"

#include "app/notelist/NoteListViewModel.h"
#include "app/vault/PinState.h"

namespace kestrow::notelist::browser {

namespace {

// Shortcut slots are "Jump to Pinned Note 1" to "... 9".
constexpr int64_t lastHotkeySlot = 9;

// Leaves `slot` at 0 and `isDestructive` false, so the Delete entry has to set its flag
// afterwards.
BrowserMenuItem button(std::string title, std::string symbol, BrowserRowCommand command) {
  return {.kind = BrowserMenuItem::Kind::button,
          .title = std::move(title),
          .symbol = std::move(symbol),
          .command = command};
}

}  // namespace

const char* cursorName(BrowserRowCursor cursor) {
  switch (cursor) {
    case BrowserRowCursor::grab:
      return "grab";
    case BrowserRowCursor::grabbing:
      return "grabbing";
    case BrowserRowCursor::pointer:
      return "pointer";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new cursor is not handled.
  return "pointer";
}

BrowserNoteRow BrowserNoteRow::make(
    NoteListViewModel& list, const editor::Note& listed, BrowserRowState state,
    const std::function<std::optional<kf::Text>(int64_t)>& pinHotkeyDisplay) {
  BrowserNoteRow row{.note = listed, .state = std::move(state)};
  for (const editor::Note& current : list.notes()) {
    if (current.vaultPath == listed.vaultPath) {
      row.note = current;
      break;
    }
  }
  const auto& entries = list.pinStoreState().entries;
  row.isPinned = vault::PinState::isPinned(row.note.vaultPath, entries);
  row.isReorderable = row.isPinned && !list.isSearching.get();
  // During a search even a pinned row ends here: it has no slot and no hotkey text, and with
  // `isReorderable` false it also loses the drag guard, the grab cursor and the move entries.
  if (!row.isReorderable) return row;
  const std::vector<editor::Note> ordered =
      NoteListViewModel::pinnedNotesInOrder(list.notes(), entries);
  // The slot is the place in the pin order counted from 1, so the note at index 2 gets slot 3. A
  // note missing from that order keeps an empty slot.
  for (size_t index = 0; index < ordered.size(); ++index) {
    if (ordered[index].vaultPath == row.note.vaultPath) {
      row.pinSlot = static_cast<int64_t>(index) + 1;
      break;
    }
  }
  // A tenth pinned note has slot 10 but no shortcut, so the callback is asked for 1 to 9 only.
  // Calling an empty `std::function` would throw, hence the last test.
  if (row.pinSlot && *row.pinSlot <= lastHotkeySlot && pinHotkeyDisplay) {
    row.pinHotkeyText = pinHotkeyDisplay(*row.pinSlot);
  }
  return row;
}

bool BrowserNoteRow::isHighlighted() const {
  return state.highlightedVaultPath && *state.highlightedVaultPath == note.vaultPath;
}

std::vector<BrowserRowButton> BrowserNoteRow::actionBar() const {
  if (!isHighlighted()) return {};
  const auto plain = [](std::string label, BrowserRowCommand command) {
    return BrowserRowButton{.label = std::move(label), .isDestructive = false, .command = command};
  };
  // Both labels of the last button send the same command; `NoteBrowserModel::requestDelete` tells
  // the first press from the second.
  return {
      plain(isPinned ? "Unpin" : "Pin", BrowserRowCommand::togglePin),
      plain("Rename", BrowserRowCommand::rename),
      plain("Copy", BrowserRowCommand::copy),
      BrowserRowButton{.label = state.isConfirmingDelete ? "Sure?" : "Delete",
                       .isDestructive = true,
                       .command = BrowserRowCommand::deleteNote,
                       .color = themes::ThemeColorField::completionFailure},
  };
}

BrowserRowBackground BrowserNoteRow::rowBackground() const {
  return {.hasDragBlocker = isReorderable, .hasHighlightFill = isHighlighted()};
}

BrowserRowCursor BrowserNoteRow::rowCursor() const {
  // A rename in place wins over the grab cursors, and `isDraggingPin` counts only on a reorderable
  // row.
  if (state.isRenaming || !isReorderable) return BrowserRowCursor::pointer;
  return state.isDraggingPin ? BrowserRowCursor::grabbing : BrowserRowCursor::grab;
}

std::vector<BrowserMenuItem> BrowserNoteRow::contextMenuItems() const {
  BrowserMenuItem slots{.kind = BrowserMenuItem::Kind::submenu,
                        .title = "Pin to Slot\u2026",
                        .symbol = "pin.circle",
                        .command = BrowserRowCommand::pinToSlot};
  // All nine slots are offered, however many notes are pinned.
  for (int64_t slot = 1; slot <= lastHotkeySlot; ++slot) {
    slots.children.push_back({.kind = BrowserMenuItem::Kind::button,
                              .title = "Slot " + std::to_string(slot),
                              .command = BrowserRowCommand::pinToSlot,
                              .slot = slot});
  }
  BrowserMenuItem remove = button("Delete", "trash", BrowserRowCommand::deleteNote);
  remove.isDestructive = true;
  std::vector<BrowserMenuItem> items{
      isPinned ? button("Unpin", "pin.slash", BrowserRowCommand::togglePin)
               : button("Pin", "pin", BrowserRowCommand::togglePin),
      std::move(slots),
      button("Rename", "pencil", BrowserRowCommand::rename),
      button("Copy", "doc.on.doc", BrowserRowCommand::copy),
      button("Save a copy\u2026", "square.and.arrow.down", BrowserRowCommand::saveCopy),
      button("Open in Reference Window", "macwindow.on.rectangle",
             BrowserRowCommand::openReference),
      BrowserMenuItem{.kind = BrowserMenuItem::Kind::divider},
      std::move(remove),
  };
  // A row of the pinned section moves within it from its menu, as with Alt+Up and Alt+Down.
  if (isReorderable) {
    // Index 2 is Rename, so the result reads Unpin, Pin to Slot, Move Up, Move Down, Rename. Both
    // moves are offered at the ends of the section too; `runRowCommand` drops a move past the end.
    const auto at = items.begin() + 2;
    items.insert(at, {button("Move Up", "arrow.up", BrowserRowCommand::moveUp),
                      button("Move Down", "arrow.down", BrowserRowCommand::moveDown)});
  }
  return items;
}

NoteRowContent BrowserNoteRow::content(NoteListViewModel& list) const {
  const markup::MetadataValues metadata = list.metadataForNote(note);
  // A reorderable row sets both `hasDevicePin` and `suppressPinGlyph`; a pinned row among search
  // matches sets only the first.
  NoteRowContent content{.title = note.title,
                         .tags = metadata.tags(),
                         .status = metadata.status(),
                         .priority = metadata.priority(),
                         .hasDevicePin = isPinned,
                         .suppressPinGlyph = isReorderable,
                         .pinHotkeyDisplay = pinHotkeyText};
  // An open search with an empty query has no snippet. The three search fields are filled together
  // or keep their defaults.
  if (list.isSearching.get() && !list.searchQuery.get().empty()) {
    if (const auto snippet = list.searchSnippet(note)) {
      content.searchSnippet = snippet->line;
      content.searchMatchCount = snippet->matchingLines;
      content.searchQuery = list.searchQuery.get();
    }
  }
  return content;
}

}  // namespace kestrow::notelist::browser
