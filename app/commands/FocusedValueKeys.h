#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/editor/pane/EditorFocusCoordinator.h"
#include "app/shortcuts/AppAction.h"

namespace kestrow::editor {
struct Note;
class FindBarViewModel;
}  // namespace kestrow::editor
namespace kestrow::notelist {
class NoteListViewModel;
}  // namespace kestrow::notelist
namespace kestrow::shell {
class AppEnvironment;
}  // namespace kestrow::shell

// What a window publishes for the menu bar to act on it: its open note and models, flags the
// menus read and write, and its operations. Each key is a type of its own whose `Value` is
// what it carries.
namespace kestrow::commands {

// An operation of the publisher, without arguments or result.
using FocusedAction = std::function<void()>;
// An operation taking a number: a pin slot from 1 to 9, or a 0-based position among the pinned
// notes.
using FocusedSlotAction = std::function<void(int64_t)>;
// An operation taking the command to apply (the editors' formatting toggles).
using FocusedCommandAction = std::function<void(shortcuts::AppAction)>;
// A two-way reference to a flag of the publisher: setting it changes the window at once.
struct FocusedFlag {
  std::function<bool()> get;
  std::function<void(bool)> set;
};
// Which focus destination holds the keyboard, and the generation of its last focus request.
using CoordinatedFocusMarker = editor::EditorFocusCoordinator::FocusMarker;

struct SelectedNoteKey {
  using Value = editor::Note;
};
struct EnvironmentFocusedKey {
  using Value = std::shared_ptr<shell::AppEnvironment>;
};
struct NoteListVMKey {
  using Value = std::shared_ptr<notelist::NoteListViewModel>;
};
struct BrowseNotesKey {
  using Value = FocusedFlag;
};
struct ShowSettingsKey {
  using Value = FocusedFlag;
};
struct ShowCommandPaletteKey {
  using Value = FocusedFlag;
};
struct ShowNoteSwitcherKey {
  using Value = FocusedFlag;
};
struct CreateNoteKey {
  using Value = FocusedAction;
};
struct ExportNoteKey {
  using Value = FocusedAction;
};
struct ToggleRenderedPaneKey {
  using Value = FocusedAction;
};
struct ToggleTextPaneKey {
  using Value = FocusedAction;
};
struct CollapseAllSectionsKey {
  using Value = FocusedAction;
};
struct ExpandAllSectionsKey {
  using Value = FocusedAction;
};
struct RestartTimersKey {
  using Value = FocusedAction;
};
struct PinWindowOnTopKey {
  using Value = FocusedAction;
};
struct PinNoteKey {
  using Value = FocusedAction;
};
struct PinNoteToSlotKey {
  using Value = FocusedSlotAction;
};
struct ShowCheatSheetKey {
  using Value = FocusedAction;
};
struct RestoreTutorialNoteKey {
  using Value = FocusedAction;
};
struct ToggleAppearanceControlsKey {
  using Value = FocusedAction;
};
struct OpenTodaysNoteKey {
  using Value = FocusedAction;
};
// Imports a file from outside the vault as a note.
struct ImportNoteKey {
  using Value = FocusedAction;
};
struct RenameNoteKey {
  using Value = FocusedAction;
};
struct DuplicateNoteKey {
  using Value = FocusedAction;
};
struct DeleteNoteKey {
  using Value = FocusedAction;
};
struct SquashNoteKey {
  using Value = FocusedAction;
};
struct OpenReferenceWindowKey {
  using Value = FocusedAction;
};
struct CopySourceKey {
  using Value = FocusedAction;
};
struct CopyRenderedKey {
  using Value = FocusedAction;
};
struct PasteAsTableKey {
  using Value = FocusedAction;
};
struct PasteAndMatchStyleKey {
  using Value = FocusedAction;
};
struct PrintNoteKey {
  using Value = FocusedAction;
};
struct SavePDFKey {
  using Value = FocusedAction;
};
struct BrowseMediaKey {
  using Value = FocusedAction;
};
struct SelectPreviousNoteKey {
  using Value = FocusedAction;
};
struct SelectNextNoteKey {
  using Value = FocusedAction;
};
struct SelectPinnedNoteKey {
  using Value = FocusedSlotAction;
};
struct FindBarVMKey {
  using Value = std::shared_ptr<editor::FindBarViewModel>;
};
struct FormatEditorCommandKey {
  using Value = FocusedCommandAction;
};
struct BrowserFindToggleKey {
  using Value = FocusedAction;
};
struct CoordinatedFocusDestinationKey {
  using Value = CoordinatedFocusMarker;
};
struct OpenVaultSettingsKey {
  using Value = FocusedAction;
};
struct OpenSettingsToShortcutsKey {
  using Value = FocusedAction;
};
// The storage settings panel's, not the menus'.
struct VaultChangedKey {
  using Value = FocusedAction;
};
struct MediaStorageChangedKey {
  using Value = FocusedAction;
};

}  // namespace kestrow::commands
