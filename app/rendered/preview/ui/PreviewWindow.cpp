/*
 * Shows a previewed file in its own window, starting from an "unavailable" placeholder and
 * swapping in a rendered pane once the model has a session. Mapping the content view triggers the
 * load; the model's signal then builds the pane and sets the window's title. Pointer events, the
 * toolbar and the keyboard shortcut all feed the model, whose properties drive the window controls
 * and the failure alert back in the view. Closing the window releases the session.
 */
#include "app/rendered/preview/ui/PreviewWindow.h"

#include <string>
#include <utility>

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/image.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/shortcuttrigger.h>

#include "app/rendered/host/NoteRenderHost.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/motion/linux/GtkLiveActivity.h"
#include "app/rendered/multiplex/ui/MultiplexedRenderedPane.h"
#include "app/rendered/pane/ui/PaneViewHooks.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "app/timers/TimerActivity.h"
#include "app/window/WindowCommands.h"
#include "platform/base/Clock.h"

namespace kestrow::rendered::ui {

namespace {

// Resolves a theme colour against the shared system colours into the plain RGBA value that the CSS
// and the label markup are built from.
kf::Rgba themeColour(const themes::PlatformColor& colour) {
  return themes::drawnColor(colour, themes::SystemColors::shared());
}

using commands::ui::markupSpan;

}  // namespace

// ---- PreviewToolbar

PreviewToolbar::PreviewToolbar(std::function<void()> onImport)
    : PaneActionToolbar({.iconName = "document-save-symbolic",
                         .label = "Import to Vault",
                         .tooltip = "Copy this file into your vault",
                         .onClick = std::move(onImport)}) {}

// ---- PreviewContentView

PreviewContentView::PreviewContentView(std::shared_ptr<PreviewContentModel> model)
    : model_(std::move(model)), css_(Gtk::CssProvider::create()) {
  add_css_class("kestrow-preview-content");
  // A provider added to one widget's style context styles that widget and not its children, so the
  // background rule stays with this view.
  get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  set_hexpand(true);
  set_vexpand(true);

  unavailable_.set_halign(Gtk::Align::CENTER);
  unavailable_.set_valign(Gtk::Align::CENTER);
  unavailable_.append(unavailableTitle_);
  unavailable_.append(unavailableHint_);
  // The placeholder is the overlay's main child until `showLiveState` replaces it; the controls
  // are an overlay on top and survive that swap.
  set_child(unavailable_);

  // Hidden, the window buttons leave the note's clicks to it.
  add_overlay(controls_);

  // These handlers capture `this` while the model and the theme manager are shared with others, so
  // every connection is kept for the destructor to cut.
  connections_.push_back(model_->isTitleBarHovering.changed().connect([this] {
    const bool shown = model_->isTitleBarHovering.get();
    controls_.setShown(shown);
  }));
  connections_.push_back(model_->importError.changed().connect([this] { showImportError(); }));
  connections_.push_back(model_->sessionLoaded.connect([this] { showLiveState(); }));
  connections_.push_back(
      themes::ThemeManager::shared().currentThemeChanged().connect([this] { applyTheme(); }));
  // Loading waits for the view to be mapped, by which time the listeners above are connected.
  // Mapping can happen again, which the model ignores once it has a session.
  signal_map().connect([this] { model_->loadPreviewSession(); });
  applyTheme();
}

PreviewContentView::~PreviewContentView() {
  for (auto& connection : connections_) connection.disconnect();
  // The pane was handed a bare pointer to `toolbar_`; taking it back first means neither member's
  // destruction leaves the pane pointing at a dead toolbar.
  if (pane_) pane_->setToolbar(nullptr);
}

void PreviewContentView::applyTheme() {
  const themes::Theme theme = themes::ThemeManager::shared().currentTheme();
  // Loading replaces the provider's earlier rules, so theme changes do not pile up.
  css_->load_from_data(".kestrow-preview-content { background-color: " +
                       window::cssColour(themeColour(theme.renderedBackground)) + "; }");
  unavailableTitle_.set_markup(
      markupSpan("Preview Unavailable", 16, "500", themeColour(theme.secondary)));
  unavailableHint_.set_markup(markupSpan("Open the file again from the file manager to inspect it.",
                                         13, "normal", themeColour(theme.tertiary)));
  // Both are null while the placeholder shows, including during the constructor's call; a pane
  // built later gets the current theme from its services.
  if (pane_) pane_->setTheme(theme);
  if (toolbar_) toolbar_->setTheme(theme);
}

void PreviewContentView::showLiveState() {
  // Builds the pane at most once, and not without a session, since the inputs below are read from
  // it.
  if (pane_ || !model_->session()) return;
  const shell::PreviewSession& session = *model_->session();
  // The pane receives this host as a bare pointer, so the view owns it and it has to outlive the
  // pane.
  renderHost_ = std::make_unique<NoteRenderHost>(4);
  MultiplexedPaneInputs inputs;
  inputs.previewInstance = model_->previewInstance();
  inputs.noteTitle = session.title;
  inputs.noteCreatedAt = session.prepared.preservedCreatedAt;
  inputs.initiallyVisibleToolbar = true;
  inputs.toolbarPinned = false;
  pane_ = std::make_unique<MultiplexedRenderedPane>(
      std::move(inputs),
      MultiplexedRenderedPane::Services{.host = renderHost_.get(),
                                        .settings = RenderSettings::shared(),
                                        .defaults = shortcuts::appUserDefaults(),
                                        .sessionState = nullptr,
                                        .timers = timers::ActivityTimerServices::shared(),
                                        .clock = kf::systemClock(),
                                        .theme = themes::ThemeManager::shared().currentTheme(),
                                        .makeRenderServices = [](timers::TimerTickClock& tick) {
                                          return makeApplicationRenderServices(&tick);
                                        }});
  gtk_accessible_update_property(GTK_ACCESSIBLE(pane_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Rendered note", -1);
  // The callback holds the model weakly, then locks it for the whole call, so the model stays
  // alive even if dismissing the window tears down its owners midway.
  toolbar_ = std::make_unique<PreviewToolbar>([weak = std::weak_ptr(model_)] {
    if (const auto model = weak.lock()) model->importPreview();
  });
  pane_->setToolbar(toolbar_.get());
  set_child(*pane_);
}

void PreviewContentView::showImportError() {
  const auto& failure = model_->importError.get();
  // Clearing the property when the alert is answered can bring control back here; the empty value
  // ends it without a second alert.
  if (!failure) return;
  auto* parent = dynamic_cast<Gtk::Window*>(get_root());
  // Outside a window there is no parent to attach to, so the alert is made without one. Assigning
  // to `alert_` also drops the wrapper of the previous alert.
  alert_ = parent != nullptr ? std::make_unique<Gtk::MessageDialog>(*parent, "Import Failed", false,
                                                                    Gtk::MessageType::WARNING,
                                                                    Gtk::ButtonsType::NONE, true)
                             : std::make_unique<Gtk::MessageDialog>("Import Failed", false,
                                                                    Gtk::MessageType::WARNING,
                                                                    Gtk::ButtonsType::NONE, true);
  alert_->set_secondary_text(failure->message);
  alert_->add_button("OK", Gtk::ResponseType::OK);
  alert_->set_default_response(Gtk::ResponseType::OK);
  // The response code is ignored: pressing OK and closing the alert another way both end here.
  alert_->signal_response().connect([this](int) {
    // Destroyed rather than hidden: a hidden window made last is one the toolkit cannot name to
    // an accessibility question. The wrapper goes with the next alert or the view.
    alert_->destroy();
    model_->importError.set(std::nullopt);
  });
  alert_->show();
}

void PreviewContentView::pointerMoved(double x, double y) {
  // GTK reports the pointer from the content's top-left corner; the check takes the origin at
  // the bottom left (the top row, y = 0, stays inside the frame).
  const double width = get_width();
  const double height = get_height();
  // Flips y and steps one representable value down. With a height of 600, y = 30 becomes just
  // under 570, and y = 0 just under 600 instead of 600 itself. The key-window flag is fixed to
  // true, so the check is not told whether the window has focus.
  model_->updateTitleBarHover(window::TitleBarPointer{.isKeyWindow = true,
                                                      .hasContentView = true,
                                                      .x = x,
                                                      .y = std::nextafter(height - y, -INFINITY),
                                                      .contentWidth = width,
                                                      .contentHeight = height,
                                                      .windowHeight = height});
}

// With no pointer the model counts as outside the corner.
void PreviewContentView::pointerLeft() { model_->updateTitleBarHover(std::nullopt); }

// ---- PreviewWindow

PreviewWindow::PreviewWindow(std::shared_ptr<PreviewContentModel> model)
    : content_(std::move(model)) {
  set_name(widgetName);
  add_css_class("kestrow-preview");
  // An empty title bar: the window keeps its resize edges and shadow but draws no header.
  set_titlebar(titlebarStandIn_);
  titlebarStandIn_.set_visible(false);
  set_title("Preview");
  // Connected before the content joins the window, so the load on first mapping cannot be missed.
  // Until then, or if no session is found, the title stays "Preview".
  titleConnection_ = content_.model().sessionLoaded.connect([this] {
    if (const auto& session = content_.model().session()) set_title(kf::toUtf8(session->title));
  });
  set_child(content_);

  auto motion = Gtk::EventControllerMotion::create();
  // In the capture phase the window sees motion before the widgets inside it do, so the pane
  // cannot keep the pointer's position from the hover check.
  motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  motion->signal_motion().connect(sigc::mem_fun(content_, &PreviewContentView::pointerMoved));
  // Entering carries a position too, so a pointer that comes in and then rests in the corner is
  // still checked.
  motion->signal_enter().connect(sigc::mem_fun(content_, &PreviewContentView::pointerMoved));
  motion->signal_leave().connect(sigc::mem_fun(content_, &PreviewContentView::pointerLeft));
  add_controller(motion);

  auto shortcuts = Gtk::ShortcutController::create();
  // Global scope lets the shortcut work whichever widget in the window has the focus.
  shortcuts->set_scope(Gtk::ShortcutScope::GLOBAL);
  shortcuts->add_shortcut(Gtk::Shortcut::create(
      Gtk::ShortcutTrigger::parse_string("<Control>Return"),
      Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        // Checked here as well because `importPreview` looks for the importer before the session
        // and could raise an alert over the placeholder. Returning false leaves the key press
        // unhandled.
        if (!content_.model().session()) return false;
        content_.model().importPreview();
        return true;
      })));
  add_controller(shortcuts);

  // The rendered pane holds its costly layout work back while this window is resized.
  applicationLiveResizeDetector().attach(*this);
  // Only closing ends the session: a minimised or hidden preview keeps it.
  signal_close_request().connect(
      [this] {
        // Returning false lets the close go ahead; the `false` passed to `connect` runs this
        // handler before the default one.
        content_.model().releasePreviewSession();
        return false;
      },
      false);
}

// Undoes the constructor's `attach` and cuts the title handler, which captures `this` and could
// otherwise be called by a model that outlives the window.
PreviewWindow::~PreviewWindow() {
  applicationLiveResizeDetector().detach(*this);
  titleConnection_.disconnect();
}

}  // namespace kestrow::rendered::ui
