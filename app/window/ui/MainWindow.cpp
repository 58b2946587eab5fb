/*
 * Assembles a main window from the editor page's bridge, the controller, the actions and the GTK
 * widgets, and keeps them in step until the window goes. Commands enter through the actions and
 * the controller; the controller's observable values then signal their changes, and the handlers
 * connected here update panes, toolbars and focus. Closing first flushes the page's pending input,
 * then asks about text that could not be saved, and only then lets the window go. Callbacks that
 * may run after the window is gone check a weak pointer or the `alive_` token, while the
 * connections kept in lists are cut by the destructor.
 */
#include "app/window/ui/MainWindow.h"

#include <algorithm>
#include <utility>

#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/settings.h>
#include <gtkmm/windowhandle.h>
#include <webkit/webkit.h>

#include "app/capture/ui/ErrorLine.h"
#include "app/commands/menu/ui/AppMenuBar.h"
#include "app/editor/EditorViewModel.h"
#include "app/editor/bridge/ui/EditorBridge.h"
#include "app/editor/host/ui/EditorViewServices.h"
#include "app/editor/pane/EditorPaneModel.h"
#include "app/editor/pane/MarkupEditor.h"
#include "app/editor/pane/host/EditorViewModelBinding.h"
#include "app/editor/pane/host/HostEditorPage.h"
#include "app/editor/pane/ui/EditorPaneView.h"
#include "app/editor/pane/ui/GtkFocus.h"
#include "app/editor/pane/ui/X11WindowLevel.h"
#include "app/export/run/DestinationNoteExporter.h"
#include "app/export/run/RenderedNoteCopier.h"
#include "app/mediabrowser/linux/MediaLibraryScanner.h"
#include "app/mediabrowser/ui/MediaBrowserView.h"
#include "app/mediabrowser/ui/MediaPreviewView.h"
#include "app/notelist/browser/BrowserKeyHandlers.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/notelist/browser/ui/NoteBrowserView.h"
#include "app/palette/CommandPaletteModel.h"
#include "app/palette/PaletteActionRegistry.h"
#include "app/palette/ui/CommandPaletteView.h"
#include "app/palette/ui/NoteSwitcherView.h"
#include "app/rendered/host/HostSettingsFollower.h"
#include "app/rendered/motion/linux/GtkLiveActivity.h"
#include "app/rendered/multiplex/ui/MultiplexedRenderedPane.h"
#include "app/rendered/pane/ui/PaneViewHooks.h"
#include "app/rendered/pane/ui/RenderedPaneView.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/toolbar/RenderedPaneToolbarModel.h"
#include "app/rendered/toolbar/ui/VaultRenderedPaneToolbar.h"
#include "app/settings/ui/InlineSettingsView.h"
#include "app/shell/DismissStack.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/PendingInputFlush.h"
#include "app/shell/linux/UnsavedTextQuestion.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/switcher/model/NoteSwitcherModel.h"
#include "app/themes/ThemeManager.h"
#include "app/timers/PaneTimerServices.h"
#include "app/window/MainWindowActions.h"
#include "app/window/WindowCommands.h"
#include "app/window/gestures/linux/GtkWindowGestures.h"
#include "app/window/host/BridgeWindowEditorHost.h"
#include "app/window/host/NoteWindowRenderHost.h"
#include "app/window/ui/GdkPlainTextClipboard.h"
#include "app/window/ui/GtkFilePicker.h"
#include "app/window/ui/ProgramAutomation.h"
#include "app/window/ui/ProgramQuickCapture.h"
#include "app/window/ui/SplitPaneView.h"
#include "app/window/ui/WindowNotePrinting.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"

namespace kestrow::window::ui {

using shortcuts::AppAction;

namespace {

// The window's own chrome: its title, and the pointer as the window's motion controller last
// reported it (the window is never polled for it).
class GtkWindowChrome final : public WindowChrome {
 public:
  explicit GtkWindowChrome(MainWindow& window) : window_(&window) {}
  void setTitle(const kf::Text& title) override { window_->set_title(kf::toUtf8(title)); }
  [[nodiscard]] std::optional<TitleBarPointer> titleBarPointer() const override {
    return window_->titleBarPointer();
  }
  void activateUnlessBackground() override {
    // The lambda copies the window pointer instead of capturing `this`, so it does not depend on
    // the chrome object.
    shell::activateUnlessBackground([window = window_] { window->present(); });
  }

 private:
  MainWindow* window_;
};

// Forwards line edits to the page and reads its text from the host's mirror.
class HostLineCommands final : public EditorLineCommands {
 public:
  // Takes a lookup and not a host: the window passes one that reads its `editorHost_` at each
  // call, so edits reach the host of that moment. While there is none, the edits do nothing and
  // the mirror reads as empty text.
  explicit HostLineCommands(std::function<std::shared_ptr<BridgeWindowEditorHost>()> host)
      : host_(std::move(host)) {}
  [[nodiscard]] kf::Text mirrorText() const override {
    const auto host = host_();
    return host ? host->host()->translator().currentText() : kf::Text{};
  }
  void deleteLine(int64_t line) override {
    if (const auto host = host_()) host->host()->bridge().deleteLine(static_cast<double>(line));
  }
  void insertLineBelow(int64_t line, const kf::Text& text) override {
    if (const auto host = host_()) {
      host->host()->bridge().insertLineBelow(static_cast<double>(line), text);
    }
  }
  void replaceLine(int64_t line, const kf::Text& text) override {
    if (const auto host = host_()) {
      host->host()->bridge().replaceLine(static_cast<double>(line), text);
    }
  }

 private:
  std::function<std::shared_ptr<BridgeWindowEditorHost>()> host_;
};

// The modes Escape closes, innermost first.
constexpr const char* cheatSheetMode = "CheatSheet";
constexpr const char* settingsMode = "Settings";
constexpr const char* browseMode = "Browse";
constexpr const char* mediaBrowseMode = "MediaBrowse";

}  // namespace

// Builds in order of dependence: the bridge, the controller, the focus coordinator, the actions
// over the controller, the widgets, and last the connections that use them all. Moving a step up
// can hand a null pointer to a later part, as `buildLayout` passes the coordinator and the
// switcher model to the views it makes.
MainWindow::MainWindow(Options options)
    : settings_(options.settings ? options.settings : &shortcuts::appUserDefaults()),
      dismissStack_(options.dismissStack),
      bridge_(options.bridge ? std::move(options.bridge)
                             : std::make_shared<editor::EditorBridge>()) {
  set_name(widgetName);
  set_title("Kestrow");
  set_default_size(1100, 720);
  add_css_class("kestrow-main");

  auto makeRenderHost = std::move(options.makeRenderHost);
  // A factory given in the options replaces the window's own, and `renderSettings_` then stays
  // unset. The window's own factory captures `this` and is handed to the controller.
  if (!makeRenderHost) {
    renderSettings_ = std::make_unique<rendered::RenderSettings>(*settings_);
    makeRenderHost = [this](int64_t capacity) { return makeNoteRenderHost(capacity); };
  }
  // The closures below outlive this constructor, and some are held outside the window. They take
  // the bridge weakly, so none of them keeps the page alive, and each must lock it at the time of
  // the call.
  std::weak_ptr<editor::EditorBridge> weakBridge = bridge_;
  WindowCollaborators collaborators{
      .makeRenderHost = std::move(makeRenderHost),
      .makeVaultLifecycle = std::move(options.makeVaultLifecycle),
      .makeEditorHost = makeBridgeEditorHostFactory(
          [weakBridge] {
            editor::EditorHostEnvironment environment;
            // With the bridge gone the environment is returned with its defaults, without streams
            // or clipboard.
            if (const auto bridge = weakBridge.lock()) {
              environment.bridge = bridge;
              environment.inbound = bridge->takeInboundStream();
              environment.outbound = &bridge->outbound();
              environment.spellEngine = editor::ui::processSpellCheckEngine();
              environment.clipboard = [] { return editor::ui::displayClipboard(); };
              environment.reportPasteRefusal = [weakBridge](const kf::Text& message) {
                if (const auto shown = weakBridge.lock()) {
                  editor::ui::showPasteRefusal(GTK_WIDGET(shown->webView()), message);
                }
              };
            }
            return environment;
          },
          [this](const std::shared_ptr<BridgeWindowEditorHost>& host) { onEditorHostBuilt(host); }),
      .quickCapture = programCaptureTracking(),
      .automation = programAutomationHooks(),
      .noteSwitcher = noteSwitcher_ = switcher::NoteSwitcherModel::create(settings_),
      // The actions exist by the time the browser can open; they scan through their port.
      .scanMediaForBrowser =
          [this, alive = std::weak_ptr<bool>(alive_)] {
            // The token is tested first, because once the window is gone even reading `actions_`
            // would touch freed memory. The second test covers a call that comes while the
            // constructor has not yet made the actions.
            if (alive.lock() && actions_) {
              kf::spawnMain(std::weak_ptr(actions_), [actions = actions_.get()] {
                return actions->scanMediaForBrowser();
              });
            }
          },
      .settings = settings_,
      .remoteMediaDownloader = std::move(options.remoteMediaDownloader),
  };
  controller_ =
      MainWindowController::create(std::move(options.environment), std::move(collaborators));
  // The window system names a window by its address.
  controller_->setWindowId(reinterpret_cast<shell::WindowId>(static_cast<Gtk::Window*>(this)));

  focusPort_ = std::make_shared<editor::ui::GtkFocusPort>(GTK_WINDOW(gobj()));
  focusableEditor_ =
      std::make_shared<editor::ui::GtkFocusableEditor>(GTK_WIDGET(bridge_->webView()), focusPort_);
  // The coordinator has to be in place before the popover hook, `buildLayout` and the menus, which
  // are all given this pointer.
  controller_->focusCoordinator = editor::EditorFocusCoordinator::create(focusPort_);
  controller_->focusCoordinator->attachEditor(focusableEditor_);
  editor::ui::requestFocusWhenPopoverCloses(GTK_WINDOW(gobj()), controller_->focusCoordinator);

  WindowActionCollaborators actionCollaborators;
  actionCollaborators.requests = programWindowRequests();
  actionCollaborators.quickCapture = programCaptureTracking();
  actionCollaborators.dailyNotes = programDailyNotes();
  actionCollaborators.importer = programNoteImporting([this]() -> Gtk::Window* { return this; });
  actionCollaborators.chrome = std::make_shared<GtkWindowChrome>(*this);
  actionCollaborators.lineCommands =
      std::make_shared<HostLineCommands>([this] { return editorHost_; });
  actionCollaborators.settings = settings_;
  actionCollaborators.clipboard = std::make_shared<GdkPlainTextClipboard>();
  actionCollaborators.renderedCopier =
      std::make_shared<exporting::RenderedNoteCopier>(*settings_);
  actionCollaborators.printer = std::make_shared<WindowNotePrinting>(*this);
  actionCollaborators.exporter = std::make_shared<exporting::DestinationNoteExporter>();
  // The "Import…" of a broken media card asks for the file here.
  actionCollaborators.filePicker = std::make_shared<GtkFilePicker>(*this);
  actionCollaborators.mediaScanner = std::make_shared<mediabrowser::MediaLibraryScanner>(
      controller_->mediaBrowserVM(),
      [controller = std::weak_ptr(controller_)]() -> std::optional<shell::Dependencies> {
        // The vault's services are looked up whenever the scanner asks, so nothing is fixed at
        // construction. No controller, or a controller without a lifecycle, gives none.
        const auto window = controller.lock();
        if (!window || !window->vaultLifecycle()) return std::nullopt;
        return window->vaultLifecycle()->deps();
      });
  actions_ = MainWindowActions::create(controller_, std::move(actionCollaborators));

  // Needs the controller, its focus coordinator and the bridge, and makes the slots that the
  // rendered pane is mounted in next.
  buildLayout();
  // The window's own host was made inside the controller; its pane needs the controller.
  if (const auto host = noteRenderHost_.lock()) mountRenderedPane(host->host());
  swipeFeed_ = std::make_unique<platform::GtkSwipeScrollFeed>(*this, swipeEvents_);
  // The rendered panes hold their costly layout work back while this window is resized.
  rendered::applicationLiveResizeDetector().attach(*this);
  // The barrier gets two functions: one flushes the page's input and reports when done, the other
  // counts the keys the bridge has handed on. Without a bridge the first reports done at once, so
  // a waiter is not left hanging, and the count is 0.
  switchBarrier_ = PageInputBarrier::create(
      [weakBridge](std::function<void()> done) {
        if (const auto bridge = weakBridge.lock()) {
          bridge->flushPageInput(std::move(done), pageFlushTimeout);
        } else {
          done();
        }
      },
      [weakBridge]() -> int64_t {
        const auto bridge = weakBridge.lock();
        return bridge ? bridge->keysHandedOn() : 0;
      });
  swipe_ = std::make_unique<SwipeNavigator>(swipeEvents_);
  swipe_->onSwipePrev = [this] { actions_->selectPreviousNote(); };
  swipe_->onSwipeNext = [this] { actions_->selectNextNote(); };
  // Monitoring starts after both callbacks are set, so the first swipe already finds its handler.
  swipe_->startMonitoring();
  // The window draws its content up to the top edge, where a title bar would take the
  // double-click: the process's monitor answers it for every main window instead.
  titleBarDoubleClick_ = std::make_unique<platform::GtkTitleBarDoubleClick>(
      *this, platform::applicationTitleBarDoubleClickMonitor());
  buildGoBackAction();
  publishFocusedValues();
  registerPaletteActions();
  buildMenuBar();
  refreshPasteValues();
  // The clipboard belongs to the display and outlives the window, so this raw `this` must be
  // disconnected in the destructor, which finds the handler by that same pointer. The swapped form
  // passes the window as the first argument, and the unary plus turns the lambda into the plain
  // function pointer that the macro can cast.
  g_signal_connect_swapped(gdk_display_get_clipboard(gdk_display_get_default()), "changed",
                           G_CALLBACK(+[](MainWindow* window) { window->refreshPasteValues(); }),
                           this);
  // The menus hand the focused destination's marker to this window's coordinator.
  commands::ui::attachFocusCoordinator(GTK_WINDOW(gobj()), controller_->focusCoordinator);

  connections_.push_back(
      settings_->changed.connect(sigc::mem_fun(*this, &MainWindow::settingChanged)));
  // A window can be without a lifecycle, and then the notice stays hidden. The handler holds the
  // lifecycle weakly because it is stored in a signal of that same object; a strong pointer would
  // make it own itself.
  if (const auto& lifecycle = controller_->vaultLifecycle()) {
    connections_.push_back(
        lifecycle->vaultAvailable.changed().connect([this, lifecycle = std::weak_ptr(lifecycle)] {
          const auto bound = lifecycle.lock();
          vaultUnavailable_.set_visible(bound && !bound->vaultAvailable.get());
        }));
  }
  // The appearance popover follows the window's flag (the menu, the toolbar, a click outside).
  connections_.push_back(controller_->isShowingAppearanceControls.changed().connect([this] {
    const bool open = controller_->isShowingAppearanceControls.get();
    // While the popover is open the editor does not take the keyboard back from it.
    if (open && appearanceFocusClaim_ == 0) {
      appearanceFocusClaim_ = controller_->focusCoordinator->claim();
    } else if (!open && appearanceFocusClaim_ != 0) {
      controller_->focusCoordinator->releaseClaim(std::exchange(appearanceFocusClaim_, 0));
    }
    if (toolbarModel_) toolbarModel_->refresh();
    if (paneToolbar_) paneToolbar_->setAppearanceOpen(open);
    updateRenderedPane();
  }));
  connections_.push_back(controller_->isShowingSettings.changed().connect([this] {
    settingsShownChanged();
    applyMinimumSize();
  }));
  connections_.push_back(controller_->isBrowsing.changed().connect([this] { browsingChanged(); }));
  connections_.push_back(
      controller_->isMediaBrowsing.changed().connect([this] { mediaBrowsingChanged(); }));
  // The theme manager is shared by the process and outlives the window, so this connection has to
  // be in the list that the destructor cuts.
  connections_.push_back(themes::ThemeManager::shared().currentThemeChanged().connect([this] {
    if (mediaBrowserView_) {
      mediaBrowserView_->setTheme(themes::ThemeManager::shared().currentTheme());
    }
    themeStyleChanged();
  }));
  // A light/dark switch changes the toolkit's colours without a theme of ours changing.
  if (const auto toolkit = Gtk::Settings::get_default()) {
    connections_.push_back(
        toolkit->property_gtk_application_prefer_dark_theme().signal_changed().connect(
            [this] { themeStyleChanged(); }));
    connections_.push_back(toolkit->property_gtk_theme_name().signal_changed().connect(
        [this] { themeStyleChanged(); }));
  }
  // The rendered pane previews the media browser's selection.
  connections_.push_back(controller_->mediaBrowserVM()->selectedItemIdChanged().connect([this] {
    // Outside media browsing a changed selection has no effect on the rendered pane, so the update
    // is skipped.
    if (controller_->isMediaBrowsing.get()) updateRenderedPane();
  }));
  connections_.push_back(controller_->mediaBrowserVM()->itemsChanged().connect([this] {
    if (controller_->isMediaBrowsing.get()) updateRenderedPane();
  }));
  // While browsing, the rendered pane is titled with the highlighted note.
  connections_.push_back(
      controller_->highlightedVaultPath.changed().connect([this] { updateRenderedPane(); }));
  connections_.push_back(
      controller_->isTitleBarHovering.changed().connect([this] { applyControlsShown(); }));
  // The rendered pane's title row shows the title as the editor has it, and the metadata row
  // the note's creation date.
  connections_.push_back(
      controller_->editorVM()->noteTitle.changed().connect([this] { updateRenderedPane(); }));
  connections_.push_back(
      controller_->editorVM()->noteCreatedAt.changed().connect([this] { updateRenderedPane(); }));
  // The rendered pane keeps the line the caret moves to in view.
  connections_.push_back(controller_->editorVM()->cursorMovedWithoutEdit.connect(
      [this](int64_t line) { followEditorCursor(line); }));
  // A closed note leaves no reason to keep the notes rendered behind it.
  connections_.push_back(controller_->editorVM()->noteVaultPath.changed().connect([this] {
    // The render host is held weakly and may be missing. An empty vault path is what marks the
    // note as closed; a switch from one note to another does not reach the follower here.
    const auto host = noteRenderHost_.lock();
    if (host && host->settingsFollower && !controller_->editorVM()->noteVaultPath.get()) {
      host->settingsFollower->noteClosed();
    }
  }));
  connections_.push_back(controller_->isShowingCheatSheet.changed().connect([this] {
    updateRenderedPane();
    // The cheat sheet shows beside the editor, whose toolbar marks it shown.
    if (paneView_) paneView_->refreshToolbar();
  }));
  watchMode(controller_->isShowingCheatSheet, cheatSheetMode,
            [this] { controller_->isShowingCheatSheet.set(false); });
  // Each mode comes with its own way out: the cheat sheet only clears its flag, settings close
  // through the actions, and both browse modes are cancelled through the controller. A new mode
  // should use the same exit as its other controls.
  watchMode(controller_->isShowingSettings, settingsMode, [this] { actions_->closeSettings(); });
  watchMode(controller_->isBrowsing, browseMode, [this] { controller_->cancelBrowse(); });
  watchMode(controller_->isMediaBrowsing, mediaBrowseMode,
            [this] { controller_->cancelMediaBrowse(); });

  // The connections above run on changes only, so the starting state is applied once by hand.
  applyPaneVisibility();
  applyMinimumSize();
  // Opacity waits for realize, the point from which the window has a surface.
  signal_realize().connect([this] { applyOpacity(); });
  // Runs each time the window is mapped, so also when it is shown again after being hidden; what
  // is called here must bear repeats.
  signal_map().connect([this] {
    controller_->contentDidAppear();
    controller_->splitPaneDidAppear();
    controller_->focusCoordinator->requestFocus(editor::EditorFocusCoordinator::Reason::remount);
  });
  property_is_active().signal_changed().connect([this] {
    // The property also changes when the window loses activity, and focus must not be requested
    // then.
    if (is_active()) {
      controller_->focusCoordinator->requestFocus(
          editor::EditorFocusCoordinator::Reason::windowBecameKey);
    }
  });
  // The `false` places this handler before the toolkit's default one, which would destroy the
  // window. Returning true from it stops the close.
  signal_close_request().connect([this] { return closeRequested(); }, false);
  // Quitting asks the page for its last input as closing does.
  inputFlushToken_ =
      shell::PendingInputFlush::shared().add([weakBridge](std::function<void()> done) {
        if (const auto bridge = weakBridge.lock()) {
          bridge->flushPageInput(std::move(done), pageFlushTimeout);
        } else {
          // With the page gone there is nothing to flush, but the callback must still run, or
          // whoever waits for this entry would get no answer from it.
          done();
        }
      });
  // Loaded last, when the hosts, the actions and the connections are ready for what the page
  // sends.
  bridge_->loadBundle();
}

// Answers a close request: true keeps the window, false lets it go. Since the flush and the
// question both answer later, each holds the close and calls `close()` again when done. With
// unsaved text that the user agrees to lose, this runs four times: it starts a flush, asks the
// question, flushes again because the flag was spent, then finds the consent and returns false.
// With nothing unsaved, two passes are enough.
bool MainWindow::closeRequested() {
  if (!closeFlushed_) {
    // Further close requests during a flush are held as well, without starting a second one.
    if (!closeFlushing_) {
      closeFlushing_ = true;
      bridge_->flushPageInput(
          [this, alive = std::weak_ptr<bool>(alive_)] {
            // The flush can finish after the window is destroyed, so the token is checked before
            // any member is touched.
            if (!alive.lock()) return;
            closeFlushing_ = false;
            closeFlushed_ = true;
            close();
          },
          pageFlushTimeout);
    }
    return true;
  }
  // A flush counts for one pass only. If the user stays and types on, the next close flushes again
  // and does not rely on the old result.
  closeFlushed_ = false;
  // While the question is open, another close request is held without asking twice.
  if (closeAsking_) return true;
  // Runs on every pass that gets this far, also when the user then decides to stay, so it must not
  // assume that the window is going.
  controller_->windowWillClose();
  // The window's editor goes with it: text it could not write is not dropped without a word.
  const auto& editor = controller_->editorVM();
  // The exchange comes first and spends the consent whatever the editor says, so one agreement
  // covers one close and cannot carry over to text typed later.
  if (!std::exchange(closeConfirmed_, false) && editor->hasUnsavedBody()) {
    closeAsking_ = true;
    // Relies on an unsaved body belonging to an open note: the path is dereferenced without a
    // check.
    const kf::Text title = editor::Note::splitRelativePath(*editor->noteVaultPath.get()).name;
    platform::askToLeaveUnsavedText(this, platform::LeavingUnsavedText::closeWindow, {title},
                                    [this, alive = std::weak_ptr<bool>(alive_)](bool goOn) {
                                      if (!alive.lock()) return;
                                      closeAsking_ = false;
                                      // Staying leaves `closeConfirmed_` false, so the next
                                      // attempt starts over with a flush and, if text is still
                                      // unsaved, a new question.
                                      if (!goOn) return;
                                      closeConfirmed_ = true;
                                      close();
                                    });
    return true;
  }
  // Reached only when the close goes through, unlike `windowWillClose` above.
  controller_->contentDidDisappear();
  return false;
}

// Takes the window apart from the outside in: first what can call into it (shared registries, the
// clipboard, signal connections, a pending idle), then the views, then the models under them. Were
// the models to go first, a late signal could reach one that is already freed.
MainWindow::~MainWindow() {
  withdrawFocusedValues();
  shell::PendingInputFlush::shared().remove(inputFlushToken_);
  g_signal_handlers_disconnect_by_data(gdk_display_get_clipboard(gdk_display_get_default()), this);
  for (auto& connection : connections_) connection.disconnect();
  themeStyleIdle_.disconnect();
  // The render host may live on after the window's panes, so its lookup is emptied; keyboard
  // scrolling then does nothing.
  if (const auto host = noteRenderHost_.lock()) host->scrollMotion = nullptr;
  browserKeys_.reset();
  for (auto& connection : settingsConnections_) connection.disconnect();
  // Zero means that no replacement target was registered; otherwise the coordinator is told to
  // drop it before the view goes.
  if (settingsFocusToken_ != 0 && controller_->focusCoordinator) {
    controller_->focusCoordinator->releaseReplacementTarget(settingsFocusToken_);
  }
  // Each view is taken out of its container before its pointer is reset, so the container does not
  // hold a child that is being destroyed. The browser views below follow the same order.
  if (settingsView_) column_.remove(*settingsView_);
  settingsView_.reset();
  if (browserView_) textSlot_.remove(*browserView_);
  browserView_.reset();
  if (mediaFocusToken_ != 0 && controller_->focusCoordinator) {
    controller_->focusCoordinator->releaseReplacementTarget(mediaFocusToken_);
  }
  if (mediaBrowserView_) textSlot_.remove(*mediaBrowserView_);
  mediaBrowserView_.reset();
  // Emptied before the browser model is reset, because the controller is shared and can outlive
  // this window's models.
  controller_->prewarmState.shownVaultPaths = nullptr;
  browserModel_.reset();
  unmountRenderedPane();
  if (dismissStack_) {
    // The stack is supplied from outside and can outlive the window, so its entries are withdrawn
    // by identifier; left there, their close actions would point at a window that is gone.
    for (const auto& identifier : registeredModes_) dismissStack_->remove(identifier);
    for (const auto& identifier : paneDismissEntries_) dismissStack_->remove(identifier);
  }
  // The pane model hears that the pane is gone while the view and its services still exist; they
  // are released after that, and the model itself last.
  if (paneModel_) paneModel_->disappeared();
  paneView_.reset();
  editorViewServices_.reset();
  markupBinding_.reset();
  markupEditor_.reset();
  paneModel_.reset();
  // The page's widget leaves the tree before the bridge that owns it goes.
  GtkWidget* webView = GTK_WIDGET(bridge_->webView());
  // The parent is asked of the widget itself, so this works whichever container holds the page by
  // now, and is skipped when resetting the pane view has already detached it.
  if (gtk_widget_get_parent(webView) != nullptr) gtk_widget_unparent(webView);
}

// Nests the window's content: the root overlay holds the column, and the column holds the vault
// notice, the split and the error line from top to bottom. The split takes the spare height, so
// showing the notice or an error shrinks the panes and does not cover them.
void MainWindow::buildLayout() {
  // An empty title bar: the window keeps its resize edges and shadow but draws no header.
  set_titlebar(titlebarStandIn_);
  titlebarStandIn_.set_visible(false);

  textSlot_.set_hexpand(true);
  textSlot_.set_vexpand(true);
  GtkWidget* webView = GTK_WIDGET(bridge_->webView());
  gtk_widget_set_hexpand(webView, TRUE);
  gtk_widget_set_vexpand(webView, TRUE);
  // Appended through the C interface because the bridge hands out a plain GTK widget without a
  // gtkmm wrapper.
  gtk_box_append(textSlot_.gobj(), webView);

  renderedSlot_.set_hexpand(true);
  renderedSlot_.set_vexpand(true);
  renderedSlot_.add_css_class("kestrow-rendered-side");
  // The property list is variadic and must end with -1, which tells GTK where to stop reading.
  gtk_accessible_update_property(GTK_ACCESSIBLE(renderedSlot_.gobj()),
                                 GTK_ACCESSIBLE_PROPERTY_LABEL, "Rendered note", -1);
  renderedPlaceholder_.set_text("");
  renderedPlaceholder_.set_hexpand(true);
  renderedPlaceholder_.set_vexpand(true);
  // An empty label that expands, so the slot has a child to fill it before a rendered pane is
  // mounted.
  renderedSlot_.append(renderedPlaceholder_);

  // Clips both sides to their slots, so content wider than its share of the split is not drawn
  // over the neighbour.
  textSlot_.set_overflow(Gtk::Overflow::HIDDEN);
  renderedSlot_.set_overflow(Gtk::Overflow::HIDDEN);
  split_ = std::make_unique<SplitPaneView>(textSlot_, renderedSlot_);
  split_->set_vexpand(true);
  split_->set_hexpand(true);
  // The window reveals and hides panes through the split's rule once the split is on screen.
  split_->signal_map().connect([this] {
    PaneVisibilityBinder{.controller = &controller_->paneVisibility,
                         .driver =
                             [this](PaneSide side, bool visible) {
                               PaneVisibilityRule(*settings_).applyPaneVisibility(side, visible);
                             }}
        .install();
  });
  vaultUnavailable_.set_text(
      "The vault folder is unavailable. Its notes are kept as they were until it is back.");
  vaultUnavailable_.set_wrap(true);
  vaultUnavailable_.set_margin(6);
  vaultUnavailable_.add_css_class("kestrow-vault-unavailable");
  // Hidden from the start; the constructor's lifecycle handler shows it when the vault becomes
  // unavailable and hides it when the vault is back.
  vaultUnavailable_.set_visible(false);
  column_.append(vaultUnavailable_);
  column_.append(*split_);
  // A failed save's message, for a few seconds, under the panes.
  errorLine_ =
      std::make_unique<capture::ui::ErrorLine>(controller_->saveErrorMessage, errorLineSeconds);
  column_.append(*errorLine_);

  // The column is the base child, and overlays are drawn above it in the order they are added: the
  // title bar overlay, the command palette, then the note switcher. Changing the order of the
  // calls changes what covers what.
  root_.set_child(column_);
  // Over the menu bar's corner; hidden, it leaves the clicks to the bar.
  root_.add_overlay(titleBarOverlay_);
  paletteRegistry_ = std::make_shared<palette::PaletteActionRegistry>();
  commandPalette_ = palette::CommandPaletteModel::create();
  // The model shares the registry with the window, so actions registered after this point are
  // visible to it as well.
  commandPalette_->setRegistry(paletteRegistry_);
  commandPaletteView_ = std::make_unique<palette::ui::CommandPaletteView>(
      commandPalette_, controller_->focusCoordinator, dismissStack_);
  root_.add_overlay(*commandPaletteView_);
  // Above the palette.
  noteSwitcherView_ = std::make_unique<palette::ui::NoteSwitcherView>(
      noteSwitcher_, controller_->focusCoordinator, dismissStack_);
  root_.add_overlay(*noteSwitcherView_);
  set_child(root_);

  // Capture phase: the editor page under the pointer handles its own motion first otherwise.
  auto motion = Gtk::EventControllerMotion::create();
  motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  // Kept with the window's connections: the toolkit still reports the pointer leaving while it
  // unmaps the window during destruction, when the models these handlers reach are gone.
  connections_.push_back(
      motion->signal_motion().connect([this](double x, double y) { pointerMoved(x, y); }));
  connections_.push_back(
      motion->signal_enter().connect([this](double x, double y) { pointerMoved(x, y); }));
  connections_.push_back(motion->signal_leave().connect([this] { pointerLeft(); }));
  // Sits on the root, so it follows the pointer over the panes and the overlays alike.
  root_.add_controller(motion);
}

}  // namespace kestrow::window::ui
