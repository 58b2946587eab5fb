#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <giomm/application.h>
#include <giomm/file.h>
#include <glib.h>
#include <glibmm/refptr.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/editor/bridge/AfterFirstPaint.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CheckForUpdatesViewModel.h"
#include "app/shell/DismissStack.h"
#include "app/shell/SceneRegistry.h"
#include "core/autocomplete/AutocompleteModel.h"
#include "platform/base/NotificationCenter.h"

namespace Gtk {
class Application;
class Window;
}  // namespace Gtk

namespace kf {
class DefaultsAutosave;
}  // namespace kf

namespace kestrow::shell {
struct LaunchConfig;
}  // namespace kestrow::shell

namespace kestrow::automation {
class AutomationIntentsBus;
class NoteIntents;
class SpotlightIndexerDelegate;
class GnomeShellSearchProvider;
}  // namespace kestrow::automation

namespace kestrow::settings {
class UpdateChecker;
}  // namespace kestrow::settings

namespace kestrow::capture::hotkeys {
class CaptureBar;
class CaptureController;
}  // namespace kestrow::capture::hotkeys

namespace kestrow::commands::ui {
class AppMenuBar;
}  // namespace kestrow::commands::ui

namespace kestrow::shell::ui {

class CheckForUpdatesView;
class GtkWindowSystem;
class LinkRouting;
class LaunchWindow;

// The application: the toolkit's application object with the delegate and the window system
// it answers to. The toolkit's startup runs the delegate's launch (the container is built
// there), the first activation or open shows the main window, a later activation brings it
// back, opened URIs go to the delegate ("kestrow:" URLs and files), and quit, the last window
// closing, SIGTERM and SIGINT all write pending changes (bounded) before the process ends. A
// background run has no windows: it runs without the toolkit (so it needs no display) and holds
// the application until it is told to quit. One per process, main thread.
class KestrowApp {
 public:
  static constexpr const char* applicationID = "com.norv.Kestrow";

  // `config` must outlive the application.
  explicit KestrowApp(const LaunchConfig& config);
  ~KestrowApp();
  KestrowApp(const KestrowApp&) = delete;
  KestrowApp& operator=(const KestrowApp&) = delete;

  // Runs the application with the program's arguments (the launch options among them are not
  // handed to the toolkit) and returns the process's exit status.
  [[nodiscard]] int run(const std::vector<std::string>& arguments);

  // The autocomplete trigger kinds the editor may offer under the current settings.
  [[nodiscard]] std::set<autocomplete::TriggerKind> autocompleteEnabledKinds() const;
  // Emitted with the new set each time a turned autocomplete switch changed it; every main
  // window hands it to its editor.
  sigc::signal<void(const std::set<autocomplete::TriggerKind>&)> autocompleteEnabledKindsChanged;

  [[nodiscard]] const std::shared_ptr<AppDelegate>& delegate() const { return delegate_; }

  // Makes the application's main windows (added to `application` by the caller of the
  // factory); without one the launch window is shown. Set before `run`.
  using MainWindowFactory =
      std::function<std::unique_ptr<Gtk::Window>(Gtk::Application& application)>;
  void setMainWindowFactory(MainWindowFactory factory) { mainWindowFactory_ = std::move(factory); }
  // Called once as the program starts (not in a copy that hands its request to the running
  // one), before the vault opens, when a main window will be shown: work of the first window
  // that can go on meanwhile begins here (its editor page loading). Set before `run`.
  void setMainWindowPreparation(std::function<void()> prepare) {
    mainWindowPreparation_ = std::move(prepare);
  }
  // The application's menus, once started (none before).
  [[nodiscard]] commands::ui::AppMenuBar* menuBar() const { return menuBar_.get(); }
  // The overlays open in the main windows; Escape closes the topmost.
  [[nodiscard]] DismissStack& dismissStack() { return dismissStack_; }

  // The window groups: "main" makes windows through the main-window factory; "preview" and
  // "reference" open nothing until their windows are given factories.
  [[nodiscard]] SceneRegistry& scenes() { return scenes_; }
  // Makes the windows of the valued scene `scene` ("preview", "reference") for the value they
  // are opened with; each is added to the application at the scene's size and kept until it
  // is hidden. Set before `run`; nothing in a background run.
  using SceneWindowFactory = std::function<std::unique_ptr<Gtk::Window>(
      Gtk::Application& application, const std::optional<std::string>& value)>;
  void setSceneWindowFactory(std::string_view scene, SceneWindowFactory factory);
  // Presents the scene's window for `value`, making it when none is open (every main window's
  // `openWindow`).
  void openWindow(const std::string& scene, const std::optional<std::string>& value);

  // The software updater behind "Check for Updates…"; none (the program's case: the system's
  // package manager updates it) leaves the command out. Set before `run`.
  void setUpdater(std::shared_ptr<Updater> updater) { updater_ = std::move(updater); }
  // Whether the menus carry the update command ("app.check-for-updates").
  [[nodiscard]] bool hasUpdateCommand() const { return updater_ != nullptr; }
  // The global hot keys' registration, for when the shortcuts change; none: the capture
  // controller's set-up. Set before `run`.
  void setHotKeyRegistration(std::function<void()> registerHotKeys) {
    registerHotKeys_ = std::move(registerHotKeys);
  }

 private:
  void onStartup();
  void onActivate();
  void onOpen(const std::vector<Glib::RefPtr<Gio::File>>& files, const Glib::ustring& hint);
  void onShutdown();
  // The timer notification scheduler over the desktop's notifications, and their answers.
  void installTimerNotifications();
  void installThemeManager();
  void installLinkRouting();
  void installNotePreviewSources();
  // The notes in the desktop's overview search, on the session bus from before the application
  // takes its name.
  void exportSearchProvider(GDBusConnection* bus);
  // The automation service's way to the front, and the search index's repair.
  void installSearchProvider();
  // The automation's ways to the windows and the clipboard.
  void installNoteAutomation();
  // The note intents on the session bus, and the launcher's "app.create-note",
  // "app.open-daily-note" and "app.search-notes".
  void installAutomationIntents();
  // The capture panel, built once (a moment after the first note shows, or when first asked
  // for) and hidden, "app.text-capture", which shows it or hides it
  // again, "app.clipboard-capture", which opens it with the clipboard's content, and the
  // capture controller that binds both to global hot keys.
  void installTextCapture();
  // The application's menus (every main window shows them) with their actions and keys.
  void installMenuBar();
  void finishLaunching();
  void terminate();
  // Quit from the menu, the keyboard or a signal: the windows' pending input is delivered and
  // written first (each wait is bounded), then the program ends. A second request while the
  // input is delivered ends it at once. With `mayAsk` (the menu and the keyboard, not a
  // signal), text that could not be written makes it ask first whether to quit anyway.
  void quitAfterFlush(bool mayAsk);
  // Runs the quit's flush; when it left text unsaved, asks whether to quit anyway and returns
  // true (the answer quits or not).
  bool askBeforeQuitting();
  Gtk::Window* makeMainWindow();
  [[nodiscard]] std::shared_ptr<SceneWindow> makeMainSceneWindow(SceneRegistry::Size size);
  void releaseWindow(Gtk::Window* window);
  // Keeps the window's frame as its scene's, for the scene's next window (this run or the
  // next); the program quitting keeps the frames of the windows still open.
  void keepFrame(Gtk::Window& window);
  void keepOpenWindowFrames();
  void noteActiveWindowChange();
  void installEscapeHandling(Gtk::Window& window);
  static gboolean onTerminationSignal(gpointer self);

  const LaunchConfig& config_;
  // The toolkit's application, absent in a background run.
  Glib::RefPtr<Gtk::Application> gtkApplication_;
  Glib::RefPtr<Gio::Application> application_;
  std::shared_ptr<AppDelegate> delegate_;
  // Where clicked links go; outlives the windows.
  std::unique_ptr<LinkRouting> linkRouting_;
  std::unique_ptr<automation::GnomeShellSearchProvider> searchProvider_;
  // Supplies the notes again to a search index file made anew.
  std::shared_ptr<automation::SpotlightIndexerDelegate> indexerDelegate_;
  // On the session bus from before the application takes its name, so a call that started
  // the program finds it; the intents come with the launch.
  std::unique_ptr<automation::AutomationIntentsBus> intentsBus_;
  std::unique_ptr<automation::NoteIntents> intents_;
  std::unique_ptr<GtkWindowSystem> windowSystem_;
  std::unique_ptr<capture::hotkeys::CaptureBar> captureBar_;
  // The capture panel's deferred build: after the first painted note, or at the latest.
  std::optional<editor::AfterFirstPaint> capturePreparation_;
  sigc::connection captureBuild_;
  std::unique_ptr<capture::hotkeys::CaptureController> captureController_;
  DismissStack dismissStack_;
  MainWindowFactory mainWindowFactory_;
  std::function<void()> mainWindowPreparation_;
  SceneRegistry scenes_;
  std::shared_ptr<Updater> updater_;
  std::unique_ptr<CheckForUpdatesView> updateCommand_;
  std::unique_ptr<commands::ui::AppMenuBar> menuBar_;
  // What the updates found, for the General settings; made at launch.
  std::unique_ptr<settings::UpdateChecker> updateChecker_;
  // Saves the settings soon after each change, so that a crash keeps them; made at launch.
  std::unique_ptr<kf::DefaultsAutosave> settingsAutosave_;
  std::function<void()> registerHotKeys_;
  std::unique_ptr<MainSceneEvents> sceneEvents_;
  std::vector<std::unique_ptr<Gtk::Window>> windows_;
  // The registry's handles of the open windows it made, dropped when the window goes.
  std::vector<std::pair<Gtk::Window*, std::shared_ptr<SceneWindow>>> sceneWindows_;
  // The scene of each open window whose frame is kept (the launch window's is not).
  std::vector<std::pair<Gtk::Window*, std::string>> windowScenes_;
  std::optional<LaunchFailure> failure_;
  bool launched_ = false;
  bool terminated_ = false;
  bool quitting_ = false;
  bool held_ = false;
  bool wasActive_ = false;
  std::vector<guint> signalSources_;
};

}  // namespace kestrow::shell::ui
