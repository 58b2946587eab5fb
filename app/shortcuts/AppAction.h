#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "app/shortcuts/KeyCombo.h"
#include "platform/base/Text.h"

namespace kestrow::shortcuts {

// Where a binding is live. `appWide` overlaps every scope; the other two only themselves.
enum class ShortcutScope { appWide, bodyEditor, captureBar };

[[nodiscard]] constexpr bool scopesOverlap(ShortcutScope a, ShortcutScope b) {
  return a == ShortcutScope::appWide || b == ShortcutScope::appWide || a == b;
}

// The commands the user can bind to keys, in the order everything walks them. The raw value
// (the case name) is stored with bindings and names the command to the editor page, so a
// shipped case is never renamed.
enum class AppAction {
  showSettings,
  showCommandPalette,
  showNoteSwitcher,
  showMainWindow,
  newNote,
  openTodaysNote,
  browseNotes,
  importNote,
  pinNote,
  renameNote,
  duplicateNote,
  deleteNote,
  squashNote,
  openReferenceWindow,
  exportNote,
  toggleRenderedPane,
  toggleTextPane,
  collapseAllSections,
  expandAllSections,
  restartTimers,
  pinWindowOnTop,
  printNote,
  savePDF,
  showCheatSheet,
  restoreTutorialNote,
  toggleAppearanceControls,
  copySource,
  copyRendered,
  pasteAsTable,
  pasteAndMatchStyle,
  zoomIn,
  zoomOut,
  zoomInEditor,
  zoomOutEditor,
  browseMedia,
  previousNote,
  nextNote,
  findInText,
  findNext,
  findPrevious,
  insertLineBelow,
  insertLineAbove,
  duplicateLines,
  deleteLines,
  joinLineBelow,
  moveLineUp,
  moveLineDown,
  swapTableCellLeft,
  swapTableCellRight,
  swapTableCellUp,
  swapTableCellDown,
  insertTotalRow,
  fillDown,
  deleteToEndOfLine,
  deleteToBeginningOfLine,
  pageUp,
  pageDown,
  selectWord,
  selectLine,
  selectParagraph,
  toggleComment,
  toggleBold,
  toggleItalic,
  toggleInlineCode,
  toggleNoteLink,
  toggleHeading,
  toggleTask,
  toggleCompletion,
  toggleBullet,
  toggleNumbered,
  toggleQuotation,
  toggleHighlight,
  addNextOccurrence,
  selectAllOccurrences,
  popLastCursor,
  skipCurrentAndAddNext,
  scrollRenderedUp,
  scrollRenderedDown,
  textCapture,
  clipboardCapture,
  jumpToPinnedNote1,
  jumpToPinnedNote2,
  jumpToPinnedNote3,
  jumpToPinnedNote4,
  jumpToPinnedNote5,
  jumpToPinnedNote6,
  jumpToPinnedNote7,
  jumpToPinnedNote8,
  jumpToPinnedNote9,
};

inline constexpr size_t appActionCount = 89;

// Every action, in declaration order.
[[nodiscard]] const std::array<AppAction, appActionCount>& allAppActions();

// The settings panel's groups, in display order.
enum class AppActionSection {
  menuCommands,
  editorActions,
  editorTextCommands,
  pinnedNotes,
  global
};

[[nodiscard]] std::string_view rawValue(AppAction action);
// Exact, case-sensitive match of a raw value.
[[nodiscard]] std::optional<AppAction> appActionFromRawValue(std::string_view raw);

// The English title looked up in the application's translations.
[[nodiscard]] kf::Text title(AppAction action);
// A symbol icon name; several actions share one.
[[nodiscard]] std::string_view iconName(AppAction action);
[[nodiscard]] AppActionSection section(AppAction action);
// The binding an action has until the user binds it; nullopt for the eight without one.
[[nodiscard]] std::optional<KeyCombo> defaultCombo(AppAction action);
// The eleven commands the editors forward to the editor page (bold to highlight).
[[nodiscard]] bool isFormatCommand(AppAction action);
// The two capture actions registered as system-wide hot keys.
[[nodiscard]] bool isGlobal(AppAction action);
[[nodiscard]] ShortcutScope shortcutScope(AppAction action);

[[nodiscard]] std::string_view rawValue(AppActionSection section);
[[nodiscard]] std::optional<AppActionSection> appActionSectionFromRawValue(std::string_view raw);
[[nodiscard]] kf::Text title(AppActionSection section);

}  // namespace kestrow::shortcuts
