#include "app/commands/menu/AppCommands.h"

#include "app/commands/MainWindowOpener.h"
#include "app/commands/SettingsOpenRouter.h"
#include "app/commands/menu/FocusedCommands.h"
#include "app/shortcuts/ShortcutStore.h"
#include "platform/base/Defaults.h"
#include "platform/base/Text.h"

namespace kestrow::commands {

using shortcuts::AppAction;

namespace {

std::string titleOf(AppAction action) { return kf::toUtf8(shortcuts::title(action)); }

std::string applicationAction(std::string_view name) { return "app." + std::string(name); }

}  // namespace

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
    services_.opener->setOpen(services_.openMainWindow);
  }
  if (services_.store != nullptr) observed.observe(services_.store->customBindings().changed());
  std::vector<CommandMenu> menus{applicationMenu(focused),
                                 fileMenu(focused, observed),
                                 editMenu(focused, observed),
                                 viewMenu(focused, observed),
                                 formatMenu(focused, observed),
                                 noteMenu(focused, observed),
                                 captureMenu(),
                                 windowMenu()};
  if (services_.syncFocusMarker) services_.syncFocusMarker(focused.coordinatedFocusDestination());
  // The value is not used: the toolkit side builds again whenever the stored generation changes.
  if (services_.settings != nullptr) (void)services_.settings->integerForKey("shortcutGeneration");
  return menus;
}

void AppCommands::showSettings(const FocusedValues& focused) const {
  if (const auto shown = focused.showSettings()) {
    shown->set(!shown->get());
    return;
  }
  if (services_.router != nullptr) services_.router->pendingShowSettings.set(true);
  if (services_.showMainWindow) (void)services_.showMainWindow();
}

std::optional<ItemShortcut> AppCommands::keyOf(AppAction action) const {
  if (services_.store == nullptr) return shortcut(shortcuts::defaultCombo(action));
  return shortcut(services_.store->effectiveBinding(action));
}

CommandItem AppCommands::commandItem(AppAction action, std::string title,
                                     const FocusedValues& focused,
                                     BuildObservations& observed) const {
  CommandItem item{.title = std::move(title),
                   .detailedAction = applicationAction(commandActionName(action)),
                   .command = action,
                   .keyEquivalent = keyOf(action),
                   .isEnabled = false,
                   .activate = [] {}};
  if (services_.settings == nullptr) return item;
  if (auto command = focusedCommand(action, focused, *services_.settings, &observed)) {
    item.isEnabled = command->isEnabled;
    item.activate = std::move(command->run);
  }
  return item;
}

CommandItem AppCommands::standardItem(std::string title, std::string name, const char* accelerator,
                                      StandardCommands::Edit command) const {
  CommandItem item{.title = std::move(title), .detailedAction = applicationAction(name)};
  if (accelerator != nullptr) {
    item.keyEquivalent =
        ItemShortcut{.accelerator = accelerator, .matching = ShortcutMatching::shownOnly};
  }
  item.activate = [standard = services_.standard, command] {
    if (standard != nullptr) standard->edit(command);
  };
  return item;
}

CommandMenu AppCommands::applicationMenu(const FocusedValues& focused) const {
  CommandMenu menu{.title = "Kestrow"};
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
  menu.sections.push_back(
      {{.title = "Quit",
        .detailedAction = applicationAction("quit"),
        .keyEquivalent =
            ItemShortcut{.accelerator = "<Control>q", .matching = ShortcutMatching::shownOnly}}});
  return menu;
}

CommandMenu AppCommands::fileMenu(const FocusedValues& focused, BuildObservations& observed) const {
  const auto item = [&](AppAction action, std::string title) {
    return commandItem(action, std::move(title), focused, observed);
  };
  return {.title = "File",
          .sections = {{item(AppAction::newNote, titleOf(AppAction::newNote)),
                        item(AppAction::openTodaysNote, titleOf(AppAction::openTodaysNote)),
                        item(AppAction::importNote, titleOf(AppAction::importNote)),
                        item(AppAction::browseNotes, titleOf(AppAction::browseNotes)),
                        item(AppAction::browseMedia, titleOf(AppAction::browseMedia)),
                        item(AppAction::showNoteSwitcher, "Open Note\u2026")},
                       {item(AppAction::exportNote, titleOf(AppAction::exportNote)),
                        item(AppAction::printNote, titleOf(AppAction::printNote)),
                        item(AppAction::savePDF, titleOf(AppAction::savePDF))}}};
}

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
  const auto titled = [&](AppAction action) { return item(action, titleOf(action)); };
  return {.title = "View",
          .sections = {{item(AppAction::showCommandPalette, "Command Palette\u2026"),
                        titled(AppAction::showCheatSheet)},
                       {titled(AppAction::toggleRenderedPane), titled(AppAction::toggleTextPane),
                        item(AppAction::toggleAppearanceControls, "Appearance")},
                       {titled(AppAction::zoomIn), titled(AppAction::zoomOut),
                        titled(AppAction::zoomInEditor), titled(AppAction::zoomOutEditor)}}};
}

CommandMenu AppCommands::formatMenu(const FocusedValues& focused,
                                    BuildObservations& observed) const {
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
  const auto titled = [&](AppAction action) {
    return commandItem(action, titleOf(action), focused, observed);
  };
  CommandItem pin = commandItem(
      AppAction::pinNote, isSelectedNotePinned(focused, &observed) ? "Unpin Note" : "Pin Note",
      focused, observed);
  // Back to the note a followed link left: the window's own action, with the desktop's key.
  CommandItem goBack{.title = "Go Back",
                     .detailedAction = "win.go-back",
                     .keyEquivalent = ItemShortcut{.accelerator = "<Alt>Left"}};
  return {.title = "Note",
          .sections = {
              {std::move(pin)},
              {titled(AppAction::renameNote), titled(AppAction::duplicateNote),
               titled(AppAction::deleteNote)},
              {titled(AppAction::openReferenceWindow)},
              {titled(AppAction::previousNote), titled(AppAction::nextNote), std::move(goBack)},
              {titled(AppAction::copySource), titled(AppAction::copyRendered)}}};
}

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

CommandMenu AppCommands::windowMenu() const {
  StandardCommands* standard = services_.standard;
  CommandMenu menu{
      .title = "Window",
      .sections = {
          {{.title = "Minimise",
            .detailedAction = applicationAction("minimise"),
            .activate =
                [standard] {
                  if (standard != nullptr) standard->minimise();
                }},
           {.title = "Zoom", .detailedAction = applicationAction("zoom"), .activate = [standard] {
              if (standard != nullptr) standard->zoom();
            }}}}};
  if (standard == nullptr) return menu;
  CommandSection list;
  for (const StandardCommands::ListedWindow& window : standard->windows()) {
    list.push_back(
        {.title = window.title.empty() ? "Kestrow" : window.title,
         .detailedAction = applicationAction("present-window::") + std::to_string(window.id),
         .activate = [standard, id = window.id] { standard->present(id); }});
  }
  if (!list.empty()) menu.sections.push_back(std::move(list));
  return menu;
}

}  // namespace kestrow::commands
