/*
 * Gives each focused-value key a named, typed reader, and each reader forwards to the value
 * template, which walks the publishers from nearest to farthest. Nothing is cached here: each call
 * searches afresh, and two readers called in a row may be answered by different publishers. An
 * empty result means that no publisher on the chain offers the key at that moment.
 */
#include "app/commands/FocusedValues.h"

#include "app/editor/Note.h"

namespace kestrow::commands {

// Returns the note by value, which needs the complete type; the keys header only forward-declares
// it, hence the include of Note.h above. Callers of this reader need that include too.
std::optional<editor::Note> FocusedValues::selectedNote() const { return value<SelectedNoteKey>(); }
std::optional<std::shared_ptr<shell::AppEnvironment>> FocusedValues::environment() const {
  return value<EnvironmentFocusedKey>();
}
// There are two levels of absence: an empty optional means nobody published the key, while a
// published null pointer comes back as a filled optional. Check both before dereferencing.
std::optional<std::shared_ptr<notelist::NoteListViewModel>> FocusedValues::noteListVM() const {
  return value<NoteListVMKey>();
}
// A filled result says that the flag is offered, not that it is on; call its get for the state.
// The accessors in the result are copies, but they still act on the publisher's flag.
std::optional<FocusedFlag> FocusedValues::browseNotes() const { return value<BrowseNotesKey>(); }
std::optional<FocusedFlag> FocusedValues::showSettings() const { return value<ShowSettingsKey>(); }
std::optional<FocusedFlag> FocusedValues::showCommandPalette() const {
  return value<ShowCommandPaletteKey>();
}
std::optional<FocusedFlag> FocusedValues::showNoteSwitcher() const {
  return value<ShowNoteSwitcherKey>();
}
// Reading the action does not run it. Many keys carry this same type, so naming the wrong key in a
// reader would still compile and hand back another operation.
std::optional<FocusedAction> FocusedValues::createNote() const { return value<CreateNoteKey>(); }
std::optional<FocusedAction> FocusedValues::exportNote() const { return value<ExportNoteKey>(); }
std::optional<FocusedAction> FocusedValues::toggleRenderedPane() const {
  return value<ToggleRenderedPaneKey>();
}
std::optional<FocusedAction> FocusedValues::toggleTextPane() const {
  return value<ToggleTextPaneKey>();
}
std::optional<FocusedAction> FocusedValues::collapseAllSections() const {
  return value<CollapseAllSectionsKey>();
}
std::optional<FocusedAction> FocusedValues::expandAllSections() const {
  return value<ExpandAllSectionsKey>();
}
std::optional<FocusedAction> FocusedValues::restartTimers() const {
  return value<RestartTimersKey>();
}
std::optional<FocusedAction> FocusedValues::pinWindowOnTop() const {
  return value<PinWindowOnTopKey>();
}
std::optional<FocusedAction> FocusedValues::pinNote() const { return value<PinNoteKey>(); }
// Slot numbers and 0-based pinned positions share the type FocusedSlotAction, so the compiler
// cannot catch a number counted from the wrong base. Check which one the key expects before
// passing it on.
std::optional<FocusedSlotAction> FocusedValues::pinNoteToSlot() const {
  return value<PinNoteToSlotKey>();
}
std::optional<FocusedAction> FocusedValues::showCheatSheet() const {
  return value<ShowCheatSheetKey>();
}
std::optional<FocusedAction> FocusedValues::restoreTutorialNote() const {
  return value<RestoreTutorialNoteKey>();
}
std::optional<FocusedAction> FocusedValues::toggleAppearanceControls() const {
  return value<ToggleAppearanceControlsKey>();
}
std::optional<FocusedAction> FocusedValues::openTodaysNote() const {
  return value<OpenTodaysNoteKey>();
}
std::optional<FocusedAction> FocusedValues::importNote() const { return value<ImportNoteKey>(); }
std::optional<FocusedAction> FocusedValues::renameNote() const { return value<RenameNoteKey>(); }
std::optional<FocusedAction> FocusedValues::duplicateNote() const {
  return value<DuplicateNoteKey>();
}
std::optional<FocusedAction> FocusedValues::deleteNote() const { return value<DeleteNoteKey>(); }
std::optional<FocusedAction> FocusedValues::squashNote() const { return value<SquashNoteKey>(); }
std::optional<FocusedAction> FocusedValues::openReferenceWindow() const {
  return value<OpenReferenceWindowKey>();
}
std::optional<FocusedAction> FocusedValues::copySource() const { return value<CopySourceKey>(); }
std::optional<FocusedAction> FocusedValues::copyRendered() const {
  return value<CopyRenderedKey>();
}
std::optional<FocusedAction> FocusedValues::pasteAsTable() const {
  return value<PasteAsTableKey>();
}
std::optional<FocusedAction> FocusedValues::pasteAndMatchStyle() const {
  return value<PasteAndMatchStyleKey>();
}
std::optional<FocusedAction> FocusedValues::printNote() const { return value<PrintNoteKey>(); }
std::optional<FocusedAction> FocusedValues::savePDF() const { return value<SavePDFKey>(); }
std::optional<FocusedAction> FocusedValues::browseMedia() const { return value<BrowseMediaKey>(); }
// Previous and next are separate keys, so one can be present while the other is missing.
std::optional<FocusedAction> FocusedValues::selectPreviousNote() const {
  return value<SelectPreviousNoteKey>();
}
std::optional<FocusedAction> FocusedValues::selectNextNote() const {
  return value<SelectNextNoteKey>();
}
std::optional<FocusedSlotAction> FocusedValues::selectPinnedNote() const {
  return value<SelectPinnedNoteKey>();
}
// A null model published by a near view still ends the search, hiding a usable one published
// farther out.
std::optional<std::shared_ptr<editor::FindBarViewModel>> FocusedValues::findBarVM() const {
  return value<FindBarVMKey>();
}
// One key serves all the formatting commands: the caller passes the AppAction to apply, so a
// filled result does not tell whether a particular command is supported.
std::optional<FocusedCommandAction> FocusedValues::formatEditorCommand() const {
  return value<FormatEditorCommandKey>();
}
std::optional<FocusedAction> FocusedValues::browserFindToggle() const {
  return value<BrowserFindToggleKey>();
}
// A copy of the marker as it was at this reading; later focus requests do not update it, so read
// again instead of keeping it.
std::optional<CoordinatedFocusMarker> FocusedValues::coordinatedFocusDestination() const {
  return value<CoordinatedFocusDestinationKey>();
}
std::optional<FocusedAction> FocusedValues::openVaultSettings() const {
  return value<OpenVaultSettingsKey>();
}
std::optional<FocusedAction> FocusedValues::openSettingsToShortcuts() const {
  return value<OpenSettingsToShortcutsKey>();
}
std::optional<FocusedAction> FocusedValues::vaultChanged() const {
  return value<VaultChangedKey>();
}
std::optional<FocusedAction> FocusedValues::mediaStorageChanged() const {
  return value<MediaStorageChangedKey>();
}

}  // namespace kestrow::commands
