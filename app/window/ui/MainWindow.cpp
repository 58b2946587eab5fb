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
#include <gtkmm/windowcontrols.h>
#include <gtkmm/windowhandle.h>
#include <webkit/webkit.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/bridge/ui/EditorBridge.h"
#include "app/editor/pane/EditorPaneModel.h"
#include "app/editor/pane/MarkupEditor.h"
#include "app/editor/pane/host/EditorViewModelBinding.h"
#include "app/editor/pane/host/HostEditorPage.h"
#include "app/editor/pane/ui/EditorPaneView.h"
#include "app/editor/pane/ui/GtkFocus.h"
#include "app/editor/pane/ui/X11WindowLevel.h"
#include "app/rendered/multiplex/ui/MultiplexedRenderedPane.h"
#include "app/rendered/pane/ui/RenderedPaneView.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/shell/DismissStack.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/timers/PaneTimerServices.h"
#include "app/window/MainWindowActions.h"
#include "app/window/WindowCommands.h"
#include "app/window/host/BridgeWindowEditorHost.h"
#include "app/window/host/NoteWindowRenderHost.h"
#include "app/window/ui/GdkPlainTextClipboard.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/linux/motion/GtkWindowGestures.h"

namespace kestrow::window::ui {

using shortcuts::AppAction;

namespace {

// The window's own chrome: its title. The pointer is followed by a motion controller, so the
// window is never polled for it.
class GtkWindowChrome final : public WindowChrome {
 public:
  explicit GtkWindowChrome(Gtk::Window& window) : window_(&window) {}
  void setTitle(const kf::Text& title) override { window_->set_title(kf::toUtf8(title)); }
  [[nodiscard]] std::optional<TitleBarPointer> titleBarPointer() const override {
    return std::nullopt;
  }

 private:
  Gtk::Window* window_;
};

// Forwards line edits to the page and reads its text from the host's mirror.
class HostLineCommands final : public EditorLineCommands {
 public:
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

// The theme's window background as GTK's current style names it.
kf::Rgba themeWindowBackground(Gtk::Widget& widget) {
  GdkRGBA colour{.red = 1, .green = 1, .blue = 1, .alpha = 1};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStyleContext* context = gtk_widget_get_style_context(widget.gobj());
  if (!gtk_style_context_lookup_color(context, "window_bg_color", &colour)) {
    (void)gtk_style_context_lookup_color(context, "theme_bg_color", &colour);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  return {.red = colour.red, .green = colour.green, .blue = colour.blue, .alpha = colour.alpha};
}

}  // namespace

MainWindow::MainWindow(Options options)
    : settings_(options.settings ? options.settings : &shortcuts::appUserDefaults()),
      dismissStack_(options.dismissStack),
      bridge_(std::make_shared<editor::EditorBridge>()) {
  set_name(widgetName);
  set_title("Kestrow");
  set_default_size(1100, 720);
  add_css_class("kestrow-main");

  auto makeRenderHost = std::move(options.makeRenderHost);
  if (!makeRenderHost) {
    renderSettings_ = std::make_unique<rendered::RenderSettings>(*settings_);
    makeRenderHost = [this](int64_t capacity) { return makeNoteRenderHost(capacity); };
  }
  std::weak_ptr<editor::EditorBridge> weakBridge = bridge_;
  WindowCollaborators collaborators{
      .makeRenderHost = std::move(makeRenderHost),
      .makeVaultLifecycle = std::move(options.makeVaultLifecycle),
      .makeEditorHost = makeBridgeEditorHostFactory(
          [weakBridge] {
            editor::EditorHostEnvironment environment;
            if (const auto bridge = weakBridge.lock()) {
              environment.bridge = bridge;
              environment.inbound = bridge->takeInboundStream();
            }
            return environment;
          },
          [this](const std::shared_ptr<BridgeWindowEditorHost>& host) { onEditorHostBuilt(host); }),
      .settings = settings_,
  };
  controller_ =
      MainWindowController::create(std::move(options.environment), std::move(collaborators));

  focusPort_ = std::make_shared<editor::ui::GtkFocusPort>(GTK_WINDOW(gobj()));
  focusableEditor_ =
      std::make_shared<editor::ui::GtkFocusableEditor>(GTK_WIDGET(bridge_->webView()), focusPort_);
  controller_->focusCoordinator = editor::EditorFocusCoordinator::create(focusPort_);
  controller_->focusCoordinator->attachEditor(focusableEditor_);

  WindowActionCollaborators actionCollaborators;
  actionCollaborators.chrome = std::make_shared<GtkWindowChrome>(*this);
  actionCollaborators.lineCommands =
      std::make_shared<HostLineCommands>([this] { return editorHost_; });
  actionCollaborators.settings = settings_;
  actionCollaborators.clipboard = std::make_shared<GdkPlainTextClipboard>();
  actions_ = MainWindowActions::create(controller_, std::move(actionCollaborators));

  // Either pane may be hidden, never both (the same rule as the toggles).
  controller_->paneVisibility.driver = [this](PaneSide side, bool visible, bool) {
    const char* key = side == PaneSide::rendered ? "showRenderedPane" : "showTextPane";
    const bool otherShown =
        side == PaneSide::rendered ? controller_->showTextPane() : controller_->showRenderedPane();
    if (!visible && !otherShown) return;
    if ((side == PaneSide::rendered ? controller_->showRenderedPane()
                                    : controller_->showTextPane()) != visible) {
      settings_->set(key, visible);
    }
  };

  buildLayout();
  // The window's own host was made inside the controller; its pane needs the controller.
  if (const auto host = noteRenderHost_.lock()) mountRenderedPane(host->host());
  swipeFeed_ = std::make_unique<platform::GtkSwipeScrollFeed>(*this, swipeEvents_);
  swipe_ = std::make_unique<SwipeNavigator>(swipeEvents_);
  swipe_->onSwipePrev = [this] { actions_->selectPreviousNote(); };
  swipe_->onSwipeNext = [this] { actions_->selectNextNote(); };
  swipe_->startMonitoring();
  buildActions();
  buildMenuBar();

  connections_.push_back(
      settings_->changed.connect(sigc::mem_fun(*this, &MainWindow::settingChanged)));
  connections_.push_back(controller_->isShowingSettings.changed().connect([this] {
    applyMinimumSize();
    refreshActionStates();
  }));
  connections_.push_back(
      controller_->isBrowsing.changed().connect([this] { refreshActionStates(); }));
  // The rendered pane's title row shows the title as the editor has it.
  connections_.push_back(
      controller_->editorVM()->noteTitle.changed().connect([this] { updateRenderedPane(); }));
  connections_.push_back(controller_->isShowingCheatSheet.changed().connect([this] {
    refreshActionStates();
    updateRenderedPane();
  }));
  watchMode(controller_->isShowingCheatSheet, cheatSheetMode,
            [this] { controller_->isShowingCheatSheet.set(false); });
  watchMode(controller_->isShowingSettings, settingsMode, [this] { actions_->closeSettings(); });
  watchMode(controller_->isBrowsing, browseMode, [this] { controller_->cancelBrowse(); });
  watchMode(controller_->isMediaBrowsing, mediaBrowseMode,
            [this] { controller_->cancelMediaBrowse(); });

  applyPaneVisibility();
  applyMinimumSize();
  signal_realize().connect([this] { applyOpacity(); });
  signal_map().connect([this] {
    controller_->contentDidAppear();
    controller_->splitPaneDidAppear();
    controller_->focusCoordinator->requestFocus(editor::EditorFocusCoordinator::Reason::remount);
  });
  property_is_active().signal_changed().connect([this] {
    if (is_active()) {
      controller_->focusCoordinator->requestFocus(
          editor::EditorFocusCoordinator::Reason::windowBecameKey);
    }
  });
  signal_close_request().connect(
      [this] {
        controller_->windowWillClose();
        controller_->contentDidDisappear();
        return false;
      },
      false);
  bridge_->loadBundle();
}

MainWindow::~MainWindow() {
  revealTimer_.cancel();
  for (auto& connection : connections_) connection.disconnect();
  if (const auto host = noteRenderHost_.lock()) host->scrollMotion = nullptr;
  unmountRenderedPane();
  if (dismissStack_) {
    for (const auto& identifier : registeredModes_) dismissStack_->remove(identifier);
    for (const auto& identifier : paneDismissEntries_) dismissStack_->remove(identifier);
  }
  if (paneModel_) paneModel_->disappeared();
  paneView_.reset();
  markupBinding_.reset();
  markupEditor_.reset();
  paneModel_.reset();
  // The page's widget leaves the tree before the bridge that owns it goes.
  GtkWidget* webView = GTK_WIDGET(bridge_->webView());
  if (gtk_widget_get_parent(webView) != nullptr) gtk_widget_unparent(webView);
}

void MainWindow::buildLayout() {
  // An empty title bar: the window keeps its resize edges and shadow but draws no header.
  set_titlebar(titlebarStandIn_);
  titlebarStandIn_.set_visible(false);

  textSlot_.set_hexpand(true);
  textSlot_.set_vexpand(true);
  GtkWidget* webView = GTK_WIDGET(bridge_->webView());
  gtk_widget_set_hexpand(webView, TRUE);
  gtk_widget_set_vexpand(webView, TRUE);
  gtk_box_append(textSlot_.gobj(), webView);

  renderedSlot_.set_hexpand(true);
  renderedSlot_.set_vexpand(true);
  renderedSlot_.add_css_class("kestrow-rendered-side");
  renderedPlaceholder_.set_text("");
  renderedPlaceholder_.set_hexpand(true);
  renderedPlaceholder_.set_vexpand(true);
  renderedSlot_.append(renderedPlaceholder_);

  split_.set_start_child(textSlot_);
  split_.set_end_child(renderedSlot_);
  split_.set_resize_start_child(true);
  split_.set_resize_end_child(true);
  split_.set_shrink_start_child(false);
  split_.set_shrink_end_child(false);
  split_.set_vexpand(true);
  column_.append(split_);

  root_.set_child(column_);
  controlsRevealer_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
  controlsRevealer_.set_halign(Gtk::Align::START);
  controlsRevealer_.set_valign(Gtk::Align::START);
  controlsRevealer_.set_margin_top(4);
  controlsRevealer_.set_margin_start(8);
  auto* controls = Gtk::make_managed<Gtk::WindowControls>(Gtk::PackType::START);
  controls->set_decoration_layout("close,minimize,maximize:");
  controlsRevealer_.set_child(*controls);
  controlsRevealer_.set_reveal_child(false);
  root_.add_overlay(controlsRevealer_);
  set_child(root_);

  // Capture phase: the editor page under the pointer handles its own motion first otherwise.
  auto motion = Gtk::EventControllerMotion::create();
  motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  motion->signal_motion().connect([this](double x, double y) { pointerMoved(x, y); });
  motion->signal_enter().connect([this](double x, double y) { pointerMoved(x, y); });
  motion->signal_leave().connect([this] { pointerLeft(); });
  root_.add_controller(motion);
}

void MainWindow::buildMenuBar() {
  auto bar = Gio::Menu::create();
  for (const MenuSpec& menu : windowMenuBar()) {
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
  cornerSpace->set_size_request(static_cast<int>(titleBarHoverZoneWidth), -1);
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
    case AppAction::collapseAllSections:
      return [this] { actions_->collapseAllSections(); };
    case AppAction::expandAllSections:
      return [this] { actions_->expandAllSections(); };
    case AppAction::restartTimers:
      return [this] { actions_->restartTimers(); };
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
    case AppAction::findInText:
      return findEntry("findInText");
    case AppAction::findNext:
      return findEntry("findNext");
    case AppAction::findPrevious:
      return findEntry("findPrevious");
    default:
      // Not built yet (browsers, settings, cheat sheet, palette, export, reference window,
      // today's note, capture), or no service behind it in this window yet (rendered copy,
      // table and plain paste): the action stays disabled.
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

void MainWindow::installAccelerators(Gtk::Application& application,
                                     const shortcuts::ShortcutStore& store) {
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

void MainWindow::onEditorHostBuilt(const std::shared_ptr<BridgeWindowEditorHost>& host) {
  editorHost_ = host;
  const std::shared_ptr<editor::EditorViewModel>& viewModel = controller_->editorVM();
  page_ = std::make_shared<editor::HostEditorPage>(host->host());
  editor::EditorPaneModel::Collaborators collaborators{
      .page = page_,
      .windowLevel = std::make_shared<editor::ui::X11WindowLevel>(),
      .readPinnedOnTop =
          [this] { return settings_->storedBool("windowPinnedOnTop").value_or(false); },
      .writePinnedOnTop = [this](bool pinned) { settings_->set("windowPinnedOnTop", pinned); },
  };
  editor::bindPaneSelection(collaborators, viewModel);
  paneModel_ = std::make_unique<editor::EditorPaneModel>(std::move(collaborators));
  markupEditor_ = std::make_unique<editor::MarkupEditor>(
      *page_, [weak = std::weak_ptr<editor::EditorViewModel>(viewModel)] {
        const auto locked = weak.lock();
        return locked ? editor::markupEditorState(*locked, true) : editor::MarkupEditor::State{};
      });
  markupBinding_ = std::make_unique<editor::MarkupEditorBinding>(viewModel, *markupEditor_);

  // The page moves from the bare slot into the pane, which draws the banner, find bar and
  // toolbar over it. The bridge holds its own reference, so unparenting does not destroy it.
  GtkWidget* webView = GTK_WIDGET(bridge_->webView());
  if (gtk_widget_get_parent(webView) != nullptr) gtk_widget_unparent(webView);
  editor::EditorViewModel* model = viewModel.get();
  paneView_ = std::make_unique<editor::ui::EditorPaneView>(
      *paneModel_, webView,
      editor::ui::EditorPaneView::Banner{
          .isShown = [model] { return model->externallyModified.get(); },
          .changed = &model->externallyModified.changed(),
          .reload = [model] { model->reloadFromDisk(); },
          .dismiss = [model] { model->dismissExternalChange(); },
      },
      editor::ui::EditorPaneView::Toolbar{
          .onShowSettings = {},
          .onBrowseNotes = {},
          .onCreateNote = [this] { actions_->newNote(); },
          .onToggleCheatSheet = {},
          .onToggleRenderedPane = [this] { actions_->toggleRenderedPane(); },
          .isShowingCheatSheet = [this] { return controller_->isShowingCheatSheet.get(); },
          .showRenderedPane = [this] { return controller_->showRenderedPane(); },
      },
      controller_->focusCoordinator);
  GtkWidget* paneWidget = paneView_->widget();
  gtk_widget_set_hexpand(paneWidget, TRUE);
  gtk_widget_set_vexpand(paneWidget, TRUE);
  gtk_box_append(textSlot_.gobj(), paneWidget);
  paneModel_->appeared();
  markupEditor_->shown();
  connections_.push_back(
      paneModel_->findBar().isVisible.changed().connect([this] { syncPaneDismissEntries(); }));
  connections_.push_back(
      viewModel->selectedRanges.changed().connect([this] { syncPaneDismissEntries(); }));
  applyOpacity();
  refreshActionStates();
  controller_->focusCoordinator->requestFocus(editor::EditorFocusCoordinator::Reason::remount);
}

void MainWindow::setRenderedPaneWidget(Gtk::Widget& widget) {
  if (renderedWidget_ == &widget) return;
  clearRenderedPaneWidget();
  renderedPlaceholder_.set_visible(false);
  widget.set_hexpand(true);
  widget.set_vexpand(true);
  renderedSlot_.append(widget);
  renderedWidget_ = &widget;
}

std::shared_ptr<WindowRenderHost> MainWindow::makeNoteRenderHost(int64_t capacity) {
  auto host = std::make_shared<NoteWindowRenderHost>(capacity);
  // A new host (a vault bound again) replaces the previous one, its notes and their views.
  unmountRenderedPane();
  noteRenderHost_ = host;
  host->scrollMotion = [this]() -> rendered::NoteScrollMotion* {
    rendered::RenderedPaneView* shown = renderedPane();
    return shown != nullptr ? &shown->scrollMotion() : nullptr;
  };
  if (controller_) mountRenderedPane(host->host());
  return host;
}

void MainWindow::mountRenderedPane(rendered::NoteRenderHost& host) {
  multiplexedPane_ = std::make_unique<rendered::ui::MultiplexedRenderedPane>(
      rendered::MultiplexedPaneInputs{}, rendered::ui::MultiplexedRenderedPane::Services{
                                             .host = &host,
                                             .settings = *renderSettings_,
                                             .defaults = *settings_,
                                             .sessionState = controller_->noteSessionState(),
                                             .timers = timers::NoTimerServices::shared(),
                                             .clock = kf::systemClock(),
                                             .theme = {}});
  updateRenderedPane();
  setRenderedPaneWidget(*multiplexedPane_);
}

rendered::RenderedPaneView* MainWindow::renderedPane() const {
  return multiplexedPane_ ? multiplexedPane_->displayedPaneView() : nullptr;
}

void MainWindow::updateRenderedPane() {
  if (!multiplexedPane_ || !controller_) return;
  rendered::MultiplexedPaneInputs inputs = multiplexedPane_->model().inputs();
  inputs.noteTitle = controller_->editorVM()->noteTitle.get();
  inputs.isShowingCheatSheet = controller_->isShowingCheatSheet.get();
  multiplexedPane_->setInputs(std::move(inputs));
}

void MainWindow::unmountRenderedPane() {
  if (multiplexedPane_ && renderedWidget_ == multiplexedPane_.get()) clearRenderedPaneWidget();
  multiplexedPane_.reset();
}

void MainWindow::clearRenderedPaneWidget() {
  if (renderedWidget_ != nullptr) {
    renderedSlot_.remove(*renderedWidget_);
    renderedWidget_ = nullptr;
  }
  renderedPlaceholder_.set_visible(true);
}

void MainWindow::settingChanged(const std::string& key) {
  if (key == "showRenderedPane" || key == "showTextPane") {
    applyPaneVisibility();
    applyMinimumSize();
    refreshActionStates();
  } else if (key == "windowOpacity") {
    applyOpacity();
  } else if (key == "windowPinnedOnTop") {
    if (paneModel_) paneModel_->pinnedOnTopChanged(settings_->storedBool(key).value_or(false));
  }
}

void MainWindow::applyPaneVisibility() {
  bool text = controller_->showTextPane();
  const bool rendered = controller_->showRenderedPane();
  // Stored settings that hide both (written by hand) still leave the editor.
  if (!text && !rendered) text = true;
  textSlot_.set_visible(text);
  renderedSlot_.set_visible(rendered);
}

void MainWindow::applyMinimumSize() {
  const WindowMinimumSize size = controller_->minimumSize();
  root_.set_size_request(static_cast<int>(size.width), static_cast<int>(size.height));
}

void MainWindow::applyOpacity() {
  const WindowBackground background =
      windowBackground(controller_->windowOpacity(), themeWindowBackground(*this));
  translucent_ = !background.isOpaque;
  if (!backgroundCss_) {
    backgroundCss_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(get_display(), backgroundCss_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // Translucency is the background's alpha (the window itself stays fully opaque to the
  // compositor's opacity); the page's own background then lets it through.
  const std::string selector = "window.kestrow-main.kestrow-translucent";
  backgroundCss_->load_from_data(
      background.isOpaque
          ? std::string()
          : selector + " { background-color: " + cssColour(background.colour) + "; }\n" + selector +
                " .kestrow-rendered-side { background: none; }");
  if (background.isOpaque) {
    remove_css_class("kestrow-translucent");
  } else {
    add_css_class("kestrow-translucent");
  }
  GdkRGBA pageBackground{.red = static_cast<float>(background.colour.red),
                         .green = static_cast<float>(background.colour.green),
                         .blue = static_cast<float>(background.colour.blue),
                         .alpha = background.isOpaque ? 1.0F : 0.0F};
  webkit_web_view_set_background_color(bridge_->webView(), &pageBackground);
}

void MainWindow::refreshActionStates() {
  for (const auto& [command, action] : toggleActions_) {
    const bool state = stateOf(command).value_or(false);
    action->change_state(Glib::Variant<bool>::create(state));
  }
}

void MainWindow::pointerMoved(double x, double y) {
  const bool inZone = isInTitleBarHoverZone(x, y, root_.get_width(), root_.get_height());
  if (!inZone) {
    pointerLeft();
    return;
  }
  if (controller_->isTitleBarHovering.get() || revealTimer_.isPending()) return;
  revealTimer_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(controlsRevealDelay),
                               [this] { setControlsShown(true); });
}

void MainWindow::pointerLeft() {
  revealTimer_.cancel();
  setControlsShown(false);
}

void MainWindow::setControlsShown(bool shown) {
  if (controller_->isTitleBarHovering.get() != shown) controller_->isTitleBarHovering.set(shown);
  controlsRevealer_.set_reveal_child(shown);
}

void MainWindow::syncPaneDismissEntries() {
  if (!dismissStack_ || !paneModel_) return;
  std::vector<std::string> present;
  for (const editor::PaneDismissEntry& entry : paneModel_->dismissEntries()) {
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
  paneDismissEntries_ = std::move(present);
}

void MainWindow::watchMode(kf::Property<bool>& flag, const std::string& label,
                           std::function<void()> dismiss) {
  if (!dismissStack_) return;
  const std::string identifier = label + "@" + std::to_string(reinterpret_cast<uintptr_t>(this));
  registeredModes_.push_back(identifier);
  connections_.push_back(flag.changed().connect([this, &flag, identifier, label, dismiss] {
    dismissStack_->remove(identifier);
    if (flag.get())
      dismissStack_->push({.identifier = identifier, .label = label, .dismiss = dismiss});
  }));
}

}  // namespace kestrow::window::ui
