/*
 * Keeps two constant tables, one of actions and one of sections, and answers lookups on them. From
 * an enum value the row is found by using the value as an index, so row order matters, and for the
 * actions the compiler checks it. From a raw value the row is found by a linear search, which
 * gives nothing for unknown text. Titles pass through the translations on each call, while raw
 * values and icon names are views of literals that stay valid for the whole program. The scope of
 * a shortcut is not stored but worked out from the action's section and its place in the enum.
 */
#include "app/shortcuts/AppAction.h"

#include <algorithm>

#include "platform/base/L10n.h"

namespace kestrow::shortcuts {
namespace {

// The fixed facts of one action. The raw value identifies it in text and the title is what people
// read, so a title can be reworded without changing what appActionFromRawValue accepts.
struct ActionInfo {
  AppAction action;
  // Spells the enumerator's name in each row, which keeps the values distinct; of two equal ones
  // the search would find only the first.
  std::string_view rawValue;
  const char* title;  // English, the key of its translation
  // Not unique: pinNote and pinWindowOnTop both have "pin", so an icon name does not lead back to
  // one action.
  std::string_view iconName;
  // Does more than group the actions: shortcutScope reads it, so moving a row into or out of
  // editorTextCommands can change where its shortcut applies.
  AppActionSection section;
  // None means no default key at all, as for printNote. That differs from a combo whose modifiers
  // are 0, as for pageUp, which is a key pressed alone. In the table as it stands no two rows
  // share both key and modifiers: 0x23 occurs four times, once with command alone and once each
  // with shift, option and control added to it.
  std::optional<KeyCombo> defaultCombo;
};

// In declaration order, so an action's row is at its enum value. The default bindings are
// physical key positions (the US layout's keys named in the comments of KeyPositions.cpp).
constexpr std::array<ActionInfo, appActionCount> actionTable{{
    {AppAction::showSettings, "showSettings", "Settings", "gearshape",
     AppActionSection::menuCommands, KeyCombo{.keyCode = 0x2B, .modifiers = modifier::command}},
    {AppAction::showCommandPalette, "showCommandPalette", "Command Palette", "command",
     AppActionSection::menuCommands, KeyCombo{.keyCode = 0x23, .modifiers = modifier::command}},
    {AppAction::showNoteSwitcher, "showNoteSwitcher", "Open Note", "doc.text.magnifyingglass",
     AppActionSection::menuCommands, KeyCombo{.keyCode = 0x1F, .modifiers = modifier::command}},
    {AppAction::showMainWindow, "showMainWindow", "Show Main Window", "macwindow",
     AppActionSection::menuCommands, KeyCombo{.keyCode = 0x1D, .modifiers = modifier::command}},
    {AppAction::newNote, "newNote", "New Note", "square.and.pencil", AppActionSection::menuCommands,
     KeyCombo{.keyCode = 0x2D, .modifiers = modifier::command}},
    {AppAction::openTodaysNote, "openTodaysNote", "Open Today's Note", "calendar",
     AppActionSection::menuCommands, std::nullopt},
    {AppAction::browseNotes, "browseNotes", "Browse Notes", "list.bullet",
     AppActionSection::menuCommands, KeyCombo{.keyCode = 0x11, .modifiers = modifier::command}},
    {AppAction::importNote, "importNote", "Import Note", "square.and.arrow.up",
     AppActionSection::menuCommands,
     KeyCombo{.keyCode = 0x22, .modifiers = modifier::shift | modifier::command}},
    {AppAction::pinNote, "pinNote", "Pin Note", "pin", AppActionSection::menuCommands,
     KeyCombo{.keyCode = 0x23, .modifiers = modifier::shift | modifier::command}},
    {AppAction::renameNote, "renameNote", "Rename Note", "pencil", AppActionSection::menuCommands,
     KeyCombo{.keyCode = 0x0F, .modifiers = modifier::option | modifier::command}},
    {AppAction::duplicateNote, "duplicateNote", "Duplicate Note", "doc.on.doc",
     AppActionSection::menuCommands,
     KeyCombo{.keyCode = 0x01, .modifiers = modifier::shift | modifier::command}},
    {AppAction::deleteNote, "deleteNote", "Delete Note", "trash", AppActionSection::menuCommands,
     KeyCombo{.keyCode = 0x33, .modifiers = modifier::shift | modifier::command}},
    {AppAction::squashNote, "squashNote", "Squash Note",
     "arrow.down.and.line.horizontal.and.arrow.up", AppActionSection::menuCommands,
     KeyCombo{.keyCode = 0x01, .modifiers = modifier::option | modifier::command}},
    {AppAction::openReferenceWindow, "openReferenceWindow", "Open in Reference Window",
     "macwindow.on.rectangle", AppActionSection::menuCommands,
     KeyCombo{.keyCode = 0x1F, .modifiers = modifier::option | modifier::command}},
    {AppAction::exportNote, "exportNote", "Export", "square.and.arrow.up",
     AppActionSection::editorActions, KeyCombo{.keyCode = 0x0E, .modifiers = modifier::command}},
    {AppAction::toggleRenderedPane, "toggleRenderedPane", "Toggle Rendered Pane",
     "rectangle.righthalf.inset.filled", AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x0F, .modifiers = modifier::command}},
    {AppAction::toggleTextPane, "toggleTextPane", "Toggle Text Pane", "sidebar.left",
     AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x0F, .modifiers = modifier::shift | modifier::command}},
    {AppAction::collapseAllSections, "collapseAllSections", "Collapse All Sections",
     "rectangle.compress.vertical", AppActionSection::editorActions, std::nullopt},
    {AppAction::expandAllSections, "expandAllSections", "Expand All Sections",
     "rectangle.expand.vertical", AppActionSection::editorActions, std::nullopt},
    {AppAction::restartTimers, "restartTimers", "Restart Timers", "arrow.counterclockwise",
     AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x11, .modifiers = modifier::shift | modifier::command}},
    {AppAction::pinWindowOnTop, "pinWindowOnTop", "Pin Window on Top", "pin",
     AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x23, .modifiers = modifier::option | modifier::command}},
    {AppAction::printNote, "printNote", "Print…", "printer", AppActionSection::menuCommands,
     std::nullopt},
    {AppAction::savePDF, "savePDF", "Save as PDF…", "doc.fill", AppActionSection::menuCommands,
     KeyCombo{.keyCode = 0x0E, .modifiers = modifier::shift | modifier::command}},
    {AppAction::showCheatSheet, "showCheatSheet", "Cheat Sheet", "questionmark.circle",
     AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x2C, .modifiers = modifier::control | modifier::command}},
    {AppAction::restoreTutorialNote, "restoreTutorialNote", "Restore Tutorial Note", "book",
     AppActionSection::menuCommands, std::nullopt},
    {AppAction::toggleAppearanceControls, "toggleAppearanceControls", "Appearance Controls",
     "textformat.size", AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x00, .modifiers = modifier::option | modifier::command}},
    {AppAction::copySource, "copySource", "Copy Source", "doc.on.doc",
     AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x08, .modifiers = modifier::shift | modifier::command}},
    {AppAction::copyRendered, "copyRendered", "Copy Rendered", "doc.richtext",
     AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x08, .modifiers = modifier::option | modifier::command}},
    {AppAction::pasteAsTable, "pasteAsTable", "Paste as Table", "tablecells",
     AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x09, .modifiers = modifier::shift | modifier::command}},
    {AppAction::pasteAndMatchStyle, "pasteAndMatchStyle", "Paste and Match Style",
     "doc.on.clipboard", AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x09,
              .modifiers = modifier::option | modifier::shift | modifier::command}},
    {AppAction::zoomIn, "zoomIn", "Zoom In", "plus.magnifyingglass",
     AppActionSection::editorActions, KeyCombo{.keyCode = 0x18, .modifiers = modifier::command}},
    {AppAction::zoomOut, "zoomOut", "Zoom Out", "minus.magnifyingglass",
     AppActionSection::editorActions, KeyCombo{.keyCode = 0x1B, .modifiers = modifier::command}},
    {AppAction::zoomInEditor, "zoomInEditor", "Zoom In Editor", "plus.magnifyingglass",
     AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x18, .modifiers = modifier::option | modifier::command}},
    {AppAction::zoomOutEditor, "zoomOutEditor", "Zoom Out Editor", "minus.magnifyingglass",
     AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x1B, .modifiers = modifier::option | modifier::command}},
    {AppAction::browseMedia, "browseMedia", "Media Browser", "photo.on.rectangle.angled",
     AppActionSection::menuCommands,
     KeyCombo{.keyCode = 0x2E, .modifiers = modifier::shift | modifier::command}},
    {AppAction::previousNote, "previousNote", "Previous Note", "chevron.left",
     AppActionSection::menuCommands, KeyCombo{.keyCode = 0x21, .modifiers = modifier::command}},
    {AppAction::nextNote, "nextNote", "Next Note", "chevron.right", AppActionSection::menuCommands,
     KeyCombo{.keyCode = 0x1E, .modifiers = modifier::command}},
    {AppAction::findInText, "findInText", "Find in Text", "magnifyingglass",
     AppActionSection::editorActions, KeyCombo{.keyCode = 0x03, .modifiers = modifier::command}},
    {AppAction::findNext, "findNext", "Find Next", "chevron.right", AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x05, .modifiers = modifier::command}},
    {AppAction::findPrevious, "findPrevious", "Find Previous", "chevron.left",
     AppActionSection::editorActions,
     KeyCombo{.keyCode = 0x05, .modifiers = modifier::shift | modifier::command}},
    {AppAction::insertLineBelow, "insertLineBelow", "Insert Line Below", "text.append",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x24, .modifiers = modifier::command}},
    {AppAction::insertLineAbove, "insertLineAbove", "Insert Line Above", "text.insert",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x24, .modifiers = modifier::shift | modifier::command}},
    {AppAction::duplicateLines, "duplicateLines", "Duplicate Lines", "plus.square.on.square",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x02, .modifiers = modifier::shift | modifier::command}},
    {AppAction::deleteLines, "deleteLines", "Delete Lines", "text.badge.minus",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x28, .modifiers = modifier::shift | modifier::command}},
    {AppAction::joinLineBelow, "joinLineBelow", "Join Line Below", "arrow.right.to.line",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x26, .modifiers = modifier::command}},
    {AppAction::moveLineUp, "moveLineUp", "Move Line Up", "arrow.up",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x7E, .modifiers = modifier::option}},
    {AppAction::moveLineDown, "moveLineDown", "Move Line Down", "arrow.down",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x7D, .modifiers = modifier::option}},
    {AppAction::swapTableCellLeft, "swapTableCellLeft", "Swap Cell Left", "arrow.left",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x7B, .modifiers = modifier::control | modifier::command}},
    {AppAction::swapTableCellRight, "swapTableCellRight", "Swap Cell Right", "arrow.right",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x7C, .modifiers = modifier::control | modifier::command}},
    {AppAction::swapTableCellUp, "swapTableCellUp", "Swap Cell Up", "arrow.up",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x7E, .modifiers = modifier::control | modifier::command}},
    {AppAction::swapTableCellDown, "swapTableCellDown", "Swap Cell Down", "arrow.down",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x7D, .modifiers = modifier::control | modifier::command}},
    {AppAction::insertTotalRow, "insertTotalRow", "Insert Total Row", "sum",
     AppActionSection::editorTextCommands, std::nullopt},
    {AppAction::fillDown, "fillDown", "Fill Down", "arrow.down.to.line",
     AppActionSection::editorTextCommands, std::nullopt},
    {AppAction::deleteToEndOfLine, "deleteToEndOfLine", "Delete to End of Line", "delete.right",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x28, .modifiers = modifier::control}},
    {AppAction::deleteToBeginningOfLine, "deleteToBeginningOfLine", "Delete to Beginning of Line",
     "delete.left", AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x33, .modifiers = modifier::control}},
    {AppAction::pageUp, "pageUp", "Page Up", "chevron.up.2", AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x74, .modifiers = 0}},
    {AppAction::pageDown, "pageDown", "Page Down", "chevron.down.2",
     AppActionSection::editorTextCommands, KeyCombo{.keyCode = 0x79, .modifiers = 0}},
    {AppAction::selectWord, "selectWord", "Select Word", "selection.pin.in.out",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x0D, .modifiers = modifier::control | modifier::command}},
    {AppAction::selectLine, "selectLine", "Select Line", "text.cursor",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x25, .modifiers = modifier::control | modifier::command}},
    {AppAction::selectParagraph, "selectParagraph", "Select Paragraph", "paragraphsign",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x23, .modifiers = modifier::control | modifier::command}},
    {AppAction::toggleComment, "toggleComment", "Toggle Comment", "text.bubble",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x2C, .modifiers = modifier::command}},
    {AppAction::toggleBold, "toggleBold", "Bold", "bold", AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x0B, .modifiers = modifier::command}},
    {AppAction::toggleItalic, "toggleItalic", "Italic", "italic",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x22, .modifiers = modifier::command}},
    {AppAction::toggleInlineCode, "toggleInlineCode", "Inline Code",
     "chevron.left.forwardslash.chevron.right", AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x08, .modifiers = modifier::control | modifier::command}},
    {AppAction::toggleNoteLink, "toggleNoteLink", "Note Link", "link",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x28, .modifiers = modifier::command}},
    {AppAction::toggleHeading, "toggleHeading", "Heading", "textformat.size.larger",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x04, .modifiers = modifier::shift | modifier::command}},
    {AppAction::toggleTask, "toggleTask", "Task", "checklist", AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x25, .modifiers = modifier::command}},
    {AppAction::toggleCompletion, "toggleCompletion", "Completion", "checkmark.circle",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x25, .modifiers = modifier::option | modifier::command}},
    {AppAction::toggleBullet, "toggleBullet", "Bulleted List", "list.bullet",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x1C, .modifiers = modifier::shift | modifier::command}},
    {AppAction::toggleNumbered, "toggleNumbered", "Numbered List", "list.number",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x1A, .modifiers = modifier::shift | modifier::command}},
    {AppAction::toggleQuotation, "toggleQuotation", "Quotation", "text.quote",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x2F, .modifiers = modifier::shift | modifier::command}},
    {AppAction::toggleHighlight, "toggleHighlight", "Highlight", "highlighter",
     AppActionSection::editorTextCommands, std::nullopt},
    {AppAction::addNextOccurrence, "addNextOccurrence", "Add Next Occurrence to Selection",
     "text.insert", AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x02, .modifiers = modifier::command}},
    {AppAction::selectAllOccurrences, "selectAllOccurrences", "Select All Occurrences",
     "text.magnifyingglass", AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x25, .modifiers = modifier::shift | modifier::command}},
    {AppAction::popLastCursor, "popLastCursor", "Pop Last Cursor", "arrow.uturn.backward",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x20, .modifiers = modifier::command}},
    {AppAction::skipCurrentAndAddNext, "skipCurrentAndAddNext", "Skip Current and Add Next",
     "forward", AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x28, .modifiers = modifier::option | modifier::command}},
    {AppAction::scrollRenderedUp, "scrollRenderedUp", "Scroll Rendered Up", "chevron.up",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x7E, .modifiers = modifier::option | modifier::command}},
    {AppAction::scrollRenderedDown, "scrollRenderedDown", "Scroll Rendered Down", "chevron.down",
     AppActionSection::editorTextCommands,
     KeyCombo{.keyCode = 0x7D, .modifiers = modifier::option | modifier::command}},
    {AppAction::textCapture, "textCapture", "Text Capture", "character.cursor.ibeam",
     AppActionSection::global, KeyCombo{.keyCode = 0x31, .modifiers = modifier::option}},
    {AppAction::clipboardCapture, "clipboardCapture", "Clipboard Capture", "doc.on.clipboard",
     AppActionSection::global,
     KeyCombo{.keyCode = 0x31, .modifiers = modifier::option | modifier::shift}},
    {AppAction::jumpToPinnedNote1, "jumpToPinnedNote1", "Jump to Pinned Note 1", "1.circle",
     AppActionSection::pinnedNotes, KeyCombo{.keyCode = 0x12, .modifiers = modifier::command}},
    {AppAction::jumpToPinnedNote2, "jumpToPinnedNote2", "Jump to Pinned Note 2", "2.circle",
     AppActionSection::pinnedNotes, KeyCombo{.keyCode = 0x13, .modifiers = modifier::command}},
    {AppAction::jumpToPinnedNote3, "jumpToPinnedNote3", "Jump to Pinned Note 3", "3.circle",
     AppActionSection::pinnedNotes, KeyCombo{.keyCode = 0x14, .modifiers = modifier::command}},
    {AppAction::jumpToPinnedNote4, "jumpToPinnedNote4", "Jump to Pinned Note 4", "4.circle",
     AppActionSection::pinnedNotes, KeyCombo{.keyCode = 0x15, .modifiers = modifier::command}},
    {AppAction::jumpToPinnedNote5, "jumpToPinnedNote5", "Jump to Pinned Note 5", "5.circle",
     AppActionSection::pinnedNotes, KeyCombo{.keyCode = 0x17, .modifiers = modifier::command}},
    {AppAction::jumpToPinnedNote6, "jumpToPinnedNote6", "Jump to Pinned Note 6", "6.circle",
     AppActionSection::pinnedNotes, KeyCombo{.keyCode = 0x16, .modifiers = modifier::command}},
    {AppAction::jumpToPinnedNote7, "jumpToPinnedNote7", "Jump to Pinned Note 7", "7.circle",
     AppActionSection::pinnedNotes, KeyCombo{.keyCode = 0x1A, .modifiers = modifier::command}},
    {AppAction::jumpToPinnedNote8, "jumpToPinnedNote8", "Jump to Pinned Note 8", "8.circle",
     AppActionSection::pinnedNotes, KeyCombo{.keyCode = 0x1C, .modifiers = modifier::command}},
    {AppAction::jumpToPinnedNote9, "jumpToPinnedNote9", "Jump to Pinned Note 9", "9.circle",
     AppActionSection::pinnedNotes, KeyCombo{.keyCode = 0x19, .modifiers = modifier::command}},
}};

// Evaluated by the compiler, so a misplaced row stops the build instead of giving one action the
// title and keys of another. The loop sits in a lambda that is called on the spot, because an
// assertion takes an expression and not statements.
static_assert([] {
  // With the first two rows swapped this fails at i = 0, where showCommandPalette would stand in
  // the place of showSettings. A row left out is caught as well: the rows after it move up by one,
  // and the last element, left without an initializer, holds action 0, which fits index 0 only.
  for (size_t i = 0; i < appActionCount; ++i) {
    if (actionTable[i].action != static_cast<AppAction>(i)) return false;
  }
  // Ties the count to the enum. An action inserted before jumpToPinnedNote9 raises that value by
  // one, so appActionCount has to grow with it. An action placed after jumpToPinnedNote9 has to be
  // named here in its stead, with the count raised too.
  return static_cast<size_t>(AppAction::jumpToPinnedNote9) + 1 == appActionCount;
}());

// The accessors below reach an action's row through this. `at` checks the index, so a number cast
// to AppAction that lies outside the table throws std::out_of_range instead of reading past the
// end. The reference points into the constant table and stays valid for the whole program.
const ActionInfo& info(AppAction action) { return actionTable.at(static_cast<size_t>(action)); }

// A section has one text for both identity and title, unlike an action. Rewording it therefore
// changes what appActionSectionFromRawValue accepts as well as the key its translation is looked
// up by.
struct SectionInfo {
  AppActionSection section;
  const char* rawValue;  // also the English title
  // Handed to the translation lookup together with the title; the row for `global` uses it to
  // explain what its one-word title leaves open.
  const char* translatorComment;
};

// rawValue and title index this table by the enum value, so the rows have to stand in the order of
// the AppActionSection values, and a new section needs its row at its own value and a larger array
// size. The assertion above covers the table of actions only.
constexpr std::array<SectionInfo, 5> sectionTable{{
    {AppActionSection::menuCommands, "Menu Commands", "Shortcuts settings section header"},
    {AppActionSection::editorActions, "Editor Actions", "Shortcuts settings section header"},
    {AppActionSection::editorTextCommands, "Editor Text Commands",
     "Shortcuts settings section header"},
    {AppActionSection::pinnedNotes, "Pinned Notes", "Shortcuts settings section header"},
    {AppActionSection::global, "Global",
     "Shortcuts settings section header: actions that work even when the app is not focused"},
}};

}  // namespace

// Lists the actions in declaration order, so element i is the action with value i: showSettings
// comes first and jumpToPinnedNote9 last. Callers share one array that lives until the program
// ends, so they may keep the reference or iterators into it.
const std::array<AppAction, appActionCount>& allAppActions() {
  // Filled on the first call only; should several threads make that call at once, the language
  // lets one of them fill the array while the others wait.
  static const std::array<AppAction, appActionCount> actions = [] {
    std::array<AppAction, appActionCount> list{};
    for (size_t i = 0; i < appActionCount; ++i) list[i] = actionTable[i].action;
    return list;
  }();
  return actions;
}

// The result views a literal, so it can be kept without a copy. appActionFromRawValue is the
// inverse: AppAction::newNote gives "newNote", and that text gives AppAction::newNote again.
std::string_view rawValue(AppAction action) { return info(action).rawValue; }

// The match is exact and minds case: "newNote" is found, while "NewNote" and the title "New Note"
// are not. Text that names no action, empty text included, gives nullopt, so the caller decides
// what an unknown name means.
std::optional<AppAction> appActionFromRawValue(std::string_view raw) {
  // The search has to walk the rows one by one because they are ordered by enum value, not by
  // text. The lambda's parameter hides the function `info` above; inside the lambda the name means
  // the row under test.
  const auto row = std::find_if(actionTable.begin(), actionTable.end(),
                                [&](const ActionInfo& info) { return info.rawValue == raw; });
  if (row == actionTable.end()) return std::nullopt;
  return row->action;
}

// The English title in the table is the key of the lookup, so rewording it there also parts the
// action from translations stored under the old wording. The result is not kept here; each call
// looks it up again.
kf::Text title(AppAction action) { return kf::appStrings.tr(info(action).title, ""); }

std::string_view iconName(AppAction action) { return info(action).iconName; }

AppActionSection section(AppAction action) { return info(action).section; }

// Reads the table and no settings, so this is the built-in binding whatever else may be in force.
// Key codes cannot be worked out from an action's number: jumpToPinnedNote5 has 0x17 and
// jumpToPinnedNote6 has 0x16.
std::optional<KeyCombo> defaultCombo(AppAction action) { return info(action).defaultCombo; }

// True for the run of actions from toggleBold to toggleHighlight, both included. It rests on their
// order in the enum: toggleComment, just before the run, and addNextOccurrence, just after it, are
// outside. An action inserted within the run becomes a format command with no change here, and so
// gets the app-wide scope from shortcutScope.
bool isFormatCommand(AppAction action) {
  return action >= AppAction::toggleBold && action <= AppAction::toggleHighlight;
}

// Names the same two actions whose rows are in the `global` section, but does not read the
// section. A further global action has to be added both here and in its row for the two to agree.
bool isGlobal(AppAction action) {
  return action == AppAction::textCapture || action == AppAction::clipboardCapture;
}

// Tells where an action's shortcut applies. Actions of the `global` section come out as appWide
// like the ordinary menu commands, so a caller that must tell them apart has to ask isGlobal as
// well.
ShortcutScope shortcutScope(AppAction action) {
  // Both conditions are needed, since the format commands are in the editorTextCommands section
  // too. pageUp is in that section and is no format command, so it gets bodyEditor; toggleBold is
  // in it but is a format command, so it falls through to appWide; findInText is in editorActions
  // and fails the first test.
  if (section(action) == AppActionSection::editorTextCommands && !isFormatCommand(action)) {
    return ShortcutScope::bodyEditor;
  }
  return ShortcutScope::appWide;
}

// A value outside the section table throws std::out_of_range. The text is the untranslated one,
// which appActionSectionFromRawValue turns back into the section.
std::string_view rawValue(AppActionSection section) {
  return sectionTable.at(static_cast<size_t>(section)).rawValue;
}

// Accepts the English text exactly as the table has it, such as "Menu Commands"; neither the
// enumerator's name "menuCommands" nor a translated title is found. Unknown text gives nullopt.
std::optional<AppActionSection> appActionSectionFromRawValue(std::string_view raw) {
  for (const SectionInfo& row : sectionTable) {
    // `raw` is a string_view, so this compares characters and not pointers, although the row holds
    // a C string.
    if (row.rawValue == raw) return row.section;
  }
  return std::nullopt;
}

// What people see, in contrast to rawValue: the same English text serves as the key, and the
// result is whatever the translations give for it. An out-of-range section throws here as it does
// in rawValue.
kf::Text title(AppActionSection section) {
  const SectionInfo& row = sectionTable.at(static_cast<size_t>(section));
  return kf::appStrings.tr(row.rawValue, row.translatorComment);
}

}  // namespace kestrow::shortcuts
