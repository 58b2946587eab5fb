#include "app/rendered/reference/ui/ReferenceWindow.h"

#include <string>
#include <utility>

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/image.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/shortcuttrigger.h>

#include "app/commands/menu/ui/AppMenuBar.h"
#include "app/commands/menu/ui/MenuBarTitles.h"
#include "app/rendered/host/HostSettingsFollower.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/motion/linux/GtkLiveActivity.h"
#include "app/rendered/multiplex/ui/MultiplexedRenderedPane.h"
#include "app/rendered/pane/ui/PaneViewHooks.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/tables/TableCellPorts.h"
#include "app/shell/AppEnvironment.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "app/timers/TimerActivity.h"
#include "app/timers/notifications/TimerNotificationScheduler.h"
#include "app/window/WindowCommands.h"
#include "platform/base/Clock.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered::ui {

namespace {

kf::Rgba referenceColour(const themes::PlatformColor& colour) {
  return themes::drawnColor(colour, themes::SystemColors::shared());
}

using commands::ui::markupSpan;

void setAccessibleLabel(Gtk::Widget& widget, const char* label) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label, -1);
}

}  // namespace

// ---- ReferenceWindowToolbar

ReferenceWindowToolbar::ReferenceWindowToolbar(std::function<void()> onEdit)
    : PaneActionToolbar({.iconName = "document-edit-symbolic",
                         .label = "Edit in Main Window",
                         .tooltip = "Open this note in the editing window",
                         .onClick = std::move(onEdit)}) {}

// ---- ReferenceWindowView

ReferenceWindowView::ReferenceWindowView(ReferenceWindowKey key,
                                         std::shared_ptr<ReferenceWindowViewModel> model,
                                         std::function<void()> dismiss)
    : key_(std::move(key)),
      model_(std::move(model)),
      dismiss_(std::move(dismiss)),
      toolbar_([weak = std::weak_ptr(model_)] {
        if (const auto model = weak.lock()) model->editInMainWindow();
      }),
      css_(Gtk::CssProvider::create()) {
  add_css_class("kestrow-reference-content");
  get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  set_hexpand(true);
  set_vexpand(true);

  // Every note's tables resolve their cells alike; their timers go to the process's timer
  // notifications. The note follows the render settings like the main window's notes do.
  NoteRenderHost& host = model_->renderHost();
  std::shared_ptr<TimerNotificationSink> timerNotifications;
  if (const auto container = model_->environmentProvider ? model_->environmentProvider() : nullptr) {
    timerNotifications = container->timerNotificationScheduler();
  }
  host.instanceSetup = [timerNotifications](NoteRenderInstance& instance) {
    instance.tableCells = &tables::RenderedTableCells::shared();
    instance.timerNotifications = timerNotifications.get();
  };
  settingsFollower_ = followSettings(host, RenderSettings::shared(), LocaleSettings::shared(),
                                     shortcuts::appUserDefaults());

  MultiplexedPaneInputs inputs;
  inputs.initiallyVisibleToolbar = true;
  inputs.toolbarPinned = false;
  inputs.titleFor = [](const NoteRenderInstance&) { return kf::Text(); };
  pane_ = std::make_unique<MultiplexedRenderedPane>(
      std::move(inputs),
      MultiplexedRenderedPane::Services{.host = &host,
                                        .settings = RenderSettings::shared(),
                                        .defaults = shortcuts::appUserDefaults(),
                                        .sessionState = model_->sharedSessionState(),
                                        .timers = timers::ActivityTimerServices::shared(),
                                        .clock = kf::systemClock(),
                                        .theme = themes::ThemeManager::shared().currentTheme(),
                                        .makeRenderServices = [](timers::TimerTickClock& tick) {
                                          return makeApplicationRenderServices(&tick);
                                        }});
  setAccessibleLabel(*pane_, "Rendered note");
  pane_->setToolbar(&toolbar_);

  // The window has no title bar: the row of menus along its top edge stands in for one. Its
  // empty stretch drags the window, also under the badge (which takes no clicks); the corner
  // where the window buttons show is kept clear of menus.
  auto* menuBar = Gtk::make_managed<Gtk::PopoverMenuBar>(
      Glib::wrap(G_MENU_MODEL(commands::ui::applicationMenuModel()), true));
  menuBar->set_hexpand(true);
  gtk_accessible_update_property(
      GTK_ACCESSIBLE(menuBar->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
      kf::toUtf8(kf::tr("Menu bar", "Accessibility label of the window's menu bar")).c_str(), -1);
  commands::ui::lightMenuTitlesOnlyWhileOpen(GTK_WIDGET(menuBar->gobj()));
  cornerSpace_.set_size_request(static_cast<int>(ReferenceWindowViewModel::titleBarHoverZoneWidth),
                                -1);
  menuRow_.append(cornerSpace_);
  menuRow_.append(*menuBar);
  dragStrip_.set_child(menuRow_);
  column_.append(dragStrip_);
  set_child(column_);

  missing_.set_halign(Gtk::Align::CENTER);
  missing_.set_valign(Gtk::Align::CENTER);
  missing_.set_hexpand(true);
  missing_.set_vexpand(true);
  missing_.append(missingTitle_);
  missing_.append(missingMessage_);
  closeButton_.set_child(closeLabel_);
  closeButton_.set_has_frame(false);
  closeButton_.set_cursor("pointer");
  closeButton_.set_margin_top(4);
  closeButton_.set_halign(Gtk::Align::CENTER);
  setAccessibleLabel(closeButton_, "Close Window");
  closeButton_.signal_clicked().connect([this] {
    if (dismiss_) dismiss_();
  });
  missing_.append(closeButton_);

  // The badge: an eye and "Reference" on a translucent capsule at the top right.
  badge_.add_css_class("kestrow-reference-badge");
  badge_.set_halign(Gtk::Align::END);
  badge_.set_valign(Gtk::Align::START);
  badge_.set_margin_top(8);
  badge_.set_margin_end(12);
  badge_.set_can_target(false);
  auto* eye = Gtk::make_managed<Gtk::Image>();
  eye->set_from_icon_name("view-reveal-symbolic");
  eye->set_pixel_size(11);
  badge_.append(*eye);
  badge_.append(badgeLabel_);
  setAccessibleLabel(badge_, "Read-only reference window");
  badge_.set_visible(false);
  add_overlay(badge_);

  // Hidden, the window buttons leave the note's clicks to it.
  add_overlay(controls_);

  connections_.push_back(model_->isTitleBarHovering.changed().connect([this] {
    const bool shown = model_->isTitleBarHovering.get();
    controls_.setShown(shown);
  }));
  connections_.push_back(model_->state.changed().connect([this] { applyState(); }));
  connections_.push_back(model_->title.changed().connect([this] { applyInputs(); }));
  connections_.push_back(model_->createdAt.changed().connect([this] { applyInputs(); }));
  connections_.push_back(model_->vaultURL.changed().connect([this] { applyInputs(); }));
  connections_.push_back(
      themes::ThemeManager::shared().currentThemeChanged().connect([this] { applyTheme(); }));
  applyTheme();
  applyState();
}

ReferenceWindowView::~ReferenceWindowView() {
  for (auto& connection : connections_) connection.disconnect();
  disappeared();
  if (pane_) pane_->setToolbar(nullptr);
  model_->renderHost().instanceSetup = nullptr;
}

void ReferenceWindowView::appeared() {
  if (std::exchange(shown_, true)) return;
  model_->appear(key_.vaultPath);
}

void ReferenceWindowView::disappeared() {
  if (!std::exchange(shown_, false)) return;
  model_->updateTitleBarHover(std::nullopt);
  model_->disappear();
}

void ReferenceWindowView::applyState() {
  const bool missing = model_->state.get() == DisplayState::missing;
  Gtk::Widget& wanted = missing ? static_cast<Gtk::Widget&>(missing_) : *pane_;
  Gtk::Widget& unwanted = missing ? static_cast<Gtk::Widget&>(*pane_) : missing_;
  if (wanted.get_parent() != &column_) {
    if (unwanted.get_parent() == &column_) column_.remove(unwanted);
    column_.append(wanted);
  }
  badge_.set_visible(model_->state.get() == DisplayState::live);
}

void ReferenceWindowView::applyInputs() {
  MultiplexedPaneInputs inputs = pane_->model().inputs();
  inputs.noteTitle = model_->title.get();
  inputs.noteCreatedAt = model_->createdAt.get();
  inputs.vaultURL = model_->vaultURL.get();
  pane_->setInputs(std::move(inputs));
}

void ReferenceWindowView::applyTheme() {
  const themes::Theme theme = themes::ThemeManager::shared().currentTheme();
  const kf::Rgba secondary = referenceColour(theme.secondary);
  css_->load_from_data(
      ".kestrow-reference-content { background-color: " +
      window::cssColour(referenceColour(theme.renderedBackground)) +
      "; }\n"
      ".kestrow-reference-badge { padding: 4px 8px; border-radius: 999px; color: " +
      window::cssColour(secondary) + "; background-color: alpha(" +
      window::cssColour(referenceColour(theme.renderedBackground)) +
      ", 0.72); box-shadow: inset 0 0 0 1px alpha(" + window::cssColour(secondary) +
      ", 0.25); }\n");
  missingTitle_.set_markup(markupSpan("Note Not Available", 16, "500", secondary));
  missingMessage_.set_markup(markupSpan("This note has been deleted or moved.", 13, "normal",
                                        referenceColour(theme.tertiary)));
  closeLabel_.set_markup(
      markupSpan("Close Window", 13, "normal", referenceColour(theme.linkColor)));
  badgeLabel_.set_markup(markupSpan("Reference", 11, "500", secondary));
  pane_->setTheme(theme);
  toolbar_.setTheme(theme);
}

void ReferenceWindowView::pointerMoved(double x, double y) {
  // GTK reports the pointer from the content's top-left corner; the check takes the origin at
  // the bottom left (the top row, y = 0, stays inside the frame). Only the active window counts.
  const double width = get_width();
  const double height = get_height();
  const auto* window = dynamic_cast<const Gtk::Window*>(get_root());
  model_->updateTitleBarHover(
      window::TitleBarPointer{.isKeyWindow = window != nullptr && window->is_active(),
                              .hasContentView = true,
                              .x = x,
                              .y = std::nextafter(height - y, -INFINITY),
                              .contentWidth = width,
                              .contentHeight = height,
                              .windowHeight = height});
}

void ReferenceWindowView::pointerLeft() { model_->updateTitleBarHover(std::nullopt); }

// ---- ReferenceWindow

ReferenceWindow::ReferenceWindow(ReferenceWindowKey key,
                                 std::shared_ptr<ReferenceWindowViewModel> model, Hooks hooks)
    : key_(key), hooks_(std::move(hooks)), content_(std::move(key), std::move(model), [this] {
        close();
      }) {
  set_name(widgetName);
  add_css_class("kestrow-reference");
  // The menus show in the content's top row, not in a toolkit bar above it.
  set_show_menubar(false);
  commands::ui::markOwnMenuBar(GTK_WINDOW(gobj()));
  // An empty title bar: the window keeps its resize edges and shadow but draws no header.
  set_titlebar(titlebarStandIn_);
  titlebarStandIn_.set_visible(false);
  set_title("Reference");
  set_child(content_);
  // Closing hides the window, which the application then releases: a window the toolkit
  // destroyed itself would leave the scene a handle on a dead window.
  set_hide_on_close(true);

  ReferenceWindowViewModel& vm = content_.model();
  connections_.push_back(vm.title.changed().connect([this] {
    set_title(kf::toUtf8(ReferenceWindowViewModel::windowTitle(content_.model().title.get())));
  }));
  vm.onRename = [this](const kf::Text& newPath) {
    const ReferenceWindowKey old = key_;
    key_ = ReferenceWindowKey{.vaultPath = newPath};
    if (hooks_.renamed) hooks_.renamed(old, key_);
  };

  auto motion = Gtk::EventControllerMotion::create();
  motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  connections_.push_back(motion->signal_motion().connect(
      sigc::mem_fun(content_, &ReferenceWindowView::pointerMoved)));
  connections_.push_back(motion->signal_enter().connect(
      sigc::mem_fun(content_, &ReferenceWindowView::pointerMoved)));
  connections_.push_back(motion->signal_leave().connect(
      sigc::mem_fun(content_, &ReferenceWindowView::pointerLeft)));
  add_controller(motion);

  auto shortcuts = Gtk::ShortcutController::create();
  shortcuts->set_scope(Gtk::ShortcutScope::GLOBAL);
  shortcuts->add_shortcut(Gtk::Shortcut::create(
      Gtk::ShortcutTrigger::parse_string("<Control>Return"),
      Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        if (content_.model().state.get() == DisplayState::missing) return false;
        content_.model().editInMainWindow();
        return true;
      })));
  // The desktop's Close Window key: the window's close button is outside the Tab order, so
  // without it a keyboard user could not close the window at all. Closed as the close button
  // does, so the window is forgotten for the next launch too.
  shortcuts->add_shortcut(Gtk::Shortcut::create(
      Gtk::ShortcutTrigger::parse_string("<Control>w"),
      Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        close();
        return true;
      })));
  add_controller(shortcuts);
  // The rendered pane holds its costly layout work back while this window is resized.
  applicationLiveResizeDetector().attach(*this);
  signal_map().connect([this] { content_.appeared(); });
  signal_unmap().connect([this] { content_.disappeared(); });
  // Only the user's closing forgets the window: the program quitting keeps it for next time.
  signal_close_request().connect(
      [this] {
        if (hooks_.closed) hooks_.closed(key_);
        return false;
      },
      false);
}

ReferenceWindow::~ReferenceWindow() {
  applicationLiveResizeDetector().detach(*this);
  for (auto& connection : connections_) connection.disconnect();
  content_.model().onRename = nullptr;
}

}  // namespace kestrow::rendered::ui
