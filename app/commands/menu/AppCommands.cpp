/*
 * Builds the menu bar as plain data from the focused window's values and the application's
 * services. The build function calls one function per menu, and most entries pass through a common
 * step that looks up the focused command, its enabled state and its key. Standard editing, window
 * and capture entries are put together without that lookup. Sources the menus depend on are
 * recorded in the observations as they are read. Many closures copy the focused values and ask for
 * their action again when run, so a missing action makes them do nothing.
 */
#include "app/commands/menu/AppCommands.h"

#include "app/commands/MainWindowOpener.h"
#include "app/commands/SettingsOpenRouter.h"
#include "app/commands/menu/FocusedCommands.h"
#include "app/editor/Note.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/shortcuts/ShortcutStore.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"
#include "platform/base/Text.h"
#include "platform/base/UrlComponents.h"

namespace kestrow::commands {

using shortcuts::AppAction;

namespace {

std::string titleOf(AppAction action) { return kf::toUtf8(shortcuts::title(action)); }

// Adds the application's action group: "quit" becomes "app.quit".
std::string applicationAction(std::string_view name) { return "app." + std::string(name); }

}  // namespace

// A single underscore marks a mnemonic in toolkit menu labels, so a literal one is doubled:
// "my_note" becomes "my__note". The items built below carry their titles unescaped, so the
// doubling is not part of the menu data itself.
std::string escapedMenuLabel(std::string_view title) {
  std::string label;
  label.reserve(title.size());
  for (const char c : title) {
    label.push_back(c);
    if (c == '_') label.push_back('_');
  }
  return label;
}

std::vector<CommandMenu> AppCommands::build(const FocusedValues& focused,
                                            BuildObservations& observed) const {
  // Each build hands the opener a fresh way to open a main window.
  if (services_.opener != nullptr && services_.openMainWindow) {
    // When the service is empty this is skipped, and an action handed over earlier stays in place.
    services_.opener->setOpen(services_.openMainWindow);
  }
  // The menus take their keys through keyOf, which records nothing, so the bindings are observed
  // once here on behalf of all of them.
  if (services_.store != nullptr) observed.observe(services_.store->customBindings().changed());
  // The order of this list is the order of the bar. Braced elements are evaluated left to right,
  // so the observations are recorded in that order too.
  std::vector<CommandMenu> menus{applicationMenu(focused),
                                 fileMenu(focused, observed),
                                 editMenu(focused, observed),
                                 viewMenu(focused, observed),
                                 formatMenu(focused, observed),
                                 noteMenu(focused, observed),
                                 captureMenu(),
                                 windowMenu(focused, observed),
                                 helpMenu(focused, observed)};
  if (services_.syncFocusMarker) services_.syncFocusMarker(focused.coordinatedFocusDestination());
  // The value is not used: the toolkit side builds again whenever the stored generation changes.
  if (services_.settings != nullptr) (void)services_.settings->integerForKey("shortcutGeneration");
  return menus;
}

// With a focused window this is a toggle: using the command while the settings are shown hides
// them. Without one, the request is left with the router for a main window to pick up.
void AppCommands::showSettings(const FocusedValues& focused) const {
  if (const auto shown = focused.showSettings()) {
    shown->set(!shown->get());
    return;
  }
  // Set before a window is brought forward, so that a window created by the next call can already
  // find the request waiting.
  if (services_.router != nullptr) services_.router->pendingShowSettings.set(true);
  if (services_.showMainWindow) (void)services_.showMainWindow();
}

// Without a store the default combination is used, otherwise the effective binding, which takes
// the user's changes into account. None is a valid result and leaves the entry without a key.
std::optional<ItemShortcut> AppCommands::keyOf(AppAction action) const {
  if (services_.store == nullptr) return shortcut(shortcuts::defaultCombo(action));
  return shortcut(services_.store->effectiveBinding(action));
}

// The entry starts out disabled with an action that does nothing, and only a focused command can
// change that. Title, action name and key are filled in either way, so the menu keeps its layout
// and shows its keys when no window offers the command.
CommandItem AppCommands::commandItem(AppAction action, std::string title,
                                     const FocusedValues& focused,
                                     BuildObservations& observed) const {
  CommandItem item{.title = std::move(title),
                   .detailedAction = applicationAction(commandActionName(action)),
                   .command = action,
                   .keyEquivalent = keyOf(action),
                   .isEnabled = false,
                   .activate = [] {}};
  // The lookup below needs the settings by reference, so without them the entry stays disabled.
  if (services_.settings == nullptr) return item;
  if (auto command = focusedCommand(action, focused, *services_.settings, &observed)) {
    item.isEnabled = command->isEnabled;
    item.activate = std::move(command->run);
  }
  return item;
}

// For the editing commands that go to the toolkit rather than to a focused command. A null
// accelerator leaves the entry without a key.
CommandItem AppCommands::standardItem(std::string title, std::string name, const char* accelerator,
                                      StandardCommands::Edit command) const {
  CommandItem item{.title = std::move(title), .detailedAction = applicationAction(name)};
  if (accelerator != nullptr) {
    item.keyEquivalent =
        ItemShortcut{.accelerator = accelerator, .matching = ShortcutMatching::shownOnly};
  }
  // Captures the pointer and not this object, so the closure may outlive the builder but not the
  // standard commands. A null pointer makes the entry do nothing.
  item.activate = [standard = services_.standard, command] {
    if (standard != nullptr) standard->edit(command);
  };
  return item;
}

// The settings closure captures this object, so it must stay alive as long as a menu built here
// can be used. The closure also keeps its own copy of the focused values, which decides at
// activation between toggling and asking the router.
CommandMenu AppCommands::applicationMenu(const FocusedValues& focused) const {
  CommandMenu menu{.title = "Kestrow"};
  // Without an update command the whole section is left out, and Settings comes first in the menu.
  if (services_.updateCommand) {
    menu.sections.push_back({{.title = services_.updateCommand->title,
                              .detailedAction = services_.updateCommand->detailedAction}});
  }
  // Never disabled: without a focused window it asks a main window to show its settings.
  menu.sections.push_back({{.title = "Settings\u2026",
                            .detailedAction = applicationAction("show-settings"),
                            .command = AppAction::showSettings,
                            .keyEquivalent = keyOf(AppAction::showSettings),
                            .isEnabled = true,
                            .activate = [this, focused] { showSettings(focused); }}});
  // No closure is given, so the entry relies on the application action it names.
  menu.sections.push_back(
      {{.title = "Quit",
        .detailedAction = applicationAction("quit"),
        .keyEquivalent =
            ItemShortcut{.accelerator = "<Control>q", .matching = ShortcutMatching::shownOnly}}});
  return menu;
}

CommandMenu AppCommands::fileMenu(const FocusedValues& focused, BuildObservations& observed) const {
  // Captures by reference, which holds because it is only called while this function runs.
  const auto item = [&](AppAction action, std::string title) {
    return commandItem(action, std::move(title), focused, observed);
  };
  // Importing needs the window's environment (its vault) as well as its import action, which
  // shows the open dialog over that window and opens the note it brings.
  CommandItem import = item(AppAction::importNote, "Import Note\u2026");
  import.isEnabled = import.isEnabled && focused.environment().has_value();
  // No command of its own, so never a key.
  CommandItem vaultSettings{.title = "Vault Settings\u2026",
                            .detailedAction = applicationAction("vault-settings"),
                            .isEnabled = focused.openVaultSettings().has_value(),
                            .activate = [focused] {
                              // Asked for again at activation rather than kept from the enabled
                              // check, so the call is never made on an empty value.
                              if (const auto open = focused.openVaultSettings()) (*open)();
                            }};
  // Each inner brace is one section. The two entries made beforehand are moved into sections of
  // their own.
  return {.title = "File",
          .sections = {
              {item(AppAction::newNote, "New Note"),
               item(AppAction::openTodaysNote, "Open Today's Note"),
               item(AppAction::browseNotes, "Browse Notes"),
               item(AppAction::showNoteSwitcher, "Open Note\u2026")},
              {std::move(import)},
              {item(AppAction::exportNote, "Export"), item(AppAction::savePDF, "Save as PDF\u2026"),
               item(AppAction::printNote, "Print\u2026")},
              {std::move(vaultSettings)}}};
}

// Undo, redo and the clipboard basics act through the standard commands. The remaining sections
// depend on the focused window and are disabled when it does not offer the command.
CommandMenu AppCommands::editMenu(const FocusedValues& focused, BuildObservations& observed) const {
  using Edit = StandardCommands::Edit;
  const auto item = [&](AppAction action, std::string title) {
    return commandItem(action, std::move(title), focused, observed);
  };
  return {.title = "Edit",
          .sections = {
              {standardItem("Undo", "undo", "<Control>z", Edit::undo),
               standardItem("Redo", "redo", "<Shift><Control>z", Edit::redo)},
              {standardItem("Cut", "cut", "<Control>x", Edit::cut),
               standardItem("Copy", "copy", "<Control>c", Edit::copy),
               standardItem("Paste", "paste", "<Control>v", Edit::paste),
               standardItem("Select All", "select-all", "<Control>a", Edit::selectAll)},
              {item(AppAction::pasteAndMatchStyle, "Paste and Match Style"),
               item(AppAction::pasteAsTable, "Paste as Table")},
              {item(AppAction::findInText, "Find\u2026"), item(AppAction::findNext, "Find Next"),
               item(AppAction::findPrevious, "Find Previous")}}};
}

CommandMenu AppCommands::viewMenu(const FocusedValues& focused, BuildObservations& observed) const {
  const auto item = [&](AppAction action, std::string title) {
    return commandItem(action, std::move(title), focused, observed);
  };
  // For entries whose wording is the action's own title, so the text is kept in one place. Entries
  // with a different menu wording pass it to item directly.
  const auto titled = [&](AppAction action) { return item(action, titleOf(action)); };
  // The pane titles follow the application's settings, not the focused window.
  const auto shown = [this](const char* key) {
    // A value that was never stored counts as shown, and so does a missing settings service. The
    // title then reads "Hide Rendered Pane"; only a stored false turns it into "Show Rendered
    // Pane".
    return services_.settings == nullptr || services_.settings->storedBool(key).value_or(true);
  };
  return {
      .title = "View",
      .sections = {{item(AppAction::toggleRenderedPane,
                         shown("showRenderedPane") ? "Hide Rendered Pane" : "Show Rendered Pane"),
                    item(AppAction::toggleTextPane,
                         shown("showTextPane") ? "Hide Text Pane" : "Show Text Pane")},
                   {titled(AppAction::collapseAllSections), titled(AppAction::expandAllSections),
                    titled(AppAction::restartTimers)},
                   {item(AppAction::showCommandPalette, "Command Palette\u2026"),
                    item(AppAction::showCheatSheet, "Cheat Sheet"),
                    item(AppAction::browseMedia, "Media Browser")},
                   {item(AppAction::toggleAppearanceControls, "Appearance Controls"),
                    titled(AppAction::zoomIn), titled(AppAction::zoomOut),
                    titled(AppAction::zoomInEditor), titled(AppAction::zoomOutEditor)}}};
}

CommandMenu AppCommands::formatMenu(const FocusedValues& focused,
                                    BuildObservations& observed) const {
  // Makes one section per call, with the entries in the order the actions are listed and each
  // title taken from the action itself.
  const auto group = [&](std::initializer_list<AppAction> actions) {
    CommandSection section;
    for (const AppAction action : actions) {
      section.push_back(commandItem(action, titleOf(action), focused, observed));
    }
    return section;
  };
  return {
      .title = "Format",
      .sections = {
          group({AppAction::toggleBold, AppAction::toggleItalic, AppAction::toggleInlineCode,
                 AppAction::toggleNoteLink}),
          group({AppAction::toggleHeading, AppAction::toggleTask, AppAction::toggleCompletion}),
          group({AppAction::toggleBullet, AppAction::toggleNumbered, AppAction::toggleQuotation}),
          group({AppAction::toggleHighlight})}};
}

CommandMenu AppCommands::noteMenu(const FocusedValues& focused, BuildObservations& observed) const {
  const auto item = [&](AppAction action, std::string title) {
    return commandItem(action, std::move(title), focused, observed);
  };
  const auto titled = [&](AppAction action) { return item(action, titleOf(action)); };
  // The action is the same in both states and only the wording follows the selected note. The
  // observations are passed along so that the pin state read for the title is tracked as well.
  CommandItem pin = item(AppAction::pinNote,
                         isSelectedNotePinned(focused, &observed) ? "Unpin Note" : "Pin Note");
  // Back to the note a followed link left: the window's own action, with the desktop's key.
  CommandItem goBack{.title = "Go Back",
                     .detailedAction = "win.go-back",
                     .keyEquivalent = ItemShortcut{.accelerator = "<Alt>Left"}};
  // Both submenus are ordinary entries in their sections, each with an enabled state worked out by
  // its own function.
  return {
      .title = "Note",
      .sections = {
          {std::move(pin), pinToSlotMenu(focused), item(AppAction::renameNote, "Rename Note\u2026"),
           titled(AppAction::duplicateNote), item(AppAction::deleteNote, "Delete Note\u2026"),
           titled(AppAction::squashNote), titled(AppAction::openReferenceWindow)},
          {titled(AppAction::previousNote), titled(AppAction::nextNote),
           jumpToPinnedMenu(focused, observed), std::move(goBack)},
          {titled(AppAction::copySource), titled(AppAction::copyRendered)}}};
}

// Makes one entry for each slot from 1 to pinSlotCount inclusive. The slot number goes into the
// action's target after the double colon: slot 3 is titled "Pin to Slot 3" and names
// "app.pin-note-to-slot::3".
CommandItem AppCommands::pinToSlotMenu(const FocusedValues& focused) const {
  // One check decides for the submenu and its slots alike, so they cannot disagree within a build.
  const bool enabled = focused.pinNoteToSlot().has_value();
  CommandSection slots;
  for (int64_t slot = 1; slot <= pinSlotCount; ++slot) {
    slots.push_back(
        {.title = kf::toUtf8(
             kf::trf("Pin to Slot %lld", "A Note menu entry: pin the note at this slot", slot)),
         .detailedAction = applicationAction("pin-note-to-slot::") + std::to_string(slot),
         .isEnabled = enabled,
         .activate = [focused, slot] {
           // The slot is passed counting from 1, unlike the jump entries, which pass a position
           // counting from 0.
           if (const auto pin = focused.pinNoteToSlot()) (*pin)(slot);
         }});
  }
  return {.title = "Pin to Slot", .submenu = {std::move(slots)}, .isEnabled = enabled};
}

// The pinned notes are read from the focused window's list and turned into entries even when no
// window can jump to them, so their titles stay visible while disabled.
CommandItem AppCommands::jumpToPinnedMenu(const FocusedValues& focused,
                                          BuildObservations& observed) const {
  std::vector<editor::Note> pinned;
  // The optional may hold a null pointer, so both levels are tested. Without a list the submenu
  // falls back to its "No Pinned Notes" entry.
  if (const auto list = focused.noteListVM(); list && *list) {
    // The nonce's change signal stands for changes to the pins, and the notes themselves are read
    // just after it is observed.
    observed.observe((*list)->pinChangeNonce.changed());
    pinned = (*list)->pinnedNotesForSlots();
  }
  CommandItem menu{.title = "Jump to Pinned", .submenu = pinnedNotesMenuItems(pinned, focused)};
  // The toolkit's submenus have no state of their own: without a window to jump in, none of its
  // entries can run.
  menu.isEnabled = focused.selectPinnedNote().has_value();
  // This also turns off the reorder entry, even if the window could open its shortcut settings.
  if (!menu.isEnabled) {
    for (CommandSection& section : menu.submenu) {
      for (CommandItem& entry : section) entry.isEnabled = false;
    }
  }
  return menu;
}

// Gives at least one entry in every case, so the submenu is never empty. With notes there are two
// sections: the notes, then the reorder entry.
std::vector<CommandSection> AppCommands::pinnedNotesMenuItems(
    const std::vector<editor::Note>& pinnedNotes, const FocusedValues& focused) const {
  if (pinnedNotes.empty()) return {{{.title = "No Pinned Notes", .isEnabled = false}}};
  CommandSection notes;
  // There is one action per jump position, so pinned notes beyond the last action are not listed.
  // The same bound keeps both at() calls in pinnedNoteMenuItem within range.
  const size_t count = std::min(pinnedNotes.size(), pinnedNoteActions.size());
  for (size_t index = 0; index < count; ++index) {
    notes.push_back(pinnedNoteMenuItem(pinnedNotes, index, focused));
  }
  CommandItem reorder{.title = "Reorder Pinned Notes\u2026",
                      .detailedAction = applicationAction("reorder-pinned-notes"),
                      .isEnabled = focused.openSettingsToShortcuts().has_value(),
                      .activate = [focused] {
                        if (const auto open = focused.openSettingsToShortcuts()) (*open)();
                      }};
  return {std::move(notes), {std::move(reorder)}};
}

// The index must lie within both the notes and the jump actions, otherwise at() throws. The
// position picks the action and so the key, which means that a key belongs to a place in the
// pinned order and not to a particular note.
CommandItem AppCommands::pinnedNoteMenuItem(const std::vector<editor::Note>& pinnedNotes,
                                            size_t index, const FocusedValues& focused) const {
  const AppAction action = pinnedNoteActions.at(index);
  const kf::Text& title = pinnedNotes.at(index).title;
  // Counts from 0, so the first pinned note passes 0. The closure keeps this number and not the
  // note, and selectPinnedNote settles which note it means when the entry is used.
  const auto position = static_cast<int64_t>(index);
  // An empty title would leave a blank entry, so a translated fallback takes its place.
  return {.title = title.empty()
                       ? kf::toUtf8(kf::tr(
                             "Untitled", "Fallback title and filename for a note without a title"))
                       : kf::toUtf8(title),
          .detailedAction = applicationAction(commandActionName(action)),
          .command = action,
          .keyEquivalent = keyOf(action),
          .isEnabled = true,
          .activate = [focused, position] {
            if (const auto select = focused.selectPinnedNote()) (*select)(position);
          }};
}

// Takes no focused values, so these entries are the same whichever window has the focus. They
// carry a key and an action name but no closure.
CommandMenu AppCommands::captureMenu() const {
  // The capture controller's own actions: they work with no window at all.
  const auto item = [this](AppAction action, std::string title) {
    return CommandItem{.title = std::move(title),
                       .detailedAction = applicationAction(commandActionName(action)),
                       .command = action,
                       .keyEquivalent = keyOf(action)};
  };
  return {.title = "Capture",
          .sections = {{item(AppAction::textCapture, "Open Text Capture"),
                        item(AppAction::clipboardCapture, "Capture Clipboard")}}};
}

CommandMenu AppCommands::windowMenu(const FocusedValues& focused,
                                    BuildObservations& observed) const {
  // Held in a local so that the closures capture the pointer and not this object. The standard
  // commands must outlive the menus that hold it.
  StandardCommands* standard = services_.standard;
  // Decides only the wording of the pin entry. Missing settings count as not pinned, which gives
  // "Pin Window on Top".
  const bool pinnedOnTop =
      services_.settings != nullptr && services_.settings->boolForKey("windowPinnedOnTop");
  CommandMenu menu{
      .title = "Window",
      .sections = {
          {{.title = "Minimize",
            .detailedAction = applicationAction("minimise"),
            .activate =
                [standard] {
                  if (standard != nullptr) standard->minimise();
                }},
           {.title = "Zoom",
            .detailedAction = applicationAction("zoom"),
            .activate =
                [standard] {
                  if (standard != nullptr) standard->zoom();
                }}},
          {commandItem(AppAction::pinWindowOnTop,
                       pinnedOnTop ? "Unpin Window" : "Pin Window on Top", focused, observed)},
          // The application's name, as it stands in every language.
          {{.title = "Kestrow",
            .detailedAction = applicationAction(commandActionName(AppAction::showMainWindow)),
            .command = AppAction::showMainWindow,
            .keyEquivalent = keyOf(AppAction::showMainWindow),
            .isEnabled = true,
            .activate = [show = services_.showMainWindow] {
              // The result tells whether a window came forward, which the menu has no use for. The
              // function is a copy and may be empty.
              if (show) (void)show();
            }}}}};
  // The list of open windows comes from the standard commands, so without them the three fixed
  // sections are the whole menu.
  if (standard == nullptr) return menu;
  CommandSection list;
  // The list is a snapshot: titles and ids are those at the time of the build.
  for (const StandardCommands::ListedWindow& window : standard->windows()) {
    // The id is used twice, as the action's target and in the closure: window 7 names
    // "app.present-window::7". A window without a title is listed under the application's name.
    list.push_back(
        {.title = window.title.empty() ? "Kestrow" : window.title,
         .detailedAction = applicationAction("present-window::") + std::to_string(window.id),
         .activate = [standard, id = window.id] { standard->present(id); }});
  }
  // With no open windows the section is left out, so the menu does not end in an empty group.
  if (!list.empty()) menu.sections.push_back(std::move(list));
  return menu;
}

// The cheat sheet entry has an action name of its own, separate from the View menu's command, and
// is enabled only while the focused window can show the sheet.
CommandMenu AppCommands::helpMenu(const FocusedValues& focused, BuildObservations& observed) const {
  // The cheat sheet's key belongs to the View menu's item.
  CommandItem cheatSheet{.title = "Kestrow Cheat Sheet",
                         .detailedAction = applicationAction("help-cheat-sheet"),
                         .isEnabled = focused.showCheatSheet().has_value(),
                         .activate = [focused] {
                           if (const auto show = focused.showCheatSheet()) (*show)();
                         }};
  CommandMenu menu{.title = "Help",
                   .sections = {{std::move(cheatSheet),
                                 commandItem(AppAction::restoreTutorialNote,
                                             "Restore Tutorial Note", focused, observed)}}};
  // The title shows only the host, while the closure opens the full address. If no host can be
  // taken from the address, the section is left out.
  if (const auto site = websiteHost(services_.websiteAddress)) {
    menu.sections.push_back(
        {{.title = "Visit " + *site,
          .detailedAction = applicationAction("visit-website"),
          .isEnabled = true,
          .activate = [address = services_.websiteAddress, open = services_.openWebAddress] {
            // Both values are copies made at build time, and an empty opener makes the entry do
            // nothing.
            if (open) open(address);
          }}});
  }
  return menu;
}

// Gives the host for the Visit entry, without scheme, port or path. None is returned when the
// address cannot be parsed, has no host or is not a web address.
std::optional<std::string> websiteHost(std::string_view address) {
  const auto url = kf::UrlComponents::parse(address);
  // A host can be present yet empty, which would produce a title ending after "Visit", so both
  // cases are turned away.
  if (!url || !url->host || url->host->empty()) return std::nullopt;
  // Other schemes are refused even when they have a host, so the menu offers only http and https
  // addresses.
  if (!url->hasScheme("https") && !url->hasScheme("http")) return std::nullopt;
  return *url->host;
}

}  // namespace kestrow::commands
