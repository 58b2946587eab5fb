#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdk/gdk.h>
#include <giomm/simpleaction.h>
#include <glibmm/wrap.h>
#include <gtkmm/application.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/shortcuttrigger.h>
#include <gtkmm/windowhandle.h>
#include <webkit/webkit.h>

#include "app/commands/menu/FocusedCommands.h"
#include "app/commands/menu/ui/AppMenuBar.h"
#include "app/commands/menu/ui/EditingTargets.h"
#include "app/commands/menu/ui/MenuBarTitles.h"
#include "app/commands/ui/FocusedValuePublishing.h"
#include "app/editor/EditorViewModel.h"
#include "app/editor/bridge/ui/EditorBridge.h"
#include "app/editor/pane/EditorPaneModel.h"
#include "app/editor/pane/MarkupEditor.h"
#include "app/editor/pane/ui/EditorPaneView.h"
#include "app/editor/pane/ui/X11WindowLevel.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/notelist/browser/ui/NoteBrowserView.h"
#include "app/palette/CommandPaletteModel.h"
#include "app/palette/PaletteActionModifier.h"
#include "app/palette/PaletteActionRegistry.h"
#include "app/palette/ui/PaletteWhileMapped.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/switcher/model/NoteSwitcherModel.h"
#include "app/window/MainWindowActions.h"
#include "app/window/WindowCommands.h"
#include "app/window/gestures/linux/GtkWindowGestures.h"
#include "app/window/host/BridgeWindowEditorHost.h"
#include "app/window/host/NoteWindowRenderHost.h"
#include "app/window/ui/MainWindow.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"

// The main window's menu bar, the values it publishes for the application's menus, and the
// commands it offers the palette through the same values.
namespace kestrow::window::ui {

using shortcuts::AppAction;
namespace cmd = commands;

namespace {

// The commands the editor pane offers the palette from its own entries.
bool isPaneOfferedAction(AppAction action) {
  return action == AppAction::findInText || action == AppAction::findNext ||
         action == AppAction::findPrevious;
}

bool isEditorCommand(AppAction action) {
  const auto& commands = editorCommandActions();
  return std::find(commands.begin(), commands.end(), action) != commands.end();
}

}  // namespace

void MainWindow::buildMenuBar() {
  // The window shows the application's menus in a bar of its own, beside the corner of the
  // window controls, in place of the toolkit's.
  set_show_menubar(false);
  commands::ui::markOwnMenuBar(GTK_WINDOW(gobj()));
  auto* menuBar = Gtk::make_managed<Gtk::PopoverMenuBar>(
      Glib::wrap(G_MENU_MODEL(commands::ui::applicationMenuModel()), true));
  menuBar->set_hexpand(true);
  gtk_accessible_update_property(
      GTK_ACCESSIBLE(menuBar->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
      kf::toUtf8(kf::tr("Menu bar", "Accessibility label of the window's menu bar")).c_str(), -1);
  commands::ui::lightMenuTitlesOnlyWhileOpen(GTK_WIDGET(menuBar->gobj()));
  // The bar's empty stretch drags the window, as a title bar would; the controls' corner is
  // kept free. Its double-click is the window's monitor's alone, so that it acts once and by
  // the monitor's rules.
  auto* handle = Gtk::make_managed<Gtk::WindowHandle>();
  auto* row = Gtk::make_managed<Gtk::Box>();
  auto* cornerSpace = Gtk::make_managed<Gtk::Box>();
  cornerSpace->set_size_request(static_cast<int>(MainWindowController::titleBarHoverZoneWidth), -1);
  row->append(*cornerSpace);
  row->append(*menuBar);
  handle->set_child(*row);
  platform::leaveDoubleClickToMonitor(*handle, {row, cornerSpace, menuBar});
  column_.prepend(*handle);
}

std::shared_ptr<cmd::FocusedValueScope> MainWindow::publishingScope(GtkWidget* widget) {
  auto scope = cmd::ui::focusedValueScope(widget);
  if (std::find(publishedScopes_.begin(), publishedScopes_.end(), scope) ==
      publishedScopes_.end()) {
    publishedScopes_.push_back(scope);
  }
  return scope;
}

void MainWindow::publishFocusedValues() {
  rootValues_ = publishingScope(GTK_WIDGET(gobj()));
  cmd::FocusedValueScope& root = *rootValues_;
  root.publishComputed<cmd::SelectedNoteKey>([this] { return controller_->currentNote; });
  root.publishComputed<cmd::EnvironmentFocusedKey>(
      [this]() -> std::optional<std::shared_ptr<shell::AppEnvironment>> {
        const auto& lifecycle = controller_->vaultLifecycle();
        if (!lifecycle || !lifecycle->environment()) return std::nullopt;
        return lifecycle->environment();
      });
  root.publishComputed<cmd::NoteListVMKey>(
      [this]() -> std::optional<std::shared_ptr<notelist::NoteListViewModel>> {
        if (auto list = controller_->noteListVMHandle().lock()) return list;
        return std::nullopt;
      });
  root.publish<cmd::BrowseNotesKey>(
      {.get = [this] { return controller_->isBrowsing.get(); },
       .set = [this](bool browsing) { actions_->setBrowsingFromMenus(browsing); }});
  root.publish<cmd::ShowSettingsKey>(
      {.get = [this] { return controller_->isShowingSettings.get(); },
       .set =
           [this](bool shown) {
             if (shown == controller_->isShowingSettings.get()) return;
             if (shown) {
               actions_->showSettings();
             } else {
               actions_->closeSettings();
             }
           }});
  // The palette and the switcher never show together: opening one closes the other.
  root.publish<cmd::ShowCommandPaletteKey>(
      {.get = [this] { return commandPalette_ && commandPalette_->isOpen().get(); },
       .set =
           [this](bool open) {
             if (!commandPalette_) return;
             if (!open) {
               commandPalette_->setIsOpen(false);
               return;
             }
             if (noteSwitcher_) noteSwitcher_->setIsOpen(false);
             if (!commandPalette_->isOpen().get()) commandPalette_->open();
           }});
  root.publish<cmd::ShowNoteSwitcherKey>(
      {.get = [this] { return noteSwitcher_ && noteSwitcher_->isOpen().get(); },
       .set =
           [this](bool open) {
             if (!noteSwitcher_) return;
             if (!open) {
               noteSwitcher_->setIsOpen(false);
               return;
             }
             if (commandPalette_) commandPalette_->setIsOpen(false);
             if (!noteSwitcher_->isOpen().get()) noteSwitcher_->open();
           }});
  root.publish<cmd::CreateNoteKey>([this] { actions_->newNote(); });
  root.publish<cmd::OpenTodaysNoteKey>([this] { actions_->openTodaysNote(); });
  root.publish<cmd::ImportNoteKey>([this] { actions_->importNote(); });
  root.publish<cmd::ShowCheatSheetKey>([this] { actions_->showCheatSheet(); });
  root.publish<cmd::RestoreTutorialNoteKey>([this] { actions_->restoreTutorialNote(); });
  root.publish<cmd::BrowseMediaKey>([this] { controller_->swapToMedia(); });
  // Export, print and PDF act on the active rendered note: offered while there is one.
  const auto whileRendered = [this](std::function<void()> run) {
    return [this, run = std::move(run)]() -> std::optional<cmd::FocusedAction> {
      const auto& host = controller_->renderHost();
      if (!host || host->activeRenderInstance() == nullptr) return std::nullopt;
      return run;
    };
  };
  root.publishComputed<cmd::ExportNoteKey>(whileRendered([this] { actions_->exportNote(); }));
  root.publishComputed<cmd::PrintNoteKey>(whileRendered([this] { actions_->printNote(); }));
  root.publishComputed<cmd::SavePDFKey>(whileRendered([this] { actions_->savePDF(); }));
  root.publish<cmd::ToggleRenderedPaneKey>([this] { actions_->toggleRenderedPane(); });
  root.publish<cmd::ToggleTextPaneKey>([this] { actions_->toggleTextPane(); });
  root.publish<cmd::CollapseAllSectionsKey>([this] { actions_->collapseAllSections(); });
  root.publish<cmd::ExpandAllSectionsKey>([this] { actions_->expandAllSections(); });
  root.publish<cmd::RestartTimersKey>([this] { actions_->restartTimers(); });
  // Only where the window manager can keep windows above others (X11): elsewhere the setting
  // would change nothing.
  if (editor::ui::X11WindowLevel::isSupported()) {
    root.publish<cmd::PinWindowOnTopKey>([this] {
      // The pane applies the level to the windows as it flips the setting.
      if (paneModel_) {
        paneModel_->togglePinnedOnTop();
      } else {
        actions_->pinWindowOnTop();
      }
    });
  }
  root.publish<cmd::OpenVaultSettingsKey>(
      [this] { actions_->openSettings(settings::SettingsTab::storage); });
  root.publish<cmd::OpenSettingsToShortcutsKey>(
      [this] { actions_->openSettings(settings::SettingsTab::shortcuts); });
  root.publish<cmd::PinNoteKey>([this] { actions_->pinNote(); });
  root.publish<cmd::PinNoteToSlotKey>([this](int64_t slot) { actions_->pinNoteToSlot(slot); });
  root.publish<cmd::ToggleAppearanceControlsKey>([this] { actions_->toggleAppearanceControls(); });
  root.publish<cmd::RenameNoteKey>([this] { actions_->renameNote(); });
  root.publish<cmd::DuplicateNoteKey>([this] { actions_->duplicateNote(); });
  root.publish<cmd::DeleteNoteKey>([this] { actions_->deleteNote(); });
  root.publish<cmd::SquashNoteKey>([this] { actions_->squashNote(); });
  root.publish<cmd::OpenReferenceWindowKey>([this] { actions_->openReferenceWindow(); });
  root.publish<cmd::CopySourceKey>([this] { actions_->copySource(); });
  root.publish<cmd::CopyRenderedKey>([this] { actions_->copyRendered(); });
  // The paste commands need the editor shown, as the other editor commands do, and text on the
  // clipboard.
  const auto whilePastable = [this](std::function<void()> run) {
    return [this, run = std::move(run)]() -> std::optional<cmd::FocusedAction> {
      if (!clipboardHasText_ || !editorHost_ || !actions_->isEditorShown()) return std::nullopt;
      return run;
    };
  };
  root.publishComputed<cmd::PasteAsTableKey>(whilePastable([this] { actions_->pasteAsTable(); }));
  root.publishComputed<cmd::PasteAndMatchStyleKey>(
      whilePastable([this] { actions_->pasteAndMatchStyle(); }));
  // Keys typed just before these go to the note they were typed into.
  root.publish<cmd::SelectPreviousNoteKey>(
      [this] { switchBarrier_->run([this] { actions_->selectPreviousNote(); }); });
  root.publish<cmd::SelectNextNoteKey>(
      [this] { switchBarrier_->run([this] { actions_->selectNextNote(); }); });
  root.publish<cmd::SelectPinnedNoteKey>([this](int64_t position) {
    switchBarrier_->run([this, position] { actions_->selectPinnedNote(position); });
  });
  root.publish<cmd::VaultChangedKey>([this] { actions_->vaultChanged(); });
  root.publish<cmd::MediaStorageChangedKey>([this] { actions_->mediaStorageChanged(); });
  // What the values above read that changes without a publish.
  const auto invalidate = [this] {
    if (rootValues_) rootValues_->invalidate();
  };
  connections_.push_back(controller_->editorVM()->noteVaultPath.changed().connect(invalidate));
  connections_.push_back(controller_->isShowingSettings.changed().connect(invalidate));
  connections_.push_back(controller_->isBrowsing.changed().connect(invalidate));
  connections_.push_back(controller_->isMediaBrowsing.changed().connect(invalidate));
  if (const auto host = noteRenderHost_.lock()) {
    connections_.push_back(host->host().activeVaultPath.changed().connect(invalidate));
  }
}

void MainWindow::publishEditorValues() {
  // The find bar's model while the focus is in the pane (its page or its find field).
  publishingScope(paneView_->widget())->publish<cmd::FindBarVMKey>(paneModel_->sharedFindBar());
  // The formatting toggles while the focus is in the page.
  GtkWidget* webView = GTK_WIDGET(bridge_->webView());
  publishingScope(webView)->publish<cmd::FormatEditorCommandKey>([this](AppAction action) {
    if (markupEditor_ && shortcuts::isFormatCommand(action)) {
      markupEditor_->formatEditorCommand(shortcuts::rawValue(action));
    }
  });
  // The Edit menu's standard items: the page's own history, the web view's clipboard (a paste
  // goes through the rich paste first, as Ctrl+V does).
  cmd::ui::attachEditingTarget(webView, [this, webView](cmd::StandardCommands::Edit command) {
    auto* view = WEBKIT_WEB_VIEW(webView);
    switch (command) {
      case cmd::StandardCommands::Edit::undo:
        bridge_->outbound().dispatchEditCommand({.kind = editor::EditCommandPayload::Kind::undo});
        return true;
      case cmd::StandardCommands::Edit::redo:
        bridge_->outbound().dispatchEditCommand({.kind = editor::EditCommandPayload::Kind::redo});
        return true;
      case cmd::StandardCommands::Edit::cut:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
        return true;
      case cmd::StandardCommands::Edit::copy:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
        return true;
      case cmd::StandardCommands::Edit::paste:
        if (editorHost_) {
          std::shared_ptr<WebKitWebView> held(WEBKIT_WEB_VIEW(g_object_ref(view)),
                                              [](WebKitWebView* kept) { g_object_unref(kept); });
          editorHost_->host()->paste(false, [held] {
            webkit_web_view_execute_editing_command(held.get(), WEBKIT_EDITING_COMMAND_PASTE);
          });
        } else {
          webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
        }
        return true;
      case cmd::StandardCommands::Edit::selectAll:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        return true;
    }
    return false;
  });
  if (rootValues_) rootValues_->invalidate();
}

void MainWindow::withdrawFocusedValues() {
  for (const auto& scope : publishedScopes_) scope->withdrawAll();
  publishedScopes_.clear();
  rootValues_.reset();
}

void MainWindow::registerPaletteActions() {
  if (!paletteRegistry_) return;
  // The window's own commands, as the menus run them on this window's values.
  for (const AppAction action : shortcuts::allAppActions()) {
    if (isPaneOfferedAction(action) || isEditorCommand(action)) continue;
    if (action >= AppAction::jumpToPinnedNote1 && action <= AppAction::jumpToPinnedNote9) {
      // Offered while the slot holds a note, under that note's title.
      const PaletteEntry entry = pinnedNotePaletteEntry(
          action, [this](int64_t slot) { actions_->selectPinnedNote(slot); },
          [this](int64_t slot) { return actions_->pinnedNoteTitle(slot); });
      paletteRegistry_->registerAction(action, entry);
      continue;
    }
    if (!cmd::focusedCommand(action, {}, *settings_)) continue;
    paletteRegistry_->registerAction(
        action, {.handler =
                     [this, action] {
                       const auto command = cmd::focusedCommand(action, windowValues(), *settings_);
                       if (command && command->isEnabled) command->run();
                     },
                 .isEnabled =
                     [this, action] {
                       const auto command = cmd::focusedCommand(action, windowValues(), *settings_);
                       return command && command->isEnabled;
                     },
                 .titleOverride = {}});
  }
  // The editor page's commands, while a note is shown in the text pane.
  for (const AppAction action : editorCommandActions()) {
    paletteRegistry_->registerAction(action, actions_->makeEditorCommandEntry(action));
  }
}

cmd::FocusedValues MainWindow::windowValues() const {
  return cmd::FocusedValues(rootValues_ ? cmd::FocusedValues::Chain{rootValues_}
                                        : cmd::FocusedValues::Chain{});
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
  action->signal_activate().connect(
      [this](const Glib::VariantBase&) { switchBarrier_->run([this] { controller_->goBack(); }); });
  // Insensitive while no followed link left a note to return to.
  action->set_enabled(controller_->canGoBack.get());
  connections_.push_back(controller_->canGoBack.changed().connect(
      [this, action] { action->set_enabled(controller_->canGoBack.get()); }));
  add_action(action);
  // The key of an insensitive action goes on to the focused widget, and the editor page moves
  // the caret to the note's start on Alt+Left: while there is nothing to go back to, the key
  // does nothing, as the greyed menu item does.
  auto keys = Gtk::ShortcutController::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->add_shortcut(Gtk::Shortcut::create(
      Gtk::ShortcutTrigger::parse_string("<Alt>Left"),
      Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        return !controller_->canGoBack.get();
      })));
  add_controller(keys);
}

void MainWindow::refreshPasteValues() {
  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
  // Text in any of the forms GDK turns into a string.
  const bool hasText = gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) ||
                       gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8") ||
                       gdk_content_formats_contain_mime_type(formats, "text/plain");
  if (hasText == clipboardHasText_) return;
  clipboardHasText_ = hasText;
  if (rootValues_) rootValues_->invalidate();
}

}  // namespace kestrow::window::ui
