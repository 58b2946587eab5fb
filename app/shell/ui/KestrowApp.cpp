#include "app/shell/ui/KestrowApp.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <glib-unix.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/eventcontrollerkey.h>

#include "app/automation/NoteAutomationService.h"
#include "app/automation/SpotlightIndexerDelegate.h"
#include "app/automation/intents/NoteIntents.h"
#include "app/automation/linux/AutomationIntentsBus.h"
#include "app/automation/linux/GnomeShellSearchProvider.h"
#include "app/automation/ui/GdkAutomationClipboard.h"
#include "app/capture/hotkeys/CaptureController.h"
#include "app/capture/hotkeys/GlobalHotKeyManager.h"
#include "app/capture/hotkeys/linux/X11HotKeyBackend.h"
#include "app/capture/panel/linux/X11CapturePanel.h"
#include "app/capture/panel/ui/TextCaptureBarController.h"
#include "app/capture/panel/ui/TextCaptureBarPanel.h"
#include "app/commands/menu/ui/AppMenuBar.h"
#include "app/commands/ui/FocusedValuePublishing.h"
#include "app/editor/host/BridgeEditorHost.h"
#include "app/export/formats/AppleNotesClipboard.h"
#include "app/notepreview/NotePreviewCardModel.h"
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/settings/general/UpdateChecker.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/AppSettings.h"
#include "app/shell/AutomationPolicy.h"
#include "app/shell/BundleInfo.h"
#include "app/shell/EphemeralVaultRegistry.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/OpenArguments.h"
#include "app/shell/PendingInputFlush.h"
#include "app/shell/VaultMaintenance.h"
#include "app/shell/WindowFrame.h"
#include "app/shell/linux/UnsavedTextQuestion.h"
#include "app/shell/linux/WindowRenderer.h"
#include "app/shell/ui/CheckForUpdatesView.h"
#include "app/shell/ui/GtkWindowSystem.h"
#include "app/shell/ui/LaunchWindow.h"
#include "app/shell/ui/LinkRouting.h"
#include "app/shortcuts/KeyRecorderField.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "app/themes/linux/GtkAppAppearance.h"
#include "app/themes/linux/PortalSystemAppearance.h"
#include "app/timers/linux/TimerNotificationsInstall.h"
#include "platform/base/Date.h"
#include "platform/base/Defaults.h"
#include "platform/base/DefaultsAutosave.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Paths.h"
#include "platform/base/Task.h"

namespace kestrow::shell::ui {

namespace {

bool isKestrowURL(const std::string& uri) {
  return g_ascii_strncasecmp(uri.c_str(), "kestrow:", 8) == 0;
}

// A window of the toolkit as the scene registry holds it.
class GtkSceneWindow final : public SceneWindow {
 public:
  explicit GtkSceneWindow(Gtk::Window& window) : window_(window) {}
  void present() override { window_.present(); }

 private:
  Gtk::Window& window_;
};

// The size of the screen new windows open on: the display's first monitor (the desktop, not
// the program, places them). None without a display or a monitor.
std::optional<SceneRegistry::Size> screenSize() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
  auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  g_object_unref(monitor);
  return SceneRegistry::Size{.width = geometry.width, .height = geometry.height};
}

// The window's frame as the toolkit keeps it: its default size follows the user's resizing
// (and stays at the size it had before it was maximized).
WindowFrame frameOf(Gtk::Window& window) {
  int width = 0;
  int height = 0;
  window.get_default_size(width, height);
  return WindowFrame{.width = width, .height = height, .isMaximized = window.is_maximized()};
}

// A new window of `scene` opens at the frame its scene's last window had, else at the scene's
// size. Before the window is shown.
void applyKeptFrame(Gtk::Window& window, std::string_view scene, SceneRegistry::Size defaultSize) {
  const std::optional<WindowFrame> kept = storedWindowFrame(appUserDefaults(), scene);
  const SceneRegistry::Size size = openingSize(kept, defaultSize, screenSize());
  window.set_default_size(size.width, size.height);
  if (kept && kept->isMaximized) window.maximize();
}

Gio::Application::Flags applicationFlags(const LaunchConfig& config) {
  auto flags = Gio::Application::Flags::HANDLES_OPEN;
  // A run with options of its own must not be handed to the user's running copy.
  if (config.runsAsSeparateInstance()) flags |= Gio::Application::Flags::NON_UNIQUE;
  return flags;
}

// Where the window's keyboard focus is, as Escape sees it.
EscapeFocus escapeFocusOf(Gtk::Window& window) {
  GtkWidget* focus = gtk_window_get_focus(window.gobj());
  if (focus == nullptr) return EscapeFocus::none;
  if (commands::ui::isInOpenPopover(focus)) return EscapeFocus::openPopover;
  if (gtk_widget_has_css_class(focus, std::string(shortcuts::recordingKeysStyleClass).c_str())) {
    return EscapeFocus::recordingKeys;
  }
  // The editable text inside an entry is what single-line fields edit with.
  if (GTK_IS_TEXT(focus)) return EscapeFocus::fieldEditor;
  if (GTK_IS_TEXT_VIEW(focus)) return EscapeFocus::textView;
  return EscapeFocus::other;
}

// The capture controller's way to the one capture panel. The panel's content (with its own
// editor page) is built on its first use or when `prepare` is called, whichever comes first:
// start-up does not wait for it. Its window is made at once, before the first main window:
// hidden for most of the run, it must never be the toolkit's last window (see
// `TextCaptureBarController`).
class PanelCaptureBar final : public capture::hotkeys::CaptureBar {
 public:
  PanelCaptureBar() : panel_(std::make_unique<capture::panel::ui::TextCaptureBarPanel>()) {}

  [[nodiscard]] bool hasPanel() const override { return controller().panel() != nullptr; }
  [[nodiscard]] bool isVisible() const override {
    return controller_ != nullptr && controller_->isVisible();
  }
  void showBar() override { controller().showBar(); }
  void hideBar() override {
    if (controller_) controller_->hideBar();
  }
  void captureClipboard() override { controller().captureClipboard(); }
  void prepare() { (void)controller(); }
  [[nodiscard]] bool isPrepared() const { return controller_ != nullptr; }

 private:
  capture::panel::ui::TextCaptureBarController& controller() const {
    if (!controller_) {
      controller_ =
          std::make_unique<capture::panel::ui::TextCaptureBarController>(std::move(panel_));
    }
    return *controller_;
  }

  mutable std::unique_ptr<capture::panel::ui::TextCaptureBarPanel> panel_;
  mutable std::unique_ptr<capture::panel::ui::TextCaptureBarController> controller_;
};

// How long after the first note is painted the capture panel is built, and the latest it is
// built when no note is painted.
constexpr double captureAfterPaintSeconds = 0.4;
constexpr double captureAtLatestSeconds = 10.0;

}  // namespace

KestrowApp::KestrowApp(const LaunchConfig& config)
    : config_(config),
      gtkApplication_(config.isBackground
                          ? nullptr
                          : Gtk::Application::create(applicationID, applicationFlags(config))),
      application_(gtkApplication_
                       ? Glib::RefPtr<Gio::Application>(gtkApplication_)
                       : Gio::Application::create(applicationID, applicationFlags(config))),
      delegate_(std::make_shared<AppDelegate>(
          AppDelegate::RunKind{.isBackground = config.isBackground,
                               .isTestHarness = isRunningUnderXCTest()},
          nullptr)) {
  if (gtkApplication_) {
    windowSystem_ = std::make_unique<GtkWindowSystem>(gtkApplication_);
    delegate_->setWindowSystem(windowSystem_.get());
    scenes_.setFactory(SceneRegistry::mainScene,
                       [this](const std::optional<std::string>&, SceneRegistry::Size size) {
                         return makeMainSceneWindow(size);
                       });
  }
  application_->signal_startup().connect(sigc::mem_fun(*this, &KestrowApp::onStartup));
  application_->signal_activate().connect(sigc::mem_fun(*this, &KestrowApp::onActivate));
  application_->signal_open().connect(sigc::mem_fun(*this, &KestrowApp::onOpen));
  application_->signal_shutdown().connect(sigc::mem_fun(*this, &KestrowApp::onShutdown));
  // From the start: a signal that came while the launch made an ephemeral vault would otherwise
  // end the process with the folder left behind.
  for (const int signal : {SIGTERM, SIGINT}) {
    signalSources_.push_back(g_unix_signal_add(signal, &KestrowApp::onTerminationSignal, this));
  }
}

KestrowApp::~KestrowApp() {
  if (updateChecker_ && settings::UpdateChecker::shared() == updateChecker_.get()) {
    settings::UpdateChecker::setShared(nullptr);
  }
  for (const guint source : signalSources_) g_source_remove(source);
  delegate_->setWindowSystem(nullptr);
}

int KestrowApp::run(const std::vector<std::string>& arguments) {
  // The application's connection is the process's shared session-bus connection: the objects
  // are there before the application owns its name, so a call that started the program (the
  // automation's, or the desktop search's) finds them.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    intentsBus_ = std::make_unique<automation::AutomationIntentsBus>(
        [this] { return intents_.get(); }, [this] { application_->activate(); });
    (void)intentsBus_->exportOn(bus);
    exportSearchProvider(bus);
    g_object_unref(bus);
  }
  std::vector<std::string> kept = toolkitArguments(arguments);
  std::vector<char*> argv;
  for (std::string& argument : kept) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = application_->run(static_cast<int>(kept.size()), argv.data());
  return failure_ ? failure_->exitStatus : status;
}

std::set<autocomplete::TriggerKind> KestrowApp::autocompleteEnabledKinds() const {
  return shell::autocompleteEnabledKinds(appUserDefaults());
}

void KestrowApp::onStartup() {
  // The toolkit has opened the display and made no renderer yet: no window is realized before
  // this handler, and GTK reads the display's renderer as it realizes each window.
  if (gtkApplication_) (void)platform::chooseWindowRenderer(gdk_display_get_default());
  if (gtkApplication_ && !config_.suppressInitialWindow && mainWindowPreparation_) {
    std::exchange(mainWindowPreparation_, {})();
  }
  if (auto failure = delegate_->applicationWillFinishLaunching(config_)) {
    std::fputs(failure->message.c_str(), stderr);
    failure_ = std::move(failure);
    application_->quit();
    return;
  }
  settingsAutosave_ = std::make_unique<kf::DefaultsAutosave>(appUserDefaults());
  updateChecker_ = std::make_unique<settings::UpdateChecker>(
      kf::Defaults::standard(), appUserDefaults(), BundleInfo::main().shortVersion, kf::Date::now());
  settings::UpdateChecker::setShared(updateChecker_.get());
  if (!registerHotKeys_) {
    registerHotKeys_ = [this] {
      if (captureController_) captureController_->setUp();
    };
  }
  sceneEvents_ = std::make_unique<MainSceneEvents>(
      appUserDefaults(),
      MainSceneHooks{.registerHotKeys = registerHotKeys_,
                     .contentFirstShown =
                         [weak = std::weak_ptr<AppDelegate>(delegate_)] {
                           const auto delegate = weak.lock();
                           if (!delegate || !delegate->environment()) return;
                           (void)maintenance::pruneLinkPreviews(
                               &delegate->environment()->linkPreviewStore());
                         },
                     .autocompleteEnabledKindsChanged =
                         [this](const std::set<autocomplete::TriggerKind>& kinds) {
                           autocompleteEnabledKindsChanged.emit(kinds);
                         }},
      config_.isBackground);
  if (config_.isBackground) {
    // Nothing else keeps a windowless run alive.
    application_->hold();
    held_ = true;
  }
  if (gtkApplication_) {
    // The shipped content fonts (timer labels) before any widget measures text.
    const auto fonts = kf::resourcesFolder() / "fonts";
    if (!platform::registerApplicationFonts(fonts)) {
      kf::Logger("KestrowApp")
          .error("The fonts in {} could not be registered", kf::pub(fonts.string()));
    }
    installThemeManager();
    gtkApplication_->add_action("quit", [this] { quitAfterFlush(true); });
    gtkApplication_->set_accels_for_action("app.quit", {"<Control>q"});
    installLinkRouting();
    installNotePreviewSources();
    installTimerNotifications();
    installSearchProvider();
    installNoteAutomation();
    installAutomationIntents();
    installTextCapture();
    if (updater_) {
      updateCommand_ = std::make_unique<CheckForUpdatesView>(
          *gtkApplication_, std::make_shared<CheckForUpdatesViewModel>(updater_));
    }
    installMenuBar();
  }
}

void KestrowApp::installMenuBar() {
  std::optional<commands::AppCommands::ExternalItem> updateItem;
  if (updater_) {
    updateItem = commands::AppCommands::ExternalItem{
        .title = CheckForUpdatesViewModel::title,
        .detailedAction = std::string("app.") + CheckForUpdatesView::actionName};
  }
  menuBar_ = std::make_unique<commands::ui::AppMenuBar>(commands::ui::AppMenuBar::Inputs{
      .application = gtkApplication_->gobj(),
      .store = &shortcuts::ShortcutStore::shared(),
      .settings = &appUserDefaults(),
      .openMainWindow =
          [this] {
            if (Gtk::Window* window = makeMainWindow()) window->present();
          },
      .showMainWindow = [this] { return windowSystem_ && windowSystem_->showMainWindow(); },
      .updateCommand = std::move(updateItem)});
}

void KestrowApp::quitAfterFlush(bool mayAsk) {
  if (std::exchange(quitting_, true)) {
    terminate();
    application_->quit();
    return;
  }
  PendingInputFlush::shared().flushAll([this, mayAsk] {
    if (mayAsk && askBeforeQuitting()) return;
    terminate();
    application_->quit();
  });
}

bool KestrowApp::askBeforeQuitting() {
  if (terminated_ || !gtkApplication_) return false;
  // The quit's own flush, run here so that what it could not write is known before anything
  // ends; the termination that follows does not run it again.
  terminated_ = true;
  const bool flushed = delegate_->applicationShouldTerminate();
  const std::shared_ptr<AppEnvironment>& environment = delegate_->environment();
  if (!flushed || !environment || environment->notesLeftUnsaved().empty()) return false;
  platform::askToLeaveUnsavedText(gtkApplication_->get_active_window(),
                                  platform::LeavingUnsavedText::quit,
                                  environment->notesLeftUnsaved(), [this](bool goOn) {
                                    if (goOn) {
                                      application_->quit();
                                      return;
                                    }
                                    // Not quitting: a later quit flushes and asks again.
                                    terminated_ = false;
                                    quitting_ = false;
                                  });
  return true;
}

void KestrowApp::installLinkRouting() {
  linkRouting_ = std::make_unique<LinkRouting>(
      gdk_display_get_default(),
      [weak = std::weak_ptr<AppDelegate>(delegate_)]() -> InAppNoteNavigator* {
        const auto delegate = weak.lock();
        if (!delegate || !delegate->environment()) return nullptr;
        return &delegate->environment()->inAppNavigator();
      });
}

void KestrowApp::installNotePreviewSources() {
  notepreview::setNotePreviewSources(
      [weak = std::weak_ptr<AppDelegate>(delegate_)]() -> notepreview::NotePreviewSources {
        const auto delegate = weak.lock();
        if (!delegate || !delegate->environment()) return {};
        const auto& environment = delegate->environment();
        return {.parsedNoteCache = environment->parsedNoteCache(),
                .prefixMapping = environment->currentPrefixMapping(),
                .displayPreferenceStore = &environment->displayPreferenceStore(),
                .defaults = &appUserDefaults()};
      });
}

void KestrowApp::exportSearchProvider(GDBusConnection* bus) {
  // The notes are looked up in the index, which needs no vault; what a result opens waits for
  // the environment.
  const std::weak_ptr<AppDelegate> weakDelegate = delegate_;
  const auto service = [weakDelegate]() -> std::shared_ptr<automation::NoteAutomationService> {
    const auto delegate = weakDelegate.lock();
    return delegate && delegate->environment() ? delegate->environment()->noteAutomationService()
                                               : nullptr;
  };
  searchProvider_ = std::make_unique<automation::GnomeShellSearchProvider>(
      automation::SqliteSearchIndex::application(),
      automation::GnomeShellSearchProvider::Handlers{
          .openNote =
              [service](const kf::Text& vaultPath) {
                // A result of a note no longer in the vault opens nothing.
                if (const auto live = service()) (void)live->openNote(vaultPath);
              },
          .launchSearch =
              [service, weakDelegate](const kf::Text& query) {
                if (const auto live = service()) live->pendingBrowseQuery.set(query);
                if (const auto delegate = weakDelegate.lock()) {
                  delegate->applicationShouldHandleReopen();
                }
              }});
  (void)searchProvider_->exportOn(bus);
}

void KestrowApp::installSearchProvider() {
  const auto& environment = delegate_->environment();
  if (!environment) return;
  const std::weak_ptr<AppDelegate> weakDelegate = delegate_;
  environment->noteAutomationService()->setActivateApplication([weakDelegate] {
    if (const auto delegate = weakDelegate.lock()) delegate->applicationShouldHandleReopen();
  });
  // An index file that had to be made anew (missing, or damaged and set aside) gets every
  // note's item again.
  indexerDelegate_ = std::make_shared<automation::SpotlightIndexerDelegate>(
      environment->vaultStore(), [weakDelegate]() -> std::shared_ptr<vault::ParsedNoteCache> {
        const auto delegate = weakDelegate.lock();
        return delegate && delegate->environment() ? delegate->environment()->parsedNoteCache()
                                                   : nullptr;
      });
  automation::SqliteSearchIndex::application()->setMadeAnewHandler(
      [weak = std::weak_ptr<automation::SpotlightIndexerDelegate>(indexerDelegate_)] {
        if (const auto live = weak.lock()) {
          live->reindexAllSearchableItems(automation::SqliteSearchIndex::application(), [] {});
        }
      });
}

void KestrowApp::installNoteAutomation() {
  const auto& environment = delegate_->environment();
  if (!environment) return;
  const auto& service = environment->noteAutomationService();
  service->setWindowSystem(windowSystem_.get());
  // A clipboard read brings a main window forward first: some desktops give the clipboard only
  // to a focused window.
  service->setClipboard(std::make_shared<automation::ui::GdkAutomationClipboard>(
      [weak = std::weak_ptr<AppDelegate>(delegate_)] {
        if (const auto delegate = weak.lock()) delegate->applicationShouldHandleReopen();
      }));
  service->setAppleNotesClipboardWriter(
      [](const kf::Text& title, const std::string& html, const std::string& markdown) {
        return exporting::writeAppleNotesClipboard(title, kf::toUtf16(html), kf::toUtf16(markdown))
            .success;
      });
}

void KestrowApp::installAutomationIntents() {
  const auto& environment = delegate_->environment();
  if (!environment) return;
  intents_ = std::make_unique<automation::NoteIntents>(automation::NoteIntents::Services{
      .policy = &AutomationPolicy::shared(), .defaults = &appUserDefaults(), .service = {},
      .now = {}});
  // The launcher's own commands, like the menus': the window comes first when the launcher
  // started the program without one.
  const auto service = [this]() -> std::shared_ptr<automation::NoteAutomationService> {
    if (!launched_) finishLaunching();
    const auto& current = delegate_->environment();
    return current ? current->noteAutomationService() : nullptr;
  };
  std::map<std::string_view, std::function<void()>> commands;
  commands["CreateNote"] = [service] {
    const auto live = service();
    if (!live) return;
    kf::spawnMain([live]() -> kf::Task<void> {
      automation::NoteAutomationService::CreateRequest request;
      request.selectInWindow = true;
      request.bringToFront = true;
      auto creating = live->createNote(std::move(request));
      (void)co_await std::move(creating);
    });
  };
  commands["OpenDailyNote"] = [this, service] {
    const auto live = service();
    if (!live) return;
    (void)live->openDailyNote(&delegate_->environment()->inAppNavigator());
  };
  commands["SearchNotes"] = [service] {
    const auto live = service();
    if (!live) return;
    live->pendingBrowseQuery.set(kf::Text());
    live->bringMainWindowToFront();
  };
  for (const automation::KestrowShortcut& shortcut : automation::KestrowShortcuts::appShortcuts()) {
    const auto command = commands.find(shortcut.intent);
    if (shortcut.applicationAction.empty() || command == commands.end()) continue;
    gtkApplication_->add_action(std::string(shortcut.applicationAction), command->second);
  }
}

void KestrowApp::installTextCapture() {
  // No key press in the application's windows rings the bell.
  platform::silenceErrorBell(gdk_display_get_default());
  auto bar = std::make_unique<PanelCaptureBar>();
  PanelCaptureBar* panelBar = bar.get();
  captureBar_ = std::move(bar);
  // The capture panel's page would share the machine with the note's first frame: it is built
  // a moment after the first note is painted (at the latest some seconds after launch), behind
  // the frames waiting then, or at once when it is asked for before.
  capturePreparation_.emplace(captureAfterPaintSeconds, captureAtLatestSeconds, [this, panelBar] {
    if (panelBar->isPrepared()) return;
    captureBuild_ = Glib::signal_idle().connect(
        [panelBar] {
          panelBar->prepare();
          return false;
        },
        Glib::PRIORITY_LOW);
  });
  capture::hotkeys::GlobalHotKeyManager::installShared(
      platform::makeHotKeyBackend(gdk_display_get_default()));
  captureController_ = std::make_unique<capture::hotkeys::CaptureController>(
      shortcuts::ShortcutStore::shared(), *capture::hotkeys::GlobalHotKeyManager::shared(),
      *captureBar_, config_.isBackground, !config_.isBackground && !isRunningUnderXCTest());
  gtkApplication_->add_action("text-capture",
                              [this] { captureController_->toggleTextCaptureBar(); });
  gtkApplication_->add_action("clipboard-capture",
                              [this] { captureController_->captureClipboardFromHotKey(); });
}

void KestrowApp::installTimerNotifications() {
  const auto& environment = delegate_->environment();
  if (!environment) return;
  platform::installTimerNotifications(
      G_APPLICATION(gtkApplication_->gobj()), environment, appUserDefaults(),
      {.activeNoteVaultPath = [this]() -> std::optional<std::string> {
         const auto& current = delegate_->environment();
         const Gtk::Window* window = gtkApplication_->get_active_window();
         // Only a window the user is looking at (it has the keyboard focus) counts.
         if (!current || window == nullptr || !window->is_active()) return std::nullopt;
         const auto path = current->noteVaultPathForWindow(reinterpret_cast<WindowId>(window));
         if (!path) return std::nullopt;
         return kf::toUtf8(*path);
       },
       .bringForward = [this] { delegate_->applicationShouldHandleReopen(); }});
}

void KestrowApp::installThemeManager() {
  // The theme manager follows the desktop's colour scheme and sets the application's
  // appearance. Its adapters live as long as the process: the shared manager holds them to the
  // end, and the toolkit settings they touch are gone before static destruction would run.
  static auto* desktop = new platform::PortalSystemAppearance();
  static auto* appearance =
      new platform::GtkAppAppearance(*desktop, &themes::SystemColors::shared());
  themes::ThemeManager::installShared(appUserDefaults(), *desktop, *appearance);
}

void KestrowApp::onActivate() {
  if (failure_) return;
  if (!launched_) {
    finishLaunching();
  } else {
    delegate_->applicationShouldHandleReopen();
  }
}

void KestrowApp::onOpen(const std::vector<Glib::RefPtr<Gio::File>>& files,
                        const Glib::ustring& /*hint*/) {
  if (failure_) return;
  if (!launched_) finishLaunching();
  std::vector<std::string> fileURIs;
  for (const auto& file : files) {
    const std::string uri = file->get_uri();
    if (isKestrowURL(uri)) {
      delegate_->handleURLEvent(uri);
    } else {
      fileURIs.push_back(uri);
    }
  }
  if (!fileURIs.empty()) delegate_->applicationOpen(fileURIs);
}

void KestrowApp::finishLaunching() {
  launched_ = true;
  // The main window the toolkit would restore; a background run shows none.
  if (!config_.suppressInitialWindow) {
    if (Gtk::Window* window = makeMainWindow()) window->present();
  }
  delegate_->applicationDidFinishLaunching();
}

void KestrowApp::onShutdown() {
  terminate();
  keepOpenWindowFrames();
  // The last changes (the window frames just kept among them) may still wait for their save.
  if (auto saved = settingsAutosave_ ? settingsAutosave_->flush() : appUserDefaults().synchronize();
      !saved) {
    kf::Logger("KestrowApp")
        .error("The settings could not be saved: {}", kf::pub(saved.error().message));
  }
  kf::NotificationCenter::shared().post(
      std::string(EphemeralVaultRegistry::willTerminateNotification), {});
  if (held_) {
    held_ = false;
    application_->release();
  }
  menuBar_.reset();
  windows_.clear();
  capturePreparation_.reset();
  captureBuild_.disconnect();
  captureController_.reset();
  captureBar_.reset();
}

void KestrowApp::terminate() {
  if (terminated_) return;
  terminated_ = true;
  (void)delegate_->applicationShouldTerminate();
}

gboolean KestrowApp::onTerminationSignal(gpointer data) {
  auto* self = static_cast<KestrowApp*>(data);
  // Pending changes are delivered and written while the windows still live, then the loop ends.
  self->quitAfterFlush(false);
  return G_SOURCE_CONTINUE;
}

Gtk::Window* KestrowApp::makeMainWindow() {
  if (!gtkApplication_) return nullptr;
  std::unique_ptr<Gtk::Window> window =
      mainWindowFactory_ ? mainWindowFactory_(*gtkApplication_)
                         : std::make_unique<LaunchWindow>(delegate_->environment());
  if (!window) return nullptr;
  Gtk::Window* raw = window.get();
  // The size a main window opens at: the last main window's frame (the toolkit keeps none
  // between runs), else the scene's.
  if (const SceneRegistry::Scene* main = scenes_.scene(SceneRegistry::mainScene);
      main != nullptr && mainWindowFactory_) {
    applyKeptFrame(*raw, SceneRegistry::mainScene, main->defaultSize);
    windowScenes_.emplace_back(raw, std::string(SceneRegistry::mainScene));
  }
  gtkApplication_->add_window(*raw);
  raw->signal_hide().connect([this, raw] {
    keepFrame(*raw);
    // Destroying a window inside its own signal is not safe: release it on the next turn.
    Glib::signal_idle().connect_once([this, raw] { releaseWindow(raw); });
  });
  raw->property_is_active().signal_changed().connect(
      sigc::mem_fun(*this, &KestrowApp::noteActiveWindowChange));
  if (mainWindowFactory_) {
    // Once per window, after its content first shows.
    auto firstShown = std::make_shared<sigc::connection>();
    *firstShown = raw->signal_map().connect([this, firstShown] {
      firstShown->disconnect();
      Glib::signal_idle().connect_once([this] {
        if (sceneEvents_) sceneEvents_->windowContentFirstShown();
      });
    });
  }
  installEscapeHandling(*raw);
  windows_.push_back(std::move(window));
  return raw;
}

void KestrowApp::openWindow(const std::string& scene, const std::optional<std::string>& value) {
  if (!gtkApplication_) return;
  (void)scenes_.openWindow(scene, value);
}

void KestrowApp::setSceneWindowFactory(std::string_view scene, SceneWindowFactory factory) {
  if (!gtkApplication_) return;
  auto make = [this, identifier = std::string(scene), factory = std::move(factory)](
                  const std::optional<std::string>& value,
                  SceneRegistry::Size size) -> std::shared_ptr<SceneWindow> {
    std::unique_ptr<Gtk::Window> window = factory(*gtkApplication_, value);
    if (!window) return nullptr;
    Gtk::Window* raw = window.get();
    applyKeptFrame(*raw, identifier, size);
    windowScenes_.emplace_back(raw, identifier);
    // Closing hides the window and its release below destroys it: a window the toolkit
    // destroyed on its own would stay behind as the scene's open window, and a later request
    // for its value would present a dead window.
    raw->set_hide_on_close(true);
    gtkApplication_->add_window(*raw);
    raw->signal_hide().connect([this, raw] {
      keepFrame(*raw);
      Glib::signal_idle().connect_once([this, raw] { releaseWindow(raw); });
    });
    windows_.push_back(std::move(window));
    auto handle = std::make_shared<GtkSceneWindow>(*raw);
    sceneWindows_.emplace_back(raw, handle);
    return handle;
  };
  scenes_.setFactory(scene, std::move(make));
}

std::shared_ptr<SceneWindow> KestrowApp::makeMainSceneWindow(SceneRegistry::Size size) {
  Gtk::Window* window = makeMainWindow();
  if (window == nullptr) return nullptr;
  (void)size;  // makeMainWindow gives every main window the kept frame or the scene's size
  auto handle = std::make_shared<GtkSceneWindow>(*window);
  sceneWindows_.emplace_back(window, handle);
  return handle;
}

void KestrowApp::releaseWindow(Gtk::Window* window) {
  if (window->get_visible()) return;
  std::erase_if(sceneWindows_, [window](const auto& entry) { return entry.first == window; });
  std::erase_if(windowScenes_, [window](const auto& entry) { return entry.first == window; });
  std::erase_if(windows_, [window](const auto& owned) { return owned.get() == window; });
}

void KestrowApp::keepFrame(Gtk::Window& window) {
  const auto entry = std::find_if(windowScenes_.begin(), windowScenes_.end(),
                                  [&window](const auto& kept) { return kept.first == &window; });
  if (entry == windowScenes_.end()) return;
  storeWindowFrame(appUserDefaults(), entry->second, frameOf(window));
}

void KestrowApp::keepOpenWindowFrames() {
  // Of several windows of a scene, the one in front is kept: it goes last.
  Gtk::Window* active = nullptr;
  for (const auto& [window, scene] : windowScenes_) {
    if (!window->get_visible()) continue;
    if (window->is_active()) {
      active = window;
      continue;
    }
    keepFrame(*window);
  }
  if (active != nullptr) keepFrame(*active);
}

void KestrowApp::installEscapeHandling(Gtk::Window& window) {
  auto keys = Gtk::EventControllerKey::create();
  // Before the focused widget: an open overlay closes even while a text field has the focus.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this, &window](guint keyval, guint, Gdk::ModifierType state) {
        const auto modifiers = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK |
                               Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::META_MASK |
                               Gdk::ModifierType::SUPER_MASK;
        const EscapeKeyEvent event{.isEscape = keyval == GDK_KEY_Escape,
                                   .hasModifiers = (state & modifiers) != Gdk::ModifierType{},
                                   // Only main windows carry this handler.
                                   .inMainWindow = true,
                                   .focus = escapeFocusOf(window)};
        const EscapeAction action = handleEscapeKey(event, dismissStack_);
        if (action == EscapeAction::endEditing) gtk_window_set_focus(window.gobj(), nullptr);
        return action != EscapeAction::passOn;
      },
      false);
  window.add_controller(keys);
}

void KestrowApp::noteActiveWindowChange() {
  bool isActive = false;
  for (Gtk::Window* window : gtkApplication_->get_windows()) isActive |= window->is_active();
  if (wasActive_ && !isActive) delegate_->applicationDidResignActive();
  wasActive_ = isActive;
}

}  // namespace kestrow::shell::ui
