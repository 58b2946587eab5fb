/*
 * Swaps the views of one window in three places: the text slot holds the editor or one of two
 * browsers, the rendered slot holds the multiplexed pane, and the settings take the place of the
 * whole split. Toolbar and row callbacks call the controller or the window's actions; the methods
 * here then read the controller's state, build or drop views, set visibility and hand the keyboard
 * focus to the focus coordinator. updateRenderedPane gathers the editor's, browsers' and
 * controller's state into one set of inputs for the rendered pane. A replacement focus target is
 * released before focus is requested again, and a view leaves its container before it is
 * destroyed. Escape entries carry the window's address, which keeps the entries of two windows
 * apart.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <webkit/webkit.h>

#include "app/automation/ui/AutomationSettingsSection.h"
#include "app/commands/FocusedValueKeys.h"
#include "app/commands/FocusedValueScope.h"
#include "app/editor/EditorViewModel.h"
#include "app/editor/TextEquivalence.h"
#include "app/editor/bridge/ui/EditorBridge.h"
#include "app/editor/host/ui/EditorViewServices.h"
#include "app/editor/pane/EditorPaneModel.h"
#include "app/editor/pane/MarkupEditor.h"
#include "app/editor/pane/host/EditorViewModelBinding.h"
#include "app/editor/pane/host/HostEditorPage.h"
#include "app/editor/pane/ui/EditorPaneView.h"
#include "app/editor/pane/ui/X11WindowLevel.h"
#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/settings/ExportDestinationListModel.h"
#include "app/export/settings/ExportShortcutText.h"
#include "app/export/settings/ui/ExportSettingsPanel.h"
#include "app/media/OrphanedMediaCleanup.h"
#include "app/mediabrowser/ui/MediaBrowserView.h"
#include "app/mediabrowser/ui/MediaPreviewView.h"
#include "app/notelist/browser/BrowserItems.h"
#include "app/notelist/browser/BrowserKeyHandlers.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/notelist/browser/ui/NoteBrowserView.h"
#include "app/rendered/host/HostSettingsFollower.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/multiplex/ui/MultiplexedRenderedPane.h"
#include "app/rendered/multiplex/ui/RenderedNoteSubtree.h"
#include "app/rendered/pane/ui/RenderedPaneView.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/settings/ExternalURL.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "app/rendered/tables/TableCellPorts.h"
#include "app/rendered/toolbar/RenderedPaneToolbarModel.h"
#include "app/rendered/toolbar/ui/VaultRenderedPaneToolbar.h"
#include "app/settings/data/StorageSettingsPanel.h"
#include "app/settings/data/ui/StorageSettingsPanelView.h"
#include "app/settings/general/UpdateChecker.h"
#include "app/settings/general/ui/GeneralSettingsPanel.h"
#include "app/settings/linux/DbusNotificationPermission.h"
#include "app/settings/linux/PangoFontFamilies.h"
#include "app/settings/markup/host/RenderedNotesDisplayHost.h"
#include "app/settings/markup/ui/DisplaySettingsPanelView.h"
#include "app/settings/ui/InlineSettingsView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/AutomationPolicy.h"
#include "app/shell/BundleInfo.h"
#include "app/shell/DismissStack.h"
#include "app/shell/ExportService.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/linux/GtkNoteFilePanels.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/shortcuts/linux/DesktopGlobalHotKeys.h"
#include "app/shortcuts/ui/ShortcutsSettingsPanel.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "app/themes/linux/GioFolderRevealer.h"
#include "app/themes/ui/DesktopMotion.h"
#include "app/timers/PaneTimerServices.h"
#include "app/timers/TimerActivity.h"
#include "app/timers/notifications/TimerNotificationScheduler.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/window/MainWindowActions.h"
#include "app/window/WindowCommands.h"
#include "app/window/host/BridgeWindowEditorHost.h"
#include "app/window/host/NoteWindowRenderHost.h"
#include "app/window/ui/MainWindow.h"
#include "app/window/ui/SplitPaneView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/Paths.h"
#include "platform/base/Task.h"

// The main window's panes and chrome: the editor pane over the page once the editor host is
// built, the rendered side over the window's render host (or a widget of the caller's), which of
// them show, the minimum size and background that follow the settings, the window controls shown
// while the pointer rests in the corner, and the modes and pane panels registered for Escape.
namespace kestrow::window::ui {

namespace {

// Every note of the open vault in `format`, zipped into one archive in the temporary folder.
kf::Task<kf::Expected<exporting::MassExportOutcome, exporting::MassExportError>> exportVault(
    std::weak_ptr<shell::AppEnvironment> weak, rendered::CopyFormat format,
    std::function<void(const kf::Text&)> progress) {
  // Held for the whole run: the notes and their cache stay while the archive is made.
  const std::shared_ptr<shell::AppEnvironment> environment = weak.lock();
  // A vault closed before the run begins gives an error result, so the caller can tell it from an
  // archive of no notes.
  if (!environment) {
    co_return kf::unexpected(exporting::MassExportError{.description = "The vault is closed."});
  }
  exporting::MassExportService service({
      .notes = [environment] { return environment->vaultStore().notes().get(); },
      .parsedNotes = environment->parsedNoteCache().get(),
      .inlineFormattingDisabled = environment->parseSettings().inlineFormattingDisabled(),
      .prefixMapping = environment->currentPrefixMapping(),
      .vaultURL = environment->vaultManager()->vaultURL(),
  });
  // The service is a local of this coroutine, so it lives in the coroutine's frame until the
  // awaited export has finished; returning the task without awaiting it would destroy the service
  // too early.
  auto running = service.exportAll(format, std::move(progress));
  co_return co_await std::move(running);
}

// The theme's window background, behind the menu bar, the editor's title and the panes' divider.
// A named system colour is taken in the theme's own appearance, light or dark.
kf::Rgba themeWindowBackground() {
  const themes::Theme theme = themes::ThemeManager::shared().currentTheme();
  return themes::drawnColor(theme.windowBackground, theme.isDark ? themes::ColorAppearance::dark
                                                                 : themes::ColorAppearance::light);
}

}  // namespace

// A key without a branch here changes nothing in these panes. The views are tested for null
// because the panes, browsers and settings are built at different times, and a setting can change
// before they exist or after they are gone.
void MainWindow::settingChanged(const std::string& key) {
  if (key == "showRenderedPane" || key == "showTextPane") {
    applyPaneVisibility();
    applyMinimumSize();
    // The toolbars learn which panes show through callbacks such as showRenderedPane and
    // isTextPaneShown, so they have to be told to ask again once the panes have changed.
    if (toolbarModel_) toolbarModel_->refresh();
    if (paneView_) paneView_->refreshToolbar();
    if (mediaBrowserView_) mediaBrowserView_->refreshToolbar();
  } else if (key == "windowOpacity") {
    applyOpacity();
    if (browserView_) browserView_->setWindowOpacity(controller_->windowOpacity());
    if (settingsView_) settingsView_->applyBackground();
  } else if (key == "windowPinnedOnTop") {
    if (paneModel_) paneModel_->pinnedOnTopChanged(settings_->storedBool(key).value_or(false));
    if (paneView_) paneView_->refreshToolbar();
  } else if (key == "exportDestinations") {
    // The toolbar model's exportDestinationNames callback returns this stored copy, so it is
    // renewed before the refresh; in the other order the toolbar would draw the old names.
    exportDestinationNames_ = actions_->exportDestinationNames();
    if (toolbarModel_) toolbarModel_->refresh();
  }
}

void MainWindow::applyPaneVisibility() {
  if (!split_) return;
  // The split still has the old arrangement while the controller already has the new one. Both are
  // read before setPaneVisibility; read afterwards they would be equal and a pane coming back
  // would go unnoticed. Showing the text pane beside the rendered one, for instance, gives before
  // {false, true} and after {true, true}.
  const PaneShowing before{.text = split_->showsTextPane(),
                           .rendered = split_->showsRenderedPane()};
  const PaneShowing after{.text = controller_->showTextPane(),
                          .rendered = controller_->showRenderedPane()};
  // Taken before the panes change, since hiding a widget can move the keyboard focus out of it.
  // The slot itself and anything inside it both count as the rendered pane.
  const Gtk::Widget* focus = get_focus();
  const bool focusInRenderedPane =
      focus != nullptr && (focus == &renderedSlot_ || focus->is_ancestor(renderedSlot_));
  split_->setPaneVisibility(after.text, after.rendered);
  if (textPaneTakesFocus(before, after, focusInRenderedPane) && controller_->focusCoordinator) {
    controller_->focusCoordinator->requestFocus(editor::EditorFocusCoordinator::Reason::remount);
  }
}

// Runs once, on the first browse: browsingChanged calls it only while browserView_ is null, and
// the browser is hidden rather than destroyed afterwards. The rename service, the prewarm hook and
// the theme connection are therefore also set up once here.
void MainWindow::makeNoteBrowser() {
  notelist::browser::NoteBrowserModel::Bindings bindings{
      .viewModel = &controller_->noteListVM(),
      .highlightedVaultPath = &controller_->highlightedVaultPath,
      .pendingRenameVaultPath = &controller_->pendingRenameVaultPath,
      .pendingDeleteVaultPath = &controller_->pendingDeleteVaultPath,
      .onSelect =
          [this](const kf::Text& vaultPath) {
            // Set before the controller is asked to leave the browser, because applyTextSlot reads
            // and clears the flag when the view changes. Set afterwards, it would be left for some
            // later, unrelated transition. The other callbacks that set it keep the same order.
            toolbarVisibleOnTransition_ = true;
            controller_->selectNote(vaultPath);
          },
      .flushBeforeCopy =
          [this] {
            // Pending edits are flushed first, so the session state recorded next already includes
            // the latest typing.
            controller_->editorVM()->flushPendingChanges();
            controller_->editorVM()->recordSessionState();
          },
      .saveCopy = [this](kf::Text text,
                         kf::Text title) { saveNoteCopy(std::move(text), std::move(title)); },
      .openReference =
          [this](const kf::Text& vaultPath) {
            const auto& open = controller_->environment().openWindow;
            // As the menu's command: a request while the window is on its way opens no second.
            if (!open || !openingReferenceWindows().insert(vaultPath).second) return;
            // The path stays in the set only while this call runs, so a second request arriving
            // meanwhile finds insert().second false and returns. Erasing it afterwards lets the
            // note be opened again later. When there is no open function the test above stops
            // before inserting, so no entry is left behind.
            open("reference", kf::toUtf8(vaultPath));
            openingReferenceWindows().erase(vaultPath);
          },
      // The palette and the switcher keep Return and the arrows while they are open.
      .isAnyOverlayOpen =
          [this] {
            return (commandPalette_ && commandPalette_->isOpen().get()) ||
                   (noteSwitcher_ && noteSwitcher_->isOpen().get());
          },
      // The user's key for "Jump to Pinned Note n", as the menus write it.
      .pinHotkeyDisplay = [](int64_t slot) -> std::optional<kf::Text> {
        if (slot < 1 || slot > 9) return std::nullopt;
        // Relies on the nine jump actions being consecutive enumerators in slot order: slot 1 adds
        // 0 and slot 3 adds 2 to jumpToPinnedNote1. An enumerator inserted between them would make
        // the rows show the keys of other actions. Slots outside 1 to 9 were turned away above, so
        // the cast stays within the run.
        const auto action = static_cast<shortcuts::AppAction>(
            static_cast<int64_t>(shortcuts::AppAction::jumpToPinnedNote1) + slot - 1);
        const auto combo = shortcuts::ShortcutStore::shared().effectiveBinding(action);
        // A jump the user has left without a key yields no text, so the row has no shortcut to
        // show.
        if (!combo) return std::nullopt;
        return kf::toUtf16(combo->displayString());
      },
      .sharedViewModel = controller_->noteListVMHandle(),
  };
  // The browser renames through the list, which asks the bound vault's rename service.
  controller_->noteListVM().renameService = [this]() -> editor::NoteRenameService* {
    // Looked up at each rename and not captured once, so that a vault bound later brings its own
    // service. Without dependencies the list gets null.
    const auto& deps = controller_->editorVM()->deps.get();
    return deps ? deps->noteRenameService.get() : nullptr;
  };
  // The view below is given a reference to this model, so the model is made first.
  browserModel_ = std::make_unique<notelist::browser::NoteBrowserModel>(std::move(bindings));
  // Asks for the model at the time of the call, which gives no answer, as distinct from an empty
  // list, while there is no browser model.
  controller_->prewarmState.shownVaultPaths = [this] {
    return browserModel_ ? browserModel_->shownVaultPaths() : std::nullopt;
  };
  browserView_ = std::make_unique<notelist::browser::ui::NoteBrowserView>(
      *browserModel_, themes::ThemeManager::shared().currentTheme(),
      notelist::browser::ui::BrowserToolbarActions{
          .onShowSettings = [this] { actions_->showSettings(); },
          .onCancel =
              [this] {
                toolbarVisibleOnTransition_ = true;
                controller_->cancelBrowse();
              },
          // The File menu's import: a file chosen, imported into the vault and opened there.
          .onOpenFile = [this] { actions_->importAndOpenNote(); },
          .onToggleRenderedPane = [this] { actions_->toggleRenderedPane(); },
          .showRenderedPane = [this] { return controller_->showRenderedPane(); },
          .onBrowseMedia = [this] { controller_->swapToMedia(); },
      });
  browserView_->setWindowOpacity(controller_->windowOpacity());
  // Enters the slot hidden, so that it does not share the space with the editor; applyTextSlot
  // shows it when browsing is on.
  browserView_->set_visible(false);
  textSlot_.append(*browserView_);
  // "Find…" searches the notes while the keyboard focus is in the browser; with the focus in
  // another pane it is that pane's find. A hidden browser publishes nothing.
  publishingScope(GTK_WIDGET(browserView_->gobj()))
      ->publish<commands::BrowserFindToggleKey>([this] {
        if (browserModel_) browserModel_->findAction();
      });
  connections_.push_back(themes::ThemeManager::shared().currentThemeChanged().connect([this] {
    if (browserView_) browserView_->setTheme(themes::ThemeManager::shared().currentTheme());
  }));
}

// Keeps the file panels and the export service together, because the service is built from the
// panels. Members are initialised in the order they are declared and destroyed in reverse, so
// `panels` has to stay above `service`.
struct MainWindow::NoteCopySaving {
  explicit NoteCopySaving(MainWindow& window)
      : panels([&window]() -> Gtk::Window* { return &window; }), service(panels) {}
  platform::GtkNoteFilePanels panels;
  shell::ExportService service;
};

void MainWindow::saveNoteCopy(kf::Text text, kf::Text title) {
  // Made at the first copy and reused for later ones. The panels get their parent through a
  // function that refers to this window.
  if (!noteCopySaving_) noteCopySaving_ = std::make_shared<NoteCopySaving>(*this);
  // The lambda carries a raw pointer and spawnMain a weak one, so a save under way does not by
  // itself keep the panels, and their reference to the window, alive. The text and title are moved
  // into the lambda because they must outlast this call. The result is dropped: neither success
  // nor failure is reported from here.
  kf::spawnMain(std::weak_ptr(noteCopySaving_),
                [saving = noteCopySaving_.get(), text = std::move(text), title = std::move(title)]()
                    -> kf::Task<void> { (void)co_await saving->service.saveToFile(text, title); });
}

// Switches the text slot between the note browser and what lies behind it. The browser has to
// exist before applyTextSlot can show it, and its key handlers exist only during browsing, so that
// its keys do not act on a hidden list.
void MainWindow::browsingChanged() {
  const bool browsing = controller_->isBrowsing.get();
  if (browsing && !browserView_) makeNoteBrowser();
  applyTextSlot();
  if (browsing && dismissStack_) {
    browserKeys_ = std::make_unique<notelist::browser::BrowserKeyHandlers>(
        *browserModel_, *dismissStack_, std::to_string(reinterpret_cast<uintptr_t>(this)));
  }
  if (browsing) {
    registerBrowserFocus();
  } else {
    browserKeys_.reset();
    // The target is released before focus is requested; otherwise the request would still be sent
    // to the list that has just been hidden. The zeroed token marks that no target is held.
    controller_->focusCoordinator->releaseReplacementTarget(browseFocusToken_);
    browseFocusToken_ = 0;
    controller_->focusCoordinator->requestFocus(editor::EditorFocusCoordinator::Reason::remount);
  }
  // Needed in both directions: during browsing the rendered pane takes its title from the
  // highlighted note, and afterwards from the open one again.
  updateRenderedPane();
}

void MainWindow::registerBrowserFocus() {
  using Coordinator = editor::EditorFocusCoordinator;
  // The window's focus requests go to the note list while the browser is shown.
  browseFocusToken_ = controller_->focusCoordinator->registerReplacementTarget(
      Coordinator::Destination::browseNotes,
      [this](bool focused) {
        // The coordinator also calls this when focus is withdrawn, which needs no work here.
        if (!focused || !browserView_) return;
        browserView_->listView().grab_focus();
        // Grabbing focus can fail, so the coordinator is told that the list has it only once the
        // model reports so. The marker carries the generation that the coordinator stored through
        // the setter below, which ties the report to that request.
        if (browserModel_->isListFocused.get()) {
          controller_->focusCoordinator->syncFocusedMarker(
              Coordinator::FocusMarker{.destination = Coordinator::Destination::browseNotes,
                                       .generation = browseFocusGeneration_});
        }
      },
      [this] { return browserModel_ && browserModel_->isListFocused.get(); },
      [this](uint64_t generation) { browseFocusGeneration_ = generation; },
      [this] { return browseFocusGeneration_; });
}

// Decides which view the text pane shows and brings the slot's children into line. It may be
// called repeatedly: a call that finds the view unchanged leaves the toolbar flag alone and merely
// sets the same visibility again.
void MainWindow::applyTextSlot() {
  // Note browsing takes precedence. Should both browsers be wanted for a moment, as in a swap from
  // one to the other, the note browser is shown and the media browser stays hidden until it is
  // removed.
  const bool browsing = controller_->isBrowsing.get();
  const bool mediaBrowsing = mediaBrowserView_ != nullptr;
  const TextPaneView shown = browsing        ? TextPaneView::noteBrowser
                             : mediaBrowsing ? TextPaneView::mediaBrowser
                                             : TextPaneView::editor;
  if (shown != shownTextView_) {
    // The view coming on screen starts with its toolbar shown after a transition the user made
    // from a toolbar or a row (the media browser took the flag when it was built).
    if (shown == TextPaneView::noteBrowser && browserView_) {
      browserView_->setInitialToolbarVisible(toolbarVisibleOnTransition_);
    } else if (shown == TextPaneView::editor && paneView_) {
      paneView_->hoverToolbar().setInitiallyVisible(toolbarVisibleOnTransition_);
    }
    // The flag is spent on this one change, even if the new view had no use for it, so it cannot
    // colour a later transition.
    shownTextView_ = shown;
    toolbarVisibleOnTransition_ = false;
  }
  // The editor stays in the pane, hidden, so that its page keeps its state.
  for (Gtk::Widget* child = textSlot_.get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    // Children are recognised by address. Whatever is neither of the two browsers counts as the
    // editor's side, so a widget added to this slot later would be shown and hidden together with
    // the editor.
    if (child == browserView_.get()) {
      child->set_visible(browsing);
    } else if (child == mediaBrowserView_.get()) {
      child->set_visible(!browsing);
    } else {
      child->set_visible(!browsing && !mediaBrowsing);
    }
  }
}

void MainWindow::mediaBrowsingChanged() {
  const bool shown = controller_->isMediaBrowsing.get();
  // The view's existence is the record of what has been applied, so a repeated notification
  // neither builds a second browser nor removes a missing one.
  if (shown == (mediaBrowserView_ != nullptr)) return;
  if (shown) {
    // Built anew each time: its thumbnails, focus and armed deletes start afresh.
    mediaBrowserView_ = std::make_unique<mediabrowser::ui::MediaBrowserView>(
        *controller_->mediaBrowserVM(), themes::ThemeManager::shared().currentTheme(),
        mediabrowser::ui::MediaBrowserCallbacks{
            .onCancel =
                [this] {
                  toolbarVisibleOnTransition_ = true;
                  controller_->cancelMediaBrowse();
                },
            .onInsert =
                [this](const std::string& id) {
                  toolbarVisibleOnTransition_ = true;
                  controller_->insertMedia(kf::toUtf16(id));
                },
            .onToggleRenderedPane = [this] { actions_->toggleRenderedPane(); },
            .onShowSettings = [this] { actions_->showSettings(); },
            .onBrowseNotes = [this] { controller_->swapToNotes(); },
            .showRenderedPane = [this] { return controller_->showRenderedPane(); },
            .reveal =
                [](const std::filesystem::path& file) {
                  platform::GioFolderRevealer().revealFile(file);
                },
            .initialToolbarVisible = toolbarVisibleOnTransition_,
            .dismissStack = dismissStack_,
            .dismissOwner = std::to_string(reinterpret_cast<uintptr_t>(this)),
            .windowOpacity = rendered::readWindowOpacity(*settings_),
        });
    // The view pointer is already set at this point, and applyTextSlot depends on that: it takes a
    // non-null mediaBrowserView_ to mean that media browsing is on. That call also clears the
    // toolbar flag the constructor has just been given.
    textSlot_.append(*mediaBrowserView_);
    applyTextSlot();
    // The window's focus requests go to the grid while the browser is shown.
    mediaFocusToken_ = controller_->focusCoordinator->registerReplacementTarget(
        editor::EditorFocusCoordinator::Destination::mediaBrowser,
        [this](bool focused) {
          if (!focused || !mediaBrowserView_) return;
          mediaBrowserView_->focusGrid();
          // As with the note list, the coordinator is told of the focus only when the grid really
          // has it.
          if (mediaBrowserView_->hasFocus()) {
            controller_->focusCoordinator->syncFocusedMarker(
                editor::EditorFocusCoordinator::FocusMarker{
                    .destination = editor::EditorFocusCoordinator::Destination::mediaBrowser,
                    .generation = mediaFocusGeneration_});
          }
        },
        [this] { return mediaBrowserView_ && mediaBrowserView_->hasFocus(); },
        [this](uint64_t generation) { mediaFocusGeneration_ = generation; },
        [this] { return mediaFocusGeneration_; });
  } else {
    // The order matters. The focus target goes first because its callbacks reach into the view,
    // then the widget leaves the slot, then it is destroyed. applyTextSlot comes last, since it
    // would still choose the media browser while the pointer is set.
    controller_->focusCoordinator->releaseReplacementTarget(mediaFocusToken_);
    mediaFocusToken_ = 0;
    textSlot_.remove(*mediaBrowserView_);
    mediaBrowserView_.reset();
    applyTextSlot();
  }
  updateRenderedPane();
  // Leaving media for the note browser asks for nothing here, as the note list has its own focus
  // target; focus is requested only when the editor comes back.
  if (!shown && !controller_->isBrowsing.get()) {
    controller_->focusCoordinator->requestFocus(editor::EditorFocusCoordinator::Reason::remount);
  }
}

// Puts the settings in the place of the split, or takes them away again. The split is hidden and
// never rebuilt, so the editor's page and the rendered notes keep their state, while the settings
// view is made anew each time and thus starts with the current theme, tab and badges.
void MainWindow::settingsShownChanged() {
  const bool shown = controller_->isShowingSettings.get();
  // Guards against repeated notifications in the same way as for the media browser: an existing
  // view means the settings are shown.
  if (shown == (settingsView_ != nullptr)) return;
  if (shown) {
    // One per process: it keeps no state between checks.
    static platform::DbusNotificationPermission notifications;
    controller_->isShowingAppearanceControls.set(false);
    settingsView_ =
        std::make_unique<settings::ui::InlineSettingsView>(settings::ui::InlineSettingsView::Inputs{
            .panel =
                {
                    .store = settings_,
                    .fonts = &platform::applicationFontCatalog(),
                    .theme = themes::ThemeManager::shared().currentTheme(),
                    .initialTab = controller_->pendingSettingsTab,
                    .notifications = &notifications,
                    .makeMarkupPanel = [this]() -> Gtk::Widget* { return makeMarkupPanel(); },
                    .makeExportPanel = [this]() -> Gtk::Widget* { return makeExportPanel(); },
                    .exportScrollTarget =
                        [this] {
                          // Worked out when the panel asks, from the current errors and the
                          // destinations as stored at that moment. No errors gives an empty
                          // string, which means there is nothing to scroll to.
                          const exporting::ExportErrors& errors =
                              exporting::ActionFeedback::shared().exportErrors();
                          return errors.empty()
                                     ? std::string()
                                     : exporting::firstErroredDestinationID(
                                           exporting::ExportDestinationStore::load(*settings_)
                                               .destinations(),
                                           errors);
                        },
                    .makeShortcutsPanel = []() -> Gtk::Widget* { return makeShortcutsPanel(); },
                    .makeStoragePanel = [this]() -> Gtk::Widget* { return makeStoragePanel(); },
                    .makeGeneralPanel = [this]() -> Gtk::Widget* { return makeGeneralPanel(); },
                    .badges = settingsBadges(),
                    .clearExportFeedback =
                        [] {
                          exporting::ActionFeedback& feedback = exporting::ActionFeedback::shared();
                          feedback.setExportErrors({});
                          feedback.setLastExportSummary({});
                        },
                },
            .initialToolbarVisible = controller_->settingsToolbarVisible,
            .closeSettings = [this] { actions_->closeSettings(); },
            .themeChanged = &themes::ThemeManager::shared().currentThemeChanged(),
            .currentTheme = [] { return themes::ThemeManager::shared().currentTheme(); },
        });
    // Only hidden: the settings are inserted next to it in the column, and the split's position
    // there serves as the anchor for them.
    split_->set_visible(false);
    column_.insert_child_after(*settingsView_, *split_);
    // The settings take the split's place at once (keys and clicks go to them) and fade in.
    settingsView_->set_opacity(0);
    themes::ui::fadeOpacity(*settingsView_, 1, MainWindowController::settingsFadeSeconds);
    // Connected only while the settings are open, since the badges they refresh belong to that
    // view.
    observeSettingsSources();
    registerSettingsFocus();
    return;
  }
  // The sources are process-wide and outlive the view, so their connections are cut before it
  // goes. Without clearing the list, each opening of the settings would add further connections to
  // it.
  for (auto& connection : settingsConnections_) connection.disconnect();
  settingsConnections_.clear();
  controller_->focusCoordinator->releaseReplacementTarget(settingsFocusToken_);
  settingsFocusToken_ = 0;
  column_.remove(*settingsView_);
  settingsView_.reset();
  split_->set_visible(true);
  // Made transparent before the fade starts, so the panes do not flash at full strength for a
  // frame.
  split_->set_opacity(0);
  themes::ui::fadeOpacity(*split_, 1, MainWindowController::settingsFadeSeconds);
  controller_->focusCoordinator->requestFocus(editor::EditorFocusCoordinator::Reason::remount);
}

// Reads the three sources afresh and stores nothing. Without an update checker the update badge is
// simply off.
settings::SettingsBadges MainWindow::settingsBadges() const {
  const settings::UpdateChecker* checker = settings::UpdateChecker::shared();
  return {
      .updateAvailable = checker && checker->updateAvailable.get(),
      .shortcutsClearedByUpgrade = !shortcuts::ShortcutStore::shared().upgradeClears().empty(),
      .exportFailed = !exporting::ActionFeedback::shared().exportErrors().empty(),
  };
}

void MainWindow::refreshSettingsBadges() {
  if (settingsView_) settingsView_->shell().setBadges(settingsBadges());
}

void MainWindow::observeSettingsSources() {
  // One handler serves the three sources and recomputes the badges together, so no source has to
  // know which badge is its own.
  const auto refresh = [this] { refreshSettingsBadges(); };
  settingsConnections_.push_back(
      exporting::ActionFeedback::shared().exportErrorsChanged.connect(refresh));
  settingsConnections_.push_back(
      shortcuts::ShortcutStore::shared().unacknowledgedUpgradeClears().changed().connect(refresh));
  if (settings::UpdateChecker* checker = settings::UpdateChecker::shared()) {
    settingsConnections_.push_back(checker->updateAvailable.changed().connect(refresh));
  }
}

void MainWindow::registerSettingsFocus() {
  using Coordinator = editor::EditorFocusCoordinator;
  settingsFocusToken_ = controller_->focusCoordinator->registerReplacementTarget(
      Coordinator::Destination::settings,
      [this](bool focused) {
        if (!focused || !settingsView_) return;
        // Focus is taken only if nothing in the panel has it yet. Grabbing it regardless could
        // pull the caret out of a field the user is typing in.
        if (!settingsView_->isPanelFocused()) settingsView_->grab_focus();
        if (settingsView_->isPanelFocused()) {
          controller_->focusCoordinator->syncFocusedMarker(
              Coordinator::FocusMarker{.destination = Coordinator::Destination::settings,
                                       .generation = settingsFocusGeneration_});
        }
      },
      [this] { return settingsView_ && settingsView_->isPanelFocused(); },
      [this](uint64_t generation) { settingsFocusGeneration_ = generation; },
      [this] { return settingsFocusGeneration_; });
}

// The vault's environment is looked up twice over: once now, for the parse settings the panel
// receives, and again at each call of the host's functions, so that those follow a vault bound
// while the panel is open. Before there is an environment the panel gets null parse settings.
Gtk::Widget* MainWindow::makeMarkupPanel() {
  const auto delegate = shell::AppDelegate::shared();
  const std::shared_ptr<shell::AppEnvironment> environment =
      delegate ? delegate->environment() : nullptr;
  auto host = std::make_unique<settings::RenderedNotesDisplayHost>(
      settings::RenderedNotesDisplayHost::Sources{
          .host = [this]() -> rendered::NoteRenderHost* {
            // The render host is held weakly by the window, so the panel gets null once the
            // vault's host has gone.
            const auto shown = noteRenderHost_.lock();
            return shown ? &shown->host() : nullptr;
          },
          .vaultManager = []() -> vault::VaultManager* {
            const auto delegate = shell::AppDelegate::shared();
            const auto environment = delegate ? delegate->environment() : nullptr;
            return environment ? environment->vaultManager().get() : nullptr;
          },
          // Without a container yet there is nothing open to refresh.
          .refreshOpenNotes =
              [](bool emptyParseCache) {
                const auto delegate = shell::AppDelegate::shared();
                if (const auto environment = delegate ? delegate->environment() : nullptr) {
                  environment->reparseAfterSettingsChange(emptyParseCache);
                }
              },
      });
  // A managed widget belongs to the container it is put into, so the raw pointer returned here, as
  // from the other panel makers, must be placed in one and not deleted by the caller.
  return Gtk::make_managed<settings::ui::DisplaySettingsPanelView>(
      *settings_, std::move(host), environment ? &environment->parseSettings() : nullptr,
      themes::ThemeManager::shared().currentTheme());
}

Gtk::Widget* MainWindow::makeExportPanel() {
  // The panel, its destination cards and the settings badges work on this one feedback object, so
  // they see the same export errors.
  exporting::ActionFeedback& feedback = exporting::ActionFeedback::shared();
  return Gtk::make_managed<exporting::ui::ExportSettingsPanel>(
      exporting::ui::ExportSettingsPanel::Inputs{
          .defaults = settings_,
          .feedback = &feedback,
          .dismissStack = dismissStack_,
          .theme = themes::ThemeManager::shared().currentTheme(),
          .listPorts = exporting::ExportDestinationListPorts::live(),
          .cardPorts = exporting::DestinationCardPorts::live(*settings_, feedback),
          .shortcut = exporting::exportShortcutText(),
      });
}

Gtk::Widget* MainWindow::makeGeneralPanel() {
  // Debian updates the program through its package manager: there is no updater to drive.
  return Gtk::make_managed<settings::ui::GeneralSettingsPanel>(
      settings::ui::GeneralSettingsPanel::Inputs{
          .store = settings_,
          .theme = themes::ThemeManager::shared().currentTheme(),
          .updateChecker = settings::UpdateChecker::shared(),
          .version = shell::BundleInfo::main().shortVersion,
          .resources = kf::resourcesFolder(),
          .openURL = [](std::string_view url) { rendered::openExternalURL(url); },
          .makeAutomationSection = []() -> Gtk::Widget* {
            return Gtk::make_managed<automation::ui::AutomationSettingsSection>(
                shell::AutomationPolicy::shared(), themes::ThemeManager::shared().currentTheme());
          },
      });
}

Gtk::Widget* MainWindow::makeShortcutsPanel() {
  return Gtk::make_managed<shortcuts::ui::ShortcutsSettingsPanel>(
      shortcuts::ShortcutStore::shared(), std::make_unique<platform::DesktopGlobalHotKeys>(),
      themes::ThemeManager::shared().currentTheme());
}

Gtk::Widget* MainWindow::makeStoragePanel() {
  // A panel outliving this window re-binds nothing.
  auto ports = settings::data::StoragePorts::live(
      *settings_, [actions = std::weak_ptr<MainWindowActions>(actions_)] {
        // The actions are held weakly, and a panel whose window has gone finds nothing to notify.
        if (const auto alive = actions.lock()) alive->vaultChanged();
      });
  ports.launchVault = []() -> std::optional<std::filesystem::path> {
    // An answer is given only when the program was launched with a vault of its own; in an
    // ordinary run the panel learns from the empty result that no override is in force.
    if (!shell::LaunchConfig::current().hasVaultOverride()) return std::nullopt;
    const auto delegate = shell::AppDelegate::shared();
    const auto environment = delegate ? delegate->environment() : nullptr;
    if (!environment || !environment->vaultManager()) return std::nullopt;
    return environment->vaultManager()->vaultURL();
  };
  ports.services = []() -> std::optional<settings::data::StorageVaultServices> {
    const auto delegate = shell::AppDelegate::shared();
    const auto environment = delegate ? delegate->environment() : nullptr;
    if (!environment) return std::nullopt;
    // The functions below keep the environment weakly and lock it at each call, so an open storage
    // panel does not hold a closed vault's notes in memory. Each of them has to say what it
    // returns when the lock fails.
    const std::weak_ptr<shell::AppEnvironment> weak = environment;
    return settings::data::StorageVaultServices{
        .vaultManager = environment->vaultManager(),
        .countNewNotes =
            [weak](const vault::VaultManager& folder) -> kf::Expected<int64_t, kf::FsError> {
          // The folder is listed first and a listing error is passed on as an error. Only a closed
          // vault counts as zero new notes.
          auto files = folder.listNoteFiles();
          if (!files) return kf::unexpected(files.error());
          const auto alive = weak.lock();
          if (!alive) return 0;
          const auto& known = alive->vaultStore().byPath();
          int64_t added = 0;
          for (const vault::NoteFile& file : *files) {
            // Builds the path in the form the store's keys have, without an extension. A note
            // "Plan" in the folder "work" becomes "work/Plan", and one at the top of the vault
            // stays "Plan". A different form would match no key, and the notes already known would
            // be counted as new.
            const kf::Text path =
                file.relativePath ? *file.relativePath + u"/" + file.title : file.title;
            if (!known.contains(path)) ++added;
          }
          return added;
        },
        .flushAllPersistence = [weak]() -> kf::Task<void> {
          // If the vault has closed in the meantime the task ends at once, with nothing to flush.
          if (const auto alive = weak.lock()) co_await alive->flushAllPersistence();
        },
        .notesLeftUnsaved = [weak]() -> std::vector<kf::Text> {
          const auto alive = weak.lock();
          return alive ? alive->notesLeftUnsaved() : std::vector<kf::Text>{};
        },
        .exportAllNotes =
            [weak](rendered::CopyFormat format, std::function<void(const kf::Text&)> progress) {
              return exportVault(weak, format, std::move(progress));
            },
        .referencedMediaNames = [weak]() -> kf::Expected<std::set<std::string>, std::string> {
          const auto alive = weak.lock();
          // An error and not an empty set: an empty set would tell the caller that no media file
          // is in use, and files could then be taken for orphans.
          if (!alive) return kf::unexpected(std::string("The vault is closed."));
          // The collector receives raw pointers into the environment; `alive` holds it until this
          // call has returned.
          return media::collectReferencedMediaNames(
              {media::MediaReferenceVault{.vaultStore = &alive->vaultStore(),
                                          .parsedNoteCache = alive->parsedNoteCache().get(),
                                          .vaultManager = alive->vaultManager().get(),
                                          .prefixMapping = alive->currentPrefixMapping(),
                                          .flags = alive->parseSettings().flags()}});
        },
    };
  };
  ports.mediaStorageChanged = [actions = std::weak_ptr<MainWindowActions>(actions_)] {
    if (const auto alive = actions.lock()) alive->mediaStorageChanged();
  };
  return Gtk::make_managed<settings::data::ui::StorageSettingsPanelView>(
      std::make_shared<settings::data::StorageSettingsPanel>(std::move(ports)),
      themes::ThemeManager::shared().currentTheme());
}

void MainWindow::applyMinimumSize() {
  const WindowMinimumSize size = controller_->minimumSize();
  // A size request is a floor for the content, not a fixed size: the user can still enlarge the
  // window. The casts drop a fraction, so 480.9 would become 480.
  root_.set_size_request(static_cast<int>(size.width), static_cast<int>(size.height));
}

// Brings the stored opacity and the theme's colour together and applies them to the window's
// stylesheet, its style class and the web page. It can be run again at any change, because each
// run replaces what the one before had set.
void MainWindow::applyOpacity() {
  const WindowBackground background =
      windowBackground(controller_->windowOpacity(), themeWindowBackground());
  translucent_ = !background.isOpaque;
  background_ = background;
  // Created and registered once. Later calls load new text into the same provider, so theme and
  // opacity changes do not pile up providers on the display.
  if (!backgroundCss_) {
    backgroundCss_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(get_display(), backgroundCss_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // Translucency is the background's alpha (the window itself stays fully opaque to the
  // compositor's opacity); the page's own background then lets it through.
  const std::string translucent = "window.kestrow-main.kestrow-translucent";
  // Loading replaces the provider's earlier rules as a whole. Turning opaque again therefore also
  // drops the rule that clears the rendered side's background.
  backgroundCss_->load_from_data(
      "window.kestrow-main { background-color: " + cssColour(background.colour) + "; }\n" +
      (background.isOpaque ? std::string()
                           : translucent + " .kestrow-rendered-side { background: none; }"));
  if (background.isOpaque) {
    remove_css_class("kestrow-translucent");
  } else {
    add_css_class("kestrow-translucent");
  }
  // When the window is translucent the page is fully clear and does not repeat the window's alpha.
  // Two layers at 0.8 would let through 0.2 times 0.2, so the page would look 0.96 opaque beside
  // panes at 0.8.
  GdkRGBA pageBackground{.red = static_cast<float>(background.colour.red),
                         .green = static_cast<float>(background.colour.green),
                         .blue = static_cast<float>(background.colour.blue),
                         .alpha = background.isOpaque ? 1.0F : 0.0F};
  webkit_web_view_set_background_color(bridge_->webView(), &pageBackground);
}

void MainWindow::themeStyleChanged() {
  // Several changes before the main loop is idle share one pending run. Returning false removes
  // the idle source after it has run, which makes connected() false again and lets the next change
  // schedule another.
  if (themeStyleIdle_.connected()) return;
  themeStyleIdle_ = Glib::signal_idle().connect([this] {
    // Checked when the idle call runs, not when it is scheduled, because the window may have been
    // unrealized in between.
    if (bridge_ && get_realized()) applyOpacity();
    return false;
  });
}

void MainWindow::pointerMoved(double x, double y) {
  // GTK reports the pointer from the content's top-left corner, only to the window it is over;
  // the hover check takes the origin at the bottom left. The content spans [0, height) from the
  // top: flipped one step below, its top row (y = 0, where a pointer thrown into the screen's
  // corner rests) stays inside the frame.
  const double width = root_.get_width();
  const double height = root_.get_height();
  // With a height of 600, y = 0 becomes the largest double below 600, which lies inside [0, 600),
  // and y = 590 lands just under 10. Plain subtraction would give exactly 600 for the top row, one
  // step outside. GTK reports only a pointer over this window, hence the two fixed true values.
  titleBarPointer_ = TitleBarPointer{.isKeyWindow = true,
                                     .hasContentView = true,
                                     .x = x,
                                     .y = std::nextafter(height - y, -INFINITY),
                                     .contentWidth = width,
                                     .contentHeight = height,
                                     .windowHeight = height};
  actions_->updateTitleBarHover();
}

void MainWindow::pointerLeft() {
  // An empty value stands for a pointer outside the window. Keeping the last position would leave
  // the controls shown after the pointer had gone.
  titleBarPointer_.reset();
  actions_->updateTitleBarHover();
}

void MainWindow::applyControlsShown() {
  const bool shown = controller_->isTitleBarHovering.get();
  titleBarOverlay_.setShown(shown);
}

void MainWindow::syncPaneDismissEntries() {
  if (!dismissStack_ || !paneModel_) return;
  // Compares what the pane can dismiss now with what was registered last time and changes only the
  // difference. With {a, b} registered and {b, c} present, c is pushed on top, a is removed and b
  // keeps its place, so Escape still closes things in the order they appeared.
  std::vector<std::string> present;
  for (const editor::PaneDismissEntry& entry : paneModel_->dismissEntries()) {
    // The window's address makes the identifier unique in the stack: the same label in two windows
    // gives two entries, and removing one leaves the other.
    const std::string identifier =
        entry.label + "@" + std::to_string(reinterpret_cast<uintptr_t>(this));
    present.push_back(identifier);
    // Already registered: it keeps its place on the stack.
    if (std::find(paneDismissEntries_.begin(), paneDismissEntries_.end(), identifier) !=
        paneDismissEntries_.end()) {
      continue;
    }
    dismissStack_->push({.identifier = identifier, .label = entry.label, .dismiss = entry.dismiss});
  }
  for (const std::string& identifier : paneDismissEntries_) {
    if (std::find(present.begin(), present.end(), identifier) == present.end()) {
      dismissStack_->remove(identifier);
    }
  }
  // The present set becomes the record for the next comparison, in which an entry that has closed
  // no longer appears.
  paneDismissEntries_ = std::move(present);
}

void MainWindow::watchMode(kf::Property<bool>& flag, const std::string& label,
                           std::function<void()> dismiss) {
  if (!dismissStack_) return;
  const std::string identifier = label + "@" + std::to_string(reinterpret_cast<uintptr_t>(this));
  registeredModes_.push_back(identifier);
  connections_.push_back(flag.changed().connect([this, &flag, identifier, label, dismiss] {
    // Removed before it is pushed, so a mode is on the stack at most once and, when switched on
    // again, goes to the top. The handler keeps a reference to the flag, which must therefore
    // outlive the connection. A flag that is already true when the watch begins is entered at its
    // next change.
    dismissStack_->remove(identifier);
    if (flag.get())
      dismissStack_->push({.identifier = identifier, .label = label, .dismiss = dismiss});
  }));
}

// Builds the editor's side from the inside out: page, pane model, markup editor, then the view
// that takes the web view in. Each step uses the ones before it by reference or pointer, so their
// order cannot be changed freely. Focus is requested last, when the pane is in the window and able
// to take it.
void MainWindow::onEditorHostBuilt(const std::shared_ptr<BridgeWindowEditorHost>& host) {
  editorHost_ = host;
  editorViewServices_ = std::make_unique<editor::ui::EditorViewServices>(*bridge_, host->host());
  host->focusPage = [this] { gtk_widget_grab_focus(GTK_WIDGET(bridge_->webView())); };
  const std::shared_ptr<editor::EditorViewModel>& viewModel = controller_->editorVM();
  page_ = std::make_shared<editor::HostEditorPage>(host->host());
  editor::EditorPaneModel::Collaborators collaborators{
      .page = page_,
      .windowLevel = std::make_shared<editor::ui::X11WindowLevel>(),
      .readPinnedOnTop =
          [this] { return settings_->storedBool("windowPinnedOnTop").value_or(false); },
      .writePinnedOnTop = [this](bool pinned) { settings_->set("windowPinnedOnTop", pinned); },
  };
  // Fills in the selection's part of the collaborators and so has to come before they are moved
  // into the model on the next line.
  editor::bindPaneSelection(collaborators, viewModel);
  paneModel_ = std::make_unique<editor::EditorPaneModel>(std::move(collaborators));
  // The view model is held weakly. If it has gone, the editor is given a default state instead of
  // reading a dead object.
  markupEditor_ = std::make_unique<editor::MarkupEditor>(
      *page_, [weak = std::weak_ptr<editor::EditorViewModel>(viewModel)] {
        const auto locked = weak.lock();
        return locked ? editor::markupEditorState(*locked, locked->isEditable.get())
                      : editor::MarkupEditor::State{};
      });
  markupBinding_ = std::make_unique<editor::MarkupEditorBinding>(viewModel, *markupEditor_);

  // The page moves from the bare slot into the pane, which draws the banner, find bar and
  // toolbar over it. The bridge holds its own reference, so unparenting does not destroy it.
  GtkWidget* webView = GTK_WIDGET(bridge_->webView());
  // A GTK widget can have only one parent, so the web view must leave its present one before the
  // pane can adopt it.
  if (gtk_widget_get_parent(webView) != nullptr) gtk_widget_unparent(webView);
  // The banner's functions hold this raw pointer and its signals are passed by address, so the
  // view model must outlive paneView_.
  editor::EditorViewModel* model = viewModel.get();
  paneView_ = std::make_unique<editor::ui::EditorPaneView>(
      *paneModel_, webView,
      editor::ui::EditorPaneView::Banner{
          .isShown = [model] { return model->externallyModified.get(); },
          .changed = &model->externallyModified.changed(),
          .reload = [model] { model->reloadFromDisk(); },
          .dismiss = [model] { model->dismissExternalChange(); },
          .notice = [model]() -> std::optional<std::string> {
            if (!model->notice.get()) return std::nullopt;
            return kf::toUtf8(*model->notice.get());
          },
          .noticeChanged = &model->notice.changed(),
          .closeNotice = [model] { model->closeNotice(); },
      },
      editor::ui::EditorPaneView::Toolbar{
          .onShowSettings = [this] { actions_->showSettings(); },
          .onBrowseNotes =
              [this] {
                toolbarVisibleOnTransition_ = true;
                controller_->browseNotes();
              },
          .onCreateNote = [this] { actions_->newNote(); },
          .onToggleCheatSheet = [this] { actions_->showCheatSheet(); },
          .onToggleRenderedPane = [this] { actions_->toggleRenderedPane(); },
          .isShowingCheatSheet = [this] { return controller_->isShowingCheatSheet.get(); },
          .showRenderedPane = [this] { return controller_->showRenderedPane(); },
      },
      controller_->focusCoordinator);
  GtkWidget* paneWidget = paneView_->widget();
  gtk_widget_set_hexpand(paneWidget, TRUE);
  gtk_widget_set_vexpand(paneWidget, TRUE);
  gtk_box_append(textSlot_.gobj(), paneWidget);
  // Built while the browser shows: the editor waits, hidden, behind it.
  if (controller_->isBrowsing.get() || mediaBrowserView_) {
    gtk_widget_set_visible(paneWidget, FALSE);
  }
  // Announced only once the pane has been placed in the slot and its visibility settled.
  paneModel_->appeared();
  offerPanePaletteEntries();
  markupEditor_->shown();
  // The find bar's visibility and the selection are what this window watches for changes to the
  // pane's Escape entries; each change runs the comparison in syncPaneDismissEntries.
  connections_.push_back(
      paneModel_->findBar().isVisible.changed().connect([this] { syncPaneDismissEntries(); }));
  connections_.push_back(
      viewModel->selectedRanges.changed().connect([this] { syncPaneDismissEntries(); }));
  // Applied again at this point so that the page now in the pane has the background that fits the
  // current opacity.
  applyOpacity();
  publishEditorValues();
  controller_->focusCoordinator->requestFocus(editor::EditorFocusCoordinator::Reason::remount);
}

// Puts one widget into the rendered slot in place of the present one. The slot shows either that
// widget or the placeholder, and passing the same widget twice does nothing.
void MainWindow::setRenderedPaneWidget(Gtk::Widget& widget) {
  if (renderedWidget_ == &widget) return;
  // Clearing brings the placeholder back, so the placeholder is hidden after this call and not
  // before it.
  clearRenderedPaneWidget();
  renderedPlaceholder_.set_visible(false);
  widget.set_hexpand(true);
  widget.set_vexpand(true);
  renderedSlot_.append(widget);
  // Remembered without ownership: the widget's owner has to clear the slot before destroying it,
  // as unmountRenderedPane does for the multiplexed pane.
  renderedWidget_ = &widget;
}

std::shared_ptr<WindowRenderHost> MainWindow::makeNoteRenderHost(int64_t capacity) {
  auto host = std::make_shared<NoteWindowRenderHost>(capacity);
  // Every note's tables resolve their cells (find directives, formulas, timers, media) alike.
  // Their timers go to the process's timer notifications, which the host keeps alive.
  std::shared_ptr<rendered::TimerNotificationSink> timerNotifications;
  // Without a delegate or an environment the sink stays null, and the notes are set up with no
  // timer notifications.
  if (const auto delegate = shell::AppDelegate::shared(); delegate && delegate->environment()) {
    timerNotifications = delegate->environment()->timerNotificationScheduler();
  }
  host->host().instanceSetup = [timerNotifications](rendered::NoteRenderInstance& instance) {
    instance.tableCells = &rendered::tables::RenderedTableCells::shared();
    instance.timerNotifications = timerNotifications.get();
    // The markup settings' default lists, read afresh each time a note needs them.
    instance.userDefaultPreference = [] {
      return rendered::DisplayPreference::userDefault(shell::appUserDefaults());
    };
  };
  // Stored in the host, so the settings are followed for as long as that host lives.
  host->settingsFollower = rendered::followSettings(host->host(), *renderSettings_,
                                                    rendered::LocaleSettings::shared(), *settings_);
  // A new host (a vault bound again) replaces the previous one, its notes and their views.
  unmountRenderedPane();
  // Just a weak reference; the caller owns the host through the returned pointer. The old pane was
  // unmounted first because it was given a plain pointer to the previous host.
  noteRenderHost_ = host;
  host->scrollMotion = [this]() -> rendered::NoteScrollMotion* {
    // Asked for at each scroll, so the motion belongs to the note displayed at that moment, and is
    // null while no pane is.
    rendered::RenderedPaneView* shown = renderedPane();
    return shown != nullptr ? &shown->scrollMotion() : nullptr;
  };
  // Mounting needs the controller's session state and actions, so without a controller the host is
  // returned with no pane over it.
  if (controller_) mountRenderedPane(host->host());
  return host;
}

// Connects a render host to a new multiplexed pane and shows it. The pane keeps the host as a
// plain pointer, so unmountRenderedPane has to run before that host is replaced.
void MainWindow::mountRenderedPane(rendered::NoteRenderHost& host) {
  multiplexedPane_ = std::make_unique<rendered::ui::MultiplexedRenderedPane>(
      rendered::MultiplexedPaneInputs{},
      rendered::ui::MultiplexedRenderedPane::Services{
          .host = &host,
          .settings = *renderSettings_,
          .defaults = *settings_,
          .sessionState = controller_->noteSessionState(),
          .timers = timers::ActivityTimerServices::shared(),
          .clock = kf::systemClock(),
          .theme = themes::ThemeManager::shared().currentTheme(),
          .makeRenderServices =
              [](timers::TimerTickClock& tick) {
                return rendered::ui::makeApplicationRenderServices(&tick);
              },
          .parseSettings = []() -> markup::ParseSettings* {
            const auto delegate = shell::AppDelegate::shared();
            const auto environment = delegate ? delegate->environment() : nullptr;
            return environment ? &environment->parseSettings() : nullptr;
          }});
  // A theme chosen in the picker or the desktop turning dark repaints the pane at once.
  themeConnection_.disconnect();
  // The previous mount's connection was cut just above, so a vault bound again leaves one theme
  // handler and not two.
  themeConnection_ = themes::ThemeManager::shared().currentThemeChanged().connect([this] {
    if (multiplexedPane_) multiplexedPane_->setTheme(themes::ThemeManager::shared().currentTheme());
    if (paneToolbar_) paneToolbar_->setTheme(themes::ThemeManager::shared().currentTheme());
  });
  // The vault's folder reaches the pane with the first note the bound vault activates.
  connections_.push_back(host.activeVaultPath.changed().connect([this] { updateRenderedPane(); }));
  // While the full-pane timer fills the pane, Escape leaves it.
  connections_.push_back(multiplexedPane_->model().layoutChanged().connect([this] {
    if (!dismissStack_ || !multiplexedPane_) return;
    const std::string identifier =
        "FullPaneTimer@" + std::to_string(reinterpret_cast<uintptr_t>(this));
    // Removed first at every layout change: the entry is then present exactly while the timer
    // fills the pane, and never twice.
    dismissStack_->remove(identifier);
    if (multiplexedPane_->model().content() == rendered::PaneContent::fullPaneTimer) {
      dismissStack_->push({.identifier = identifier, .label = "FullPaneTimer", .dismiss = [this] {
                             if (multiplexedPane_) multiplexedPane_->model().dismissFullPaneTimer();
                           }});
    }
  }));
  // The toolbar is mounted first because updateRenderedPane chooses between it and the media
  // toolbar. The widget enters the slot last, so its first appearance already has the current
  // note's inputs.
  mountPaneToolbar(host);
  updateRenderedPane();
  setRenderedPaneWidget(*multiplexedPane_);
}

void MainWindow::mountPaneToolbar(rendered::NoteRenderHost& host) {
  // Read before the toolbar model is made, since the model gets the names from this member.
  exportDestinationNames_ = actions_->exportDestinationNames();
  toolbarModel_ = std::make_unique<rendered::RenderedPaneToolbarModel>(rendered::ToolbarServices{
      .host = &host,
      .isTextPaneShown = [this] { return controller_->showTextPane(); },
      .toggleTextPane = [this] { actions_->toggleTextPane(); },
      .isAppearanceOpen = [this] { return controller_->isShowingAppearanceControls.get(); },
      .toggleAppearance = [this] { actions_->toggleAppearanceControls(); },
      .restartTimers = [this] { actions_->restartTimers(); },
      .copyRendered = [this] { actions_->copyRenderedFromToolbar(); },
      .copySource = [this] { actions_->copySource(); },
      .exportDestinationNames = [this] { return exportDestinationNames_; },
      .exportNote = [this] { return actions_->exportNoteTask(); },
  });
  paneToolbar_ = std::make_unique<rendered::ui::VaultRenderedPaneToolbar>(
      rendered::ui::VaultRenderedPaneToolbar::Services{
          .model = toolbarModel_.get(),
          .store = settings_,
          .fonts = &platform::applicationFontCatalog(),
          .theme = themes::ThemeManager::shared().currentTheme(),
          .appearanceDismissed = [this] { controller_->isShowingAppearanceControls.set(false); },
      });
  // The pane takes a plain pointer and the window keeps ownership, which is why unmounting sets it
  // to null before the toolbar is destroyed.
  multiplexedPane_->setToolbar(paneToolbar_.get());
  // Whether the appearance controls are open is kept in the controller, so a toolbar built while
  // they are open has to be told.
  paneToolbar_->setAppearanceOpen(controller_->isShowingAppearanceControls.get());
}

rendered::RenderedPaneView* MainWindow::renderedPane() const {
  return multiplexedPane_ ? multiplexedPane_->displayedPaneView() : nullptr;
}

void MainWindow::followEditorCursor(int64_t line) {
  rendered::ui::RenderedNoteSubtree* shown =
      multiplexedPane_ ? multiplexedPane_->displayedSubtree() : nullptr;
  // A pane hidden, covered by a browser or showing another note than the editor's (on its way
  // to the next one) has nothing to follow.
  if (shown == nullptr || !shown->get_mapped()) return;
  const std::optional<kf::Text>& editing = controller_->editorVM()->noteVaultPath.get();
  if (!editing ||
      !editor::CanonicallyEqual{}(shown->model().instance()->vaultPath.get(), editing)) {
    return;
  }
  shown->followEditorCursor(line);
}

void MainWindow::updateRenderedPane() {
  if (!multiplexedPane_ || !controller_) return;
  // Starts from the inputs the pane already has, so fields not set below keep their values. The
  // vault's folder is one that may stay as it was, when the render host has gone.
  rendered::MultiplexedPaneInputs inputs = multiplexedPane_->model().inputs();
  inputs.noteTitle = controller_->editorVM()->noteTitle.get();
  inputs.noteCreatedAt = controller_->editorVM()->noteCreatedAt.get();
  if (const auto host = noteRenderHost_.lock()) inputs.vaultURL = host->vaultURL();
  inputs.isShowingCheatSheet = controller_->isShowingCheatSheet.get();
  // While media browsing, the selected file fills the pane over a toolbar that inserts it.
  const auto& media = controller_->mediaBrowserVM();
  // A selection counts only during media browsing; one left over from earlier would otherwise put
  // a media preview over the note.
  const std::optional<mediabrowser::MediaFileItem> selected =
      controller_->isMediaBrowsing.get() ? media->selectedItem() : std::nullopt;
  inputs.isMediaBrowsing = controller_->isMediaBrowsing.get();
  inputs.mediaPreviewItem =
      selected ? std::optional<std::filesystem::path>(selected->url) : std::nullopt;
  // Captures its own copy of the media handle, because the pane may build the preview after this
  // method has returned.
  inputs.makeMediaPreview = [media]() -> Gtk::Widget* {
    return Gtk::make_managed<mediabrowser::ui::MediaPreviewView>(
        media, themes::ThemeManager::shared().currentTheme());
  };
  if (selected) {
    // Made for the first selected file and reused for later ones, with only the file's id
    // replaced. Its callback receives the id, so it needs no renewal.
    if (!mediaPasteToolbar_) {
      mediaPasteToolbar_ = std::make_unique<mediabrowser::ui::MediaPreviewPasteToolbar>(
          [this](const std::string& id) {
            toolbarVisibleOnTransition_ = true;
            controller_->insertMedia(kf::toUtf16(id));
          });
    }
    mediaPasteToolbar_->setItemId(selected->id);
    multiplexedPane_->setToolbar(mediaPasteToolbar_.get());
  } else if (paneToolbar_) {
    // Gives the note's toolbar back once no file is selected. Before that toolbar is mounted, the
    // pane's toolbar is left as it is.
    multiplexedPane_->setToolbar(paneToolbar_.get());
  }
  // The toolbar stays up while its appearance popover is open.
  inputs.toolbarPinned = controller_->isShowingAppearanceControls.get();
  // A note kept live behind the displayed one is titled as the note list has it.
  inputs.titleFor = [this](const rendered::NoteRenderInstance& instance) -> kf::Text {
    const std::optional<kf::Text>& path = instance.vaultPath.get();
    // An instance without a path, or one whose path is not in the list, gets an empty title. The
    // list is searched at each call, so a renamed note is titled by its new name.
    if (!path) return {};
    for (const editor::Note& note : controller_->noteListVM().notes()) {
      if (note.vaultPath == *path) return note.title;
    }
    return {};
  };
  inputs.titleOverride =
      controller_->isBrowsing.get()
          ? notelist::browser::highlightedTitle(controller_->noteListVM().notes(),
                                                controller_->highlightedVaultPath.get())
          : std::nullopt;
  // Handed over in one call after everything has been gathered, so the pane does not see the new
  // title with the old folder or preview.
  multiplexedPane_->setInputs(std::move(inputs));
}

void MainWindow::unmountRenderedPane() {
  themeConnection_.disconnect();
  // The pane lets go of its toolbar before the toolbar is destroyed, whichever of the two it was
  // showing. The toolbar then goes before its model, to which it holds a plain pointer.
  if (multiplexedPane_) multiplexedPane_->setToolbar(nullptr);
  paneToolbar_.reset();
  toolbarModel_.reset();
  // The slot is cleared only if it holds this pane; a widget the caller put there stays. Clearing
  // comes before the reset so that the slot does not keep a destroyed child.
  if (multiplexedPane_ && renderedWidget_ == multiplexedPane_.get()) clearRenderedPaneWidget();
  multiplexedPane_.reset();
}

void MainWindow::clearRenderedPaneWidget() {
  if (renderedWidget_ != nullptr) {
    renderedSlot_.remove(*renderedWidget_);
    renderedWidget_ = nullptr;
  }
  // Shown even when the slot was already empty, so after this call the placeholder is visible in
  // either case.
  renderedPlaceholder_.set_visible(true);
}

}  // namespace kestrow::window::ui
