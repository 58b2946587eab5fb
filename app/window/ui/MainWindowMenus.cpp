#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdk/gdk.h>
#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <glibmm/wrap.h>
#include <gtkmm/application.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/windowhandle.h>

#include "app/editor/pane/EditorPaneModel.h"
#include "app/editor/pane/MarkupEditor.h"
#include "app/editor/pane/ui/EditorPaneView.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/palette/CommandPaletteModel.h"
#include "app/palette/PaletteActionModifier.h"
#include "app/palette/PaletteActionRegistry.h"
#include "app/palette/ui/PaletteWhileMapped.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/switcher/model/NoteSwitcherModel.h"
#include "app/window/MainWindowActions.h"
#include "app/window/WindowCommands.h"
#include "app/window/host/BridgeWindowEditorHost.h"
#include "app/window/ui/MainWindow.h"
#include "platform/base/Defaults.h"

// The main window's menu bar, its actions (one per window command, enabled where a handler
// exists) and their accelerators.
namespace kestrow::window::ui {

using shortcuts::AppAction;

namespace {

// The commands the editor pane offers the palette from its own entries.
bool isPaneOfferedAction(AppAction action) {
  return action == AppAction::findInText || action == AppAction::findNext ||
         action == AppAction::findPrevious;
}

}  // namespace

void MainWindow::buildMenuBar() {
  auto bar = Gio::Menu::create();
  std::optional<MenuItemSpec> updateCommand;
  if (const auto& command = controller_->environment().updateCommand) {
    updateCommand = MenuItemSpec{.label = command->label,
                                 .detailedAction = command->detailedAction,
                                 .command = std::nullopt};
  }
  for (const MenuSpec& menu : windowMenuBar(updateCommand)) {
    auto submenu = Gio::Menu::create();
    for (const auto& section : menu.sections) {
      auto sectionMenu = Gio::Menu::create();
      for (const MenuItemSpec& item : section) sectionMenu->append(item.label, item.detailedAction);
      submenu->append_section(sectionMenu);
    }
    bar->append_submenu(menu.label, submenu);
  }
  auto* menuBar = Gtk::make_managed<Gtk::PopoverMenuBar>(bar);
  menuBar->set_hexpand(true);
  // The bar's empty stretch drags the window, as a title bar would; the controls' corner is
  // kept free.
  auto* handle = Gtk::make_managed<Gtk::WindowHandle>();
  auto* row = Gtk::make_managed<Gtk::Box>();
  auto* cornerSpace = Gtk::make_managed<Gtk::Box>();
  cornerSpace->set_size_request(static_cast<int>(MainWindowController::titleBarHoverZoneWidth), -1);
  row->append(*cornerSpace);
  row->append(*menuBar);
  handle->set_child(*row);
  column_.prepend(*handle);
}

std::optional<std::function<void()>> MainWindow::handlerFor(AppAction action) {
  if (const auto step = zoomStepOf(action)) {
    return [this, step = *step] {
      ZoomPaletteActions zoom(*settings_);
      applyZoom(zoom, step);
    };
  }
  const auto& commands = editorCommandActions();
  if (std::find(commands.begin(), commands.end(), action) != commands.end()) {
    return [this, action] {
      if (editorHost_)
        editorHost_->host()->invokeConfigurableCommand(std::string(shortcuts::rawValue(action)));
    };
  }
  const auto findEntry = [this](const char* id) -> std::function<void()> {
    return [this, id] {
      if (!paneModel_) return;
      for (const auto& entry : paneModel_->paletteEntries()) {
        if (entry.action == id && (!entry.isEnabled || entry.isEnabled())) entry.handler();
      }
    };
  };
  switch (action) {
    case AppAction::newNote:
      return [this] { actions_->newNote(); };
    case AppAction::renameNote:
      return [this] { actions_->renameNote(); };
    case AppAction::duplicateNote:
      return [this] { actions_->duplicateNote(); };
    case AppAction::deleteNote:
      return [this] { actions_->deleteNote(); };
    case AppAction::toggleRenderedPane:
      return [this] { actions_->toggleRenderedPane(); };
    case AppAction::toggleTextPane:
      return [this] { actions_->toggleTextPane(); };
    case AppAction::toggleAppearanceControls:
      return [this] { actions_->toggleAppearanceControls(); };
    case AppAction::showSettings:
      return [this] {
        if (controller_->isShowingSettings.get()) {
          actions_->closeSettings();
        } else {
          actions_->showSettings();
        }
      };
    case AppAction::browseNotes:
      return [this] {
        if (controller_->isBrowsing.get()) {
          controller_->cancelBrowse();
        } else {
          controller_->browseNotes();
        }
      };
    case AppAction::previousNote:
      return [this] { actions_->selectPreviousNote(); };
    case AppAction::nextNote:
      return [this] { actions_->selectNextNote(); };
    case AppAction::pinWindowOnTop:
      return [this] {
        if (paneModel_) paneModel_->togglePinnedOnTop();
      };
    case AppAction::pinNote:
      return [this] { actions_->pinNote(); };
    case AppAction::squashNote:
      return [this] { actions_->squashNote(); };
    case AppAction::copySource:
      return [this] { actions_->copySource(); };
    case AppAction::copyRendered:
      return [this] { actions_->copyRendered(); };
    case AppAction::pasteAsTable:
      return [this] { actions_->pasteAsTable(); };
    case AppAction::pasteAndMatchStyle:
      return [this] { actions_->pasteAndMatchStyle(); };
    case AppAction::collapseAllSections:
      return [this] { actions_->collapseAllSections(); };
    case AppAction::expandAllSections:
      return [this] { actions_->expandAllSections(); };
    case AppAction::restartTimers:
      return [this] { actions_->restartTimers(); };
    case AppAction::printNote:
      return [this] { actions_->printNote(); };
    case AppAction::exportNote:
      return [this] { actions_->exportNote(); };
    case AppAction::savePDF:
      return [this] { actions_->savePDF(); };
    case AppAction::jumpToPinnedNote1:
    case AppAction::jumpToPinnedNote2:
    case AppAction::jumpToPinnedNote3:
    case AppAction::jumpToPinnedNote4:
    case AppAction::jumpToPinnedNote5:
    case AppAction::jumpToPinnedNote6:
    case AppAction::jumpToPinnedNote7:
    case AppAction::jumpToPinnedNote8:
    case AppAction::jumpToPinnedNote9: {
      const auto index =
          static_cast<int64_t>(action) - static_cast<int64_t>(AppAction::jumpToPinnedNote1);
      return [this, index] { actions_->selectPinnedNote(index); };
    }
    // The palette and the switcher never show together: opening one closes the other.
    case AppAction::showNoteSwitcher:
      return [this] {
        if (!noteSwitcher_) return;
        if (noteSwitcher_->isOpen().get()) {
          noteSwitcher_->setIsOpen(false);
          return;
        }
        if (commandPalette_) commandPalette_->setIsOpen(false);
        noteSwitcher_->open();
      };
    case AppAction::showCommandPalette:
      return [this] {
        if (!commandPalette_) return;
        if (commandPalette_->isOpen().get()) {
          commandPalette_->setIsOpen(false);
          return;
        }
        if (noteSwitcher_) noteSwitcher_->setIsOpen(false);
        commandPalette_->open();
      };
    case AppAction::findInText:
      // While the browser is shown, Find searches the notes.
      return [this, find = findEntry("findInText")] {
        if (controller_->isBrowsing.get() && browserModel_) {
          browserModel_->findAction();
          return;
        }
        find();
      };
    case AppAction::findNext:
      return findEntry("findNext");
    case AppAction::findPrevious:
      return findEntry("findPrevious");
    case AppAction::openReferenceWindow:
      return [this] {
        if (actions_) actions_->openReferenceWindow();
      };
    case AppAction::showCheatSheet:
      return [this] { actions_->showCheatSheet(); };
    default:
      // Not built yet (browsers, settings, palette, export, reference window, today's note,
      // capture): the action stays disabled.
      return std::nullopt;
  }
}

std::optional<bool> MainWindow::stateOf(AppAction action) const {
  switch (action) {
    case AppAction::toggleRenderedPane:
      return controller_->showRenderedPane();
    case AppAction::toggleTextPane:
      return controller_->showTextPane();
    case AppAction::browseNotes:
      return controller_->isBrowsing.get();
    case AppAction::showSettings:
      return controller_->isShowingSettings.get();
    case AppAction::showCheatSheet:
      return controller_->isShowingCheatSheet.get();
    default:
      return std::nullopt;
  }
}

void MainWindow::buildActions() {
  for (const WindowActionSpec& spec : windowActionSpecs()) {
    if (spec.kind == WindowActionKind::stringParameter) {
      auto action = add_action_with_parameter(
          spec.name, Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& parameter) {
            if (!markupEditor_) return;
            const auto command =
                Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter);
            markupEditor_->formatEditorCommand(command.get().raw());
          });
      action->set_enabled(true);
      continue;
    }
    if (!spec.command) {
      if (spec.name == goBackActionName) buildGoBackAction();
      continue;
    }
    const AppAction command = *spec.command;
    std::optional<std::function<void()>> handler = handlerFor(command);
    Glib::RefPtr<Gio::SimpleAction> action;
    if (spec.kind == WindowActionKind::toggle) {
      action = Gio::SimpleAction::create_bool(spec.name, stateOf(command).value_or(false));
      action->signal_activate().connect([this, handler](const Glib::VariantBase&) {
        if (handler) (*handler)();
        refreshActionStates();
      });
      toggleActions_[command] = action;
    } else {
      action = Gio::SimpleAction::create(spec.name);
      action->signal_activate().connect([handler](const Glib::VariantBase&) {
        if (handler) (*handler)();
      });
    }
    action->set_enabled(handler.has_value());
    add_action(action);
  }
}

void MainWindow::registerPaletteActions() {
  if (!paletteRegistry_) return;
  for (const WindowActionSpec& spec : windowActionSpecs()) {
    if (!spec.command || !handlerFor(*spec.command)) continue;
    // The editor pane offers its find commands itself, while it is on screen.
    if (isPaneOfferedAction(*spec.command)) continue;
    const std::string name = spec.name;
    if (*spec.command >= AppAction::jumpToPinnedNote1 &&
        *spec.command <= AppAction::jumpToPinnedNote9) {
      // Offered while the slot holds a note, under that note's title.
      const PaletteEntry entry = pinnedNotePaletteEntry(
          *spec.command, [this](int64_t slot) { actions_->selectPinnedNote(slot); },
          [this](int64_t slot) -> std::optional<kf::Text> {
            const auto pinned = controller_->noteListVM().pinnedNotesForSlots();
            if (slot < 0 || slot >= static_cast<int64_t>(pinned.size())) return std::nullopt;
            return pinned[static_cast<size_t>(slot)].title;
          });
      paletteRegistry_->registerAction(*spec.command, entry);
      continue;
    }
    // Through the window action, so the palette runs what the menu and the shortcut run, and
    // only while the action is enabled.
    paletteRegistry_->registerAction(*spec.command,
                                     {.handler =
                                          [this, name] {
                                            if (const auto action = lookup_action(name))
                                              action->activate();
                                          },
                                      .isEnabled =
                                          [this, name] {
                                            const auto action = lookup_action(name);
                                            return action && action->get_enabled();
                                          },
                                      .titleOverride = {}});
  }
}

void MainWindow::offerPanePaletteEntries() {
  if (!paletteRegistry_ || !paneModel_ || !paneView_) return;
  std::vector<AppAction> actions;
  std::map<AppAction, editor::PanePaletteEntry> entries;
  for (editor::PanePaletteEntry& entry : paneModel_->paletteEntries()) {
    const auto action = shortcuts::appActionFromRawValue(entry.action);
    if (!action) continue;
    actions.push_back(*action);
    entries.emplace(*action, std::move(entry));
  }
  auto modifier = std::make_shared<palette::PaletteBulkActionsModifier>(
      paletteRegistry_, std::move(actions),
      [entries = std::move(entries)](AppAction action) -> PaletteEntry {
        const editor::PanePaletteEntry& entry = entries.at(action);
        return {.handler = entry.handler, .isEnabled = entry.isEnabled, .titleOverride = {}};
      });
  palette::ui::offerWhileMapped(*Glib::wrap(paneView_->widget()), std::move(modifier));
}

void MainWindow::buildGoBackAction() {
  auto action = Gio::SimpleAction::create(std::string(goBackActionName));
  action->signal_activate().connect([this](const Glib::VariantBase&) { controller_->goBack(); });
  // Insensitive while no followed link left a note to return to.
  action->set_enabled(controller_->canGoBack.get());
  connections_.push_back(controller_->canGoBack.changed().connect(
      [this, action] { action->set_enabled(controller_->canGoBack.get()); }));
  add_action(action);
}

void MainWindow::installAccelerators(Gtk::Application& application,
                                     const shortcuts::ShortcutStore& store) {
  application.set_accels_for_action("win." + std::string(goBackActionName),
                                    {Glib::ustring(std::string(goBackAccelerator))});
  for (const MenuSpec& menu : windowMenuBar()) {
    for (const auto& section : menu.sections) {
      for (const MenuItemSpec& item : section) {
        if (!item.command) continue;
        const auto combo = store.effectiveBinding(*item.command);
        const auto accelerator = combo ? gtkAccelerator(*combo) : std::nullopt;
        application.set_accels_for_action(
            item.detailedAction,
            accelerator ? std::vector<Glib::ustring>{*accelerator} : std::vector<Glib::ustring>{});
      }
    }
  }
}

void MainWindow::refreshPasteActions() {
  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
  // Text in any of the forms GDK turns into a string.
  const bool hasText = gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) ||
                       gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8") ||
                       gdk_content_formats_contain_mime_type(formats, "text/plain");
  for (const WindowActionSpec& spec : windowActionSpecs()) {
    if (spec.command != AppAction::pasteAsTable && spec.command != AppAction::pasteAndMatchStyle) {
      continue;
    }
    auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(lookup_action(spec.name));
    if (action) action->set_enabled(hasText && editorHost_ != nullptr);
  }
}

void MainWindow::refreshPrintActions() {
  const bool active = controller_->renderHost() != nullptr &&
                      controller_->renderHost()->activeRenderInstance() != nullptr;
  for (const AppAction command :
       {AppAction::printNote, AppAction::savePDF, AppAction::exportNote}) {
    auto action =
        std::dynamic_pointer_cast<Gio::SimpleAction>(lookup_action(windowActionName(command)));
    if (action) action->set_enabled(active);
  }
}

void MainWindow::refreshActionStates() {
  for (const auto& [command, action] : toggleActions_) {
    const bool state = stateOf(command).value_or(false);
    action->change_state(Glib::Variant<bool>::create(state));
  }
}

}  // namespace kestrow::window::ui
