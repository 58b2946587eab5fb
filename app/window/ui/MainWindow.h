#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glibmm/refptr.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <sigc++/connection.h>

#include "app/commands/FocusedValues.h"
#include "app/commands/ui/TitleBarOverlay.h"
#include "app/settings/SettingsBadges.h"
#include "app/shortcuts/AppAction.h"
#include "app/window/MainWindowActions.h"
#include "app/window/MainWindowController.h"
#include "app/window/PageInputBarrier.h"
#include "app/window/WindowCommands.h"
#include "app/window/gestures/SwipeNavigator.h"
#include "platform/base/MainLoop.h"

namespace Gtk {
class Application;
class CssProvider;
}  // namespace Gtk
namespace kf {
class Defaults;
}  // namespace kf
namespace kestrow::editor {
class EditorBridge;
class EditorPaneModel;
class MarkupEditor;
class MarkupEditorBinding;
class HostEditorPage;
namespace ui {
class EditorPaneView;
class EditorViewServices;
class GtkFocusPort;
class GtkFocusableEditor;
}  // namespace ui
}  // namespace kestrow::editor
namespace kestrow::shell {
class DismissStack;
}  // namespace kestrow::shell
namespace kestrow::capture::ui {
class ErrorLine;
}  // namespace kestrow::capture::ui
namespace kestrow::shortcuts {
class ShortcutStore;
}  // namespace kestrow::shortcuts
namespace kestrow::settings::ui {
class InlineSettingsView;
}  // namespace kestrow::settings::ui

namespace kestrow::rendered {
class NoteRenderHost;
class NoteRenderInstance;
class RenderSettings;
class RenderedPaneView;
class RenderedPaneToolbarModel;
namespace ui {
class MultiplexedRenderedPane;
class VaultRenderedPaneToolbar;
}  // namespace ui
}  // namespace kestrow::rendered

namespace kestrow::platform {
class GtkSwipeScrollFeed;
class GtkTitleBarDoubleClick;
}  // namespace kestrow::platform
namespace kestrow::palette {
class CommandPaletteModel;
class PaletteActionRegistry;
}  // namespace kestrow::palette
namespace kestrow::palette::ui {
class CommandPaletteView;
class NoteSwitcherView;
}  // namespace kestrow::palette::ui
namespace kestrow::switcher {
class NoteSwitcherModel;
}
namespace kestrow::window {
class BridgeWindowEditorHost;
class MainWindowActions;
class NoteWindowRenderHost;
}  // namespace kestrow::window

namespace kestrow::notelist::browser {
class BrowserKeyHandlers;
class NoteBrowserModel;
namespace ui {
class NoteBrowserView;
}  // namespace ui
}  // namespace kestrow::notelist::browser

namespace kestrow::mediabrowser::ui {
class MediaBrowserView;
class MediaPreviewPasteToolbar;
}  // namespace kestrow::mediabrowser::ui

namespace kestrow::window::ui {

class SplitPaneView;

// A main window: the editor pane and the rendered side next to it in a split that follows the
// "showTextPane" and "showRenderedPane" settings, a menu bar over the window's actions, no
// title bar (the window controls slide in while the pointer rests in the top-left corner), a
// background that follows "windowOpacity", and the full-window modes registered for Escape.
// Its state and behaviour live in the controller and the actions it holds; the widgets draw
// them and forward intents. Main thread only.
class MainWindow final : public Gtk::ApplicationWindow {
 public:
  // How the application finds its main windows.
  static constexpr const char* widgetName = "main";
  // How long a save error stays on the error line.
  static constexpr double errorLineSeconds = 5;

  struct Options {
    WindowEnvironment environment;
    // Escape closes the topmost mode registered here; none: modes are not registered.
    shell::DismissStack* dismissStack = nullptr;
    // The rendered notes' host; by default the window's own over the rendered notes, whose
    // active note the rendered side shows. Another host leaves the rendered side to the caller
    // (a placeholder until a widget is mounted).
    std::function<std::shared_ptr<WindowRenderHost>(int64_t capacity)> makeRenderHost;
    // The window's vault binding; by default over the application's container.
    std::function<std::shared_ptr<shell::VaultLifecycleCoordinator>()> makeVaultLifecycle;
    // The application's settings store by default.
    kf::Defaults* settings = nullptr;
    // Stores web media of media lines in the vault; none: they stay as written.
    std::shared_ptr<editor::RemoteMediaDownloader> remoteMediaDownloader;
    // An editor page made (and maybe loading) before the window; none: the window makes one.
    std::shared_ptr<editor::EditorBridge> bridge;
  };

  explicit MainWindow(Options options);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Puts `widget` in the rendered side in place of the placeholder (or of the widget mounted
  // before). The window keeps a reference while it is mounted.
  void setRenderedPaneWidget(Gtk::Widget& widget);
  // Shows the placeholder again.
  void clearRenderedPaneWidget();

  // The sections view of the displayed rendered note; none before a note with sections is
  // active or with a render host of the caller's.
  [[nodiscard]] rendered::RenderedPaneView* renderedPane() const;
  // The rendered side's pane over every live note of the window's render host; none with a
  // render host of the caller's.
  [[nodiscard]] rendered::ui::MultiplexedRenderedPane* multiplexedPane() const {
    return multiplexedPane_.get();
  }
  // The rendered pane's toolbar; none with a render host of the caller's.
  [[nodiscard]] rendered::ui::VaultRenderedPaneToolbar* paneToolbar() const {
    return paneToolbar_.get();
  }

  [[nodiscard]] MainWindowController& controller() const { return *controller_; }
  [[nodiscard]] MainWindowActions& actions() const { return *actions_; }
  [[nodiscard]] SplitPaneView& split() { return *split_; }
  // The note browser while it is or was shown in the text pane; none before the first browse.
  [[nodiscard]] notelist::browser::ui::NoteBrowserView* noteBrowser() const {
    return browserView_.get();
  }
  [[nodiscard]] notelist::browser::NoteBrowserModel* noteBrowserModel() const {
    return browserModel_.get();
  }
  // The editor's pane in the text pane; none before the editor page is set up.
  [[nodiscard]] editor::ui::EditorPaneView* editorPane() const { return paneView_.get(); }
  // The media browser while it is shown in the text pane; none otherwise.
  [[nodiscard]] mediabrowser::ui::MediaBrowserView* mediaBrowser() const {
    return mediaBrowserView_.get();
  }
  // The settings while they are shown; none otherwise.
  [[nodiscard]] settings::ui::InlineSettingsView* settingsView() const {
    return settingsView_.get();
  }
  [[nodiscard]] Gtk::Widget& textSide() { return textSlot_; }
  [[nodiscard]] Gtk::Widget& renderedSide() { return renderedSlot_; }
  [[nodiscard]] commands::ui::TitleBarOverlay& windowControls() { return titleBarOverlay_; }
  [[nodiscard]] editor::EditorBridge& editorBridge() const { return *bridge_; }
  // Whether the window currently draws a translucent background.
  [[nodiscard]] bool isTranslucent() const { return translucent_; }
  // The background last applied: the theme's window colour at the opacity's alpha.
  [[nodiscard]] const WindowBackground& background() const { return background_; }

  // The pointer moved to (x, y) of the content, or left it (the motion controller's events; also
  // for tests). The actions' title-bar hover check runs on each: resting in the top-left corner
  // for `MainWindowController::titleBarHoverDelay` shows the window controls, leaving the corner
  // hides them at once.
  void pointerMoved(double x, double y);
  void pointerLeft();
  // Where the pointer was last seen over the content, as the hover check reads it; none once it
  // left.
  [[nodiscard]] const std::optional<TitleBarPointer>& titleBarPointer() const {
    return titleBarPointer_;
  }

  // How long closing waits for the editor page to hand over its last input (keys reach the
  // page one at a time, each after the last was handled).
  static constexpr double pageFlushTimeout = 5.0;

  // The values the window publishes for the menus at its root (its content's values, as a
  // focus anywhere in the window sees those not published nearer to it).
  [[nodiscard]] commands::FocusedValues windowValues() const;

 private:
  // The close button, the window manager or close(): the page's input is delivered first, then
  // the window saves and closes.
  bool closeRequested();
  void buildLayout();
  void buildMenuBar();
  void buildGoBackAction();
  // The window's values for the menus: its content's at the root (the note browser's search
  // among them while it is shown), the editor pane's and page's once the page host is built.
  // Withdrawn as it closes.
  void publishFocusedValues();
  void publishEditorValues();
  void withdrawFocusedValues();
  [[nodiscard]] std::shared_ptr<commands::FocusedValueScope> publishingScope(GtkWidget* widget);
  void onEditorHostBuilt(const std::shared_ptr<BridgeWindowEditorHost>& host);
  [[nodiscard]] std::shared_ptr<WindowRenderHost> makeNoteRenderHost(int64_t capacity);
  // Mounts the pane over the host's live notes.
  void mountRenderedPane(rendered::NoteRenderHost& host);
  // The Markup settings tab over this window's rendered notes.
  [[nodiscard]] Gtk::Widget* makeMarkupPanel();
  // The Export settings tab over the stored destinations.
  [[nodiscard]] Gtk::Widget* makeExportPanel();
  [[nodiscard]] Gtk::Widget* makeGeneralPanel();
  // The Shortcuts tab over the process's shortcut store.
  [[nodiscard]] static Gtk::Widget* makeShortcutsPanel();
  // The Data tab: the vault location (re-binding this window) and the snapshots.
  [[nodiscard]] Gtk::Widget* makeStoragePanel();
  void unmountRenderedPane();
  // Gives the mounted pane its toolbar over the host's active note.
  void mountPaneToolbar(rendered::NoteRenderHost& host);
  // Hands the pane the window's inputs again (settings, session state, the note's title).
  void updateRenderedPane();
  // The caret went to `line` without an edit: the rendered pane follows it when it shows the
  // editor's note.
  void followEditorCursor(int64_t line);
  void settingChanged(const std::string& key);
  void applyPaneVisibility();
  // The text pane shows the note browser while browsing, else the editor.
  void browsingChanged();
  // The text pane shows the media browser (built anew each time) while media browsing.
  void mediaBrowsingChanged();
  // Which of the text slot's views shows: the note browser, the media browser or the editor.
  void applyTextSlot();
  // The settings show in place of the panes, or the panes come back.
  void settingsShownChanged();
  // While the settings are shown: their badges follow the models they mark, and the window's
  // focus requests go to the settings view.
  void observeSettingsSources();
  void registerSettingsFocus();
  [[nodiscard]] settings::SettingsBadges settingsBadges() const;
  void refreshSettingsBadges();
  void makeNoteBrowser();
  // Makes the note list the destination of the window's focus requests while browsing.
  void registerBrowserFocus();
  // Asks where to save a note's text ("Save to File", its title proposed) and writes it.
  void saveNoteCopy(kf::Text text, kf::Text title);
  void applyMinimumSize();
  void applyOpacity();
  // The theme or the toolkit's light/dark preference changed: a translucent background is
  // made again from the new window colour, on the next idle turn, once the toolkit has loaded
  // the new style.
  void themeStyleChanged();
  // Paste as Table and Paste and Match Style are offered while the clipboard holds text.
  void refreshPasteValues();
  void applyControlsShown();
  void syncPaneDismissEntries();
  void watchMode(kf::Property<bool>& flag, const std::string& label, std::function<void()> dismiss);
  // Offers the command palette every command the window's values serve, and the editor
  // page's commands.
  void registerPaletteActions();
  // Offers the editor pane's own commands to the palette while the pane is on screen.
  void offerPanePaletteEntries();

  kf::Defaults* settings_;
  shell::DismissStack* dismissStack_;
  std::shared_ptr<editor::EditorBridge> bridge_;
  std::shared_ptr<MainWindowController> controller_;
  std::shared_ptr<MainWindowActions> actions_;
  std::shared_ptr<editor::ui::GtkFocusPort> focusPort_;
  std::shared_ptr<editor::ui::GtkFocusableEditor> focusableEditor_;
  std::shared_ptr<BridgeWindowEditorHost> editorHost_;
  std::shared_ptr<editor::HostEditorPage> page_;
  std::unique_ptr<editor::EditorPaneModel> paneModel_;
  std::unique_ptr<editor::MarkupEditor> markupEditor_;
  std::unique_ptr<editor::MarkupEditorBinding> markupBinding_;
  std::unique_ptr<editor::ui::EditorPaneView> paneView_;
  // The editor view's paste routing and spelling menu over the host's services.
  std::unique_ptr<editor::ui::EditorViewServices> editorViewServices_;

  Gtk::Box titlebarStandIn_;
  Gtk::Overlay root_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL};
  Gtk::Box textSlot_;
  Gtk::Box renderedSlot_;
  // Lays out the two slots above; goes before them.
  std::unique_ptr<SplitPaneView> split_;
  std::unique_ptr<notelist::browser::NoteBrowserModel> browserModel_;
  // The save dialog and writer of the browser's "Save a copy…"; shared so a running save
  // stops when the window goes.
  struct NoteCopySaving;
  std::shared_ptr<NoteCopySaving> noteCopySaving_;
  std::unique_ptr<notelist::browser::ui::NoteBrowserView> browserView_;
  // The browser's Escape entries, present while it is shown.
  std::unique_ptr<notelist::browser::BrowserKeyHandlers> browserKeys_;
  std::unique_ptr<mediabrowser::ui::MediaBrowserView> mediaBrowserView_;
  // The media browser's place with the focus coordinator while it is shown; 0 otherwise.
  uint64_t mediaFocusToken_ = 0;
  uint64_t mediaFocusGeneration_ = 0;
  uint64_t settingsFocusToken_ = 0;
  uint64_t settingsFocusGeneration_ = 0;
  uint64_t browseFocusToken_ = 0;
  uint64_t browseFocusGeneration_ = 0;
  enum class TextPaneView { editor, noteBrowser, mediaBrowser };
  std::optional<TextPaneView> shownTextView_;
  // Set by a transition the user starts from a toolbar or a row (a note chosen, a browser left
  // or opened from the editor's toolbar, media inserted); the next view shown in the text pane
  // starts with its toolbar shown, and the flag goes back to false.
  bool toolbarVisibleOnTransition_ = false;
  Gtk::Label renderedPlaceholder_;
  // Shown while the bound vault's folder is out of reach.
  Gtk::Label vaultUnavailable_;
  Gtk::Widget* renderedWidget_ = nullptr;
  // Shows the controller's save error message; goes before the controller.
  std::unique_ptr<capture::ui::ErrorLine> errorLine_;
  // The note switcher (Ctrl+O) over the window's content, and the model the controller binds.
  std::shared_ptr<switcher::NoteSwitcherModel> noteSwitcher_;
  std::unique_ptr<palette::ui::NoteSwitcherView> noteSwitcherView_;
  // The command palette (Ctrl+P) over the commands the window's actions serve.
  std::shared_ptr<palette::PaletteActionRegistry> paletteRegistry_;
  std::shared_ptr<palette::CommandPaletteModel> commandPalette_;
  std::unique_ptr<palette::ui::CommandPaletteView> commandPaletteView_;
  // The window's own render host (none when the caller gave another) and the pane over its
  // live notes.
  std::weak_ptr<NoteWindowRenderHost> noteRenderHost_;
  std::unique_ptr<rendered::RenderSettings> renderSettings_;
  std::unique_ptr<rendered::ui::MultiplexedRenderedPane> multiplexedPane_;
  // The toolbar floating at the pane's bottom, and its controls' model; they go before the pane.
  std::unique_ptr<rendered::RenderedPaneToolbarModel> toolbarModel_;
  // The stored export destinations' names the pane's export button lists, read again when
  // "exportDestinations" changes.
  std::vector<std::string> exportDestinationNames_;
  std::unique_ptr<rendered::ui::VaultRenderedPaneToolbar> paneToolbar_;
  // The rendered pane's toolbar while it previews the media browser's selection.
  std::unique_ptr<mediabrowser::ui::MediaPreviewPasteToolbar> mediaPasteToolbar_;
  // The settings, shown in place of the panes while the window's flag is set.
  std::unique_ptr<settings::ui::InlineSettingsView> settingsView_;
  // Cut when the settings go away.
  std::vector<sigc::connection> settingsConnections_;
  // The focus claim held while the appearance popover is open; 0 when none.
  uint64_t appearanceFocusClaim_ = 0;
  sigc::connection themeConnection_;
  commands::ui::TitleBarOverlay titleBarOverlay_;
  Glib::RefPtr<Gtk::CssProvider> backgroundCss_;
  bool translucent_ = false;
  WindowBackground background_;
  sigc::connection themeStyleIdle_;

  // What the window publishes for the menus, and every scope it published into.
  std::shared_ptr<commands::FocusedValueScope> rootValues_;
  std::vector<std::shared_ptr<commands::FocusedValueScope>> publishedScopes_;
  bool clipboardHasText_ = false;
  std::optional<TitleBarPointer> titleBarPointer_;
  std::vector<sigc::connection> connections_;
  // Closing: waiting for the page, and done waiting.
  bool closeFlushing_ = false;
  bool closeFlushed_ = false;
  // The question whether to close although the note's text could not be saved: shown, or
  // answered "Close Anyway" for the close under way.
  bool closeAsking_ = false;
  bool closeConfirmed_ = false;
  int64_t inputFlushToken_ = 0;
  // The note-switching keys wait for the keys typed before them to reach the note they were
  // typed into.
  std::shared_ptr<PageInputBarrier> switchBarrier_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // A horizontal two-finger swipe anywhere in the window goes to the previous or next note.
  ScrollEventFeed swipeEvents_;
  std::unique_ptr<platform::GtkSwipeScrollFeed> swipeFeed_;
  std::unique_ptr<SwipeNavigator> swipe_;
  // A double-click in the top strip zooms or minimises the window, as the desktop says.
  std::unique_ptr<platform::GtkTitleBarDoubleClick> titleBarDoubleClick_;
  std::vector<std::string> registeredModes_;
  // The pane's Escape entries (find bar, extra cursors) now on the dismiss stack.
  std::vector<std::string> paneDismissEntries_;
};

}  // namespace kestrow::window::ui
