/*
 * Runs the capture bar's panel: builds it around the editor, shows and hides it with fades, keeps
 * its size and place, loads the clipboard into it and switches the target note by key.
 * Notifications bring in dismissals and height changes; others go out when the bar is shown or
 * hidden or its target changes. showBar() and hideBar() each raise fadeGeneration_, and delayed
 * work such as a fade's end or a clipboard answer compares its own copy to see whether it still
 * counts. frame_ holds the panel's frame even while it is hidden, so heights reported then apply
 * on the next show.
 */
#include "app/capture/panel/ui/TextCaptureBarController.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <glibmm/wrap.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/settings.h>

#include "app/capture/QuickCaptureService.h"
#include "app/capture/bar/CaptureBarMetrics.h"
#include "app/capture/bar/TextCaptureBarModel.h"
#include "app/capture/bar/ui/TextCaptureBarView.h"
#include "app/capture/panel/linux/X11CapturePanel.h"
#include "app/capture/panel/ui/TextCaptureBarPanel.h"
#include "app/capture/snippet/SnippetPreviewViewModel.h"
#include "app/commands/ui/FocusedValuePublishing.h"
#include "app/editor/assist/linux/GdkClipboardReader.h"
#include "app/editor/host/CaptureBarEditorHost.h"
#include "app/editor/host/ui/CaptureBarEditorView.h"
#include "app/editor/host/ui/EditorViewServices.h"
#include "app/media/capture/CaptureStaging.h"
#include "app/media/capture/QuickCaptureTarget.h"
#include "app/media/capture/ui/CapturePayloadReading.h"
#include "app/media/capture/ui/ImageDropContainerView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shortcuts/KeyPositions.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/shortcuts/linux/GdkKeyLayout.h"
#include "app/vault/PinStore.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/MainThread.h"

namespace kestrow::capture::panel::ui {

namespace {

constexpr double fadeInSeconds = 0.05;
constexpr double fadeOutSeconds = 0.1;

// Null while there is no application delegate, so callers check before use.
std::shared_ptr<shell::AppEnvironment> applicationEnvironment() {
  const auto delegate = shell::AppDelegate::shared();
  return delegate ? delegate->environment() : nullptr;
}

std::shared_ptr<QuickCaptureService> captureService() {
  const auto environment = applicationEnvironment();
  return environment ? environment->quickCaptureService() : nullptr;
}

// Dropped and copied media are staged for the capture service's target note and announced on
// the application's centre, where the bar listens.
media::capture::CaptureStager captureStager() {
  // The lookup function is passed, not its present result, which may still be null when the
  // controller is built.
  return media::capture::CaptureStager(media::capture::quickCaptureTarget(&captureService),
                                       kf::NotificationCenter::shared());
}

}  // namespace

// A null panel makes makePanel() create the standard one.
TextCaptureBarController::TextCaptureBarController(kf::NotificationCenter& notifications)
    : TextCaptureBarController(nullptr, notifications) {}

TextCaptureBarController::TextCaptureBarController(std::unique_ptr<TextCaptureBarPanel> panel,
                                                   kf::NotificationCenter& notifications)
    : notifications_(notifications), panel_(std::move(panel)) {
  kf::assertMain();
  // The weak reference does not keep the window alive and reads as null once that window is gone.
  // It must be initialised before use and cleared in the destructor.
  g_weak_ref_init(&returnWindow_, nullptr);
  snippetPreviewViewModel_ = SnippetPreviewViewModel::create();
  // The page starts loading here, so the first show finds the editor ready.
  captureEditor_ = std::make_unique<editor::CaptureBarEditorView>(
      []() -> std::optional<std::filesystem::path> {
        // Looked up on each call, so the editor follows a vault that is opened or changed later.
        const auto environment = applicationEnvironment();
        if (!environment || !environment->vaultManager()) return std::nullopt;
        return environment->vaultManager()->vaultURL();
      },
      []() -> std::optional<kf::Text> {
        const auto service = captureService();
        return service ? service->targetNoteTitle() : std::nullopt;
      },
      editor::ui::processSpellCheckEngine());
  // The order counts: makePanel() needs the editor's widget, and both the key monitor and the
  // clipboard reader need the panel.
  makePanel();
  installKeyMonitor();
  clipboard_ = std::make_unique<platform::GdkClipboardReader>(
      gdk_display_get_clipboard(panel_->get_display()->gobj()));
  clipboardMediaStager_ = [handler = media::capture::ClipboardCaptureHandler(captureStager())](
                              const media::capture::CapturePayload& payload) {
    (void)handler.stageMedia(payload);
  };
  dismissObserver_ = notifications_.addObserver(
      std::string(bar::shouldDismissNotification), [this](const kf::Notification&) {
        // Waiting for an idle turn lets the code that posted the dismissal return before the panel
        // goes. The weak pointer expires with the controller, so a turn that comes too late does
        // nothing.
        Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(alive_)] {
          if (alive.lock()) hideBar();
        });
      });
  heightObserver_ = notifications_.addObserver(
      std::string(bar::preferredHeightChangedNotification),
      [this](const kf::Notification& notification) { handlePreferredHeight(notification); });
}

TextCaptureBarController::~TextCaptureBarController() {
  *alive_ = false;
  // Both observers carry a bare `this`, so they go before the members they use.
  dismissObserver_.reset();
  heightObserver_.reset();
  // Needs the panel, which holds the tick callback, so it runs before panel_ is reset.
  stopFade();
  // The bar holds the editor's widget: it goes before the editor.
  if (panel_) panel_->hide();
  g_weak_ref_clear(&returnWindow_);
  panel_.reset();
  captureEditor_.reset();
}

void TextCaptureBarController::makePanel() {
  if (!panel_) panel_ = std::make_unique<TextCaptureBarPanel>();
  Gtk::Widget* editor = Glib::wrap(captureEditor_->widget());
  bar_ = Gtk::make_managed<bar::ui::ThemedTextCaptureBar>(*editor, captureEditor_->host(),
                                                          snippetPreviewViewModel_);
  // Between the card and the bar: what is dropped anywhere on the bar is staged for it.
  dropContainer_ =
      Gtk::make_managed<media::capture::ui::ImageDropContainerView>(*bar_, captureStager());
  panel_->setContent(*dropContainer_);
  // Starts at the height that height_ counts as applied, so the first report is measured against
  // what the panel really has.
  panel_->setBarHeight(height_.lastAppliedBarHeight());
  // The toolkit settles the pointer's shape per widget: the arrow over the card, the editor's
  // own I-beam over its field.
  panel_->card().set_cursor("default");
  // The menus' formatting toggles reach the capture text while its field has the focus.
  commands::ui::focusedValueScope(captureEditor_->widget())
      ->publish<commands::FormatEditorCommandKey>(
          [host = std::weak_ptr(captureEditor_->host())](shortcuts::AppAction action) {
            // The published command holds the host weakly and so does not keep it alive; actions
            // that are not formatting commands are ignored.
            const auto live = host.lock();
            if (live && shortcuts::isFormatCommand(action)) {
              live->invokeConfigurableCommand(std::string(shortcuts::rawValue(action)));
            }
          });
}

void TextCaptureBarController::installKeyMonitor() {
  auto keys = Gtk::EventControllerKey::create();
  // Before the editor sees the key, so a matched shortcut never reaches it.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint, guint keycode, Gdk::ModifierType state) {
        // Returning true consumes the key; false lets it travel on to the editor.
        return handleKeyDown(keycode, static_cast<GdkModifierType>(state));
      },
      false);
  panel_->add_controller(keys);
}

bar::TextCaptureBarModel* TextCaptureBarController::barModel() const {
  return bar_ ? &bar_->model() : nullptr;
}

// Stays true through a fade-out, because the panel is hidden only in orderOut().
bool TextCaptureBarController::isVisible() const { return panel_ && panel_->get_visible(); }

bool TextCaptureBarController::reducesMotion() const {
  // Without a panel there is nothing to fade, which counts as reduced motion.
  if (!panel_) return true;
  return !Gtk::Settings::get_for_display(panel_->get_display())
              ->property_gtk_enable_animations()
              .get_value();
}

Gtk::Widget* TextCaptureBarController::editorWidget() const {
  return captureEditor_ ? Glib::wrap(captureEditor_->widget()) : nullptr;
}

void TextCaptureBarController::showBar() {
  if (!panel_) return;
  // Cancels what was still pending from before: the end of a fade-out that would hide the panel
  // again, and an earlier clipboard answer.
  ++fadeGeneration_;
  stopFade();
  const bool instant = reducesMotion();
  // Set before the panel is presented, so a fade-in does not begin with a flash at full opacity.
  panel_->set_opacity(instant ? 1.0 : 0.0);
  // The placeholder names the capture target: pushed anew on every show.
  if (const auto& host = captureEditor_->host(); host && host->configPusher) {
    host->configPusher->push();
  }
  GtkWindow* window = panel_->gobj();
  GtkWindow* active = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    auto* toplevel = GTK_WINDOW(item->data);
    if (toplevel != window && gtk_window_is_active(toplevel)) active = toplevel;
  }
  // Frees the list alone; the windows in it are not owned here.
  g_list_free(toplevels);
  // Shown again while already up, the bar keeps the window it came from.
  if (active != nullptr || !gtk_widget_get_visible(GTK_WIDGET(window))) {
    // A fresh show with no other active window stores null, and orderOut() then brings nothing
    // forward.
    g_weak_ref_set(&returnWindow_, active);
  }
  // Comes before the placing and the state requests below, which need the panel's surface and a
  // mapped window.
  panel_->present();
  // Off X11 the compositor places the panel; the size is all it is given.
  if (const auto area = platform::workAreaUnderPointer(panel_->get_display()->gobj())) {
    // Uses the height kept in frame_, which may have changed while the panel was hidden. Position
    // is worked out on each show, so the bar follows the pointer from monitor to monitor.
    const PanelPoint origin = panelOrigin(*area, frame_.height);
    frame_.x = origin.x;
    frame_.y = origin.y;
    platform::moveCapturePanel(window, origin);
  }
  platform::keepCapturePanelAbove(window);
  if (!instant) fadeTo(1.0, fadeInSeconds, [] {});
  if (Gtk::Widget* editor = editorWidget()) (void)editor->grab_focus();
  // Posted at once, with the fade-in possibly still running.
  notifications_.post(std::string(bar::didShowNotification));
}

// Works as a toggle: a visible bar is hidden. Otherwise the bar is shown first and filled when the
// clipboard answers, with text taking precedence over media.
void TextCaptureBarController::captureClipboard() {
  if (!panel_) return;
  if (isVisible()) {
    hideBar();
    return;
  }
  showBar();
  // Read after showBar(), which raises the number; a copy taken earlier would make the answer look
  // late.
  const uint64_t generation = fadeGeneration_;
  // The bar was hidden (or shown anew) before the clipboard answered.
  const auto answersInTime = [this, generation, alive = std::weak_ptr<bool>(alive_)] {
    // The lifetime check stands first because the other two read members of the controller.
    return alive.lock() && generation == fadeGeneration_ && isVisible();
  };
  clipboard_->readText([this, answersInTime](std::optional<std::string> text) {
    if (!answersInTime()) return;
    // Missing and empty text both go on to the media read below.
    if (text && !text->empty()) {
      const kf::Text loaded = kf::toUtf16(*text);
      if (const auto& host = captureEditor_->host()) host->loadText(loaded, 0);
      // The bar's own copy of the input, so a submit right away captures it.
      if (bar_) bar_->model().inputText.set(loaded);
      return;
    }
    if (!clipboardMediaStager_) return;
    media::capture::ui::readClipboardPayload(
        gdk_display_get_clipboard(panel_->get_display()->gobj()),
        [this, answersInTime](media::capture::CapturePayload payload) {
          // Checked again, since this second read also takes time in which the bar may be hidden
          // or shown anew.
          if (answersInTime() && clipboardMediaStager_) clipboardMediaStager_(payload);
        });
  });
}

// A call during a fade-out restarts the fade from the opacity reached so far, as the panel still
// counts as visible.
void TextCaptureBarController::hideBar() {
  if (!isVisible()) return;
  // Noted before the fade: focus is handed back only if the panel had it when hiding began, so a
  // user who has already moved to another window stays there.
  returnsFocus_ = gtk_window_is_active(panel_->gobj());
  ++fadeGeneration_;
  stopFade();
  if (reducesMotion()) {
    panel_->set_opacity(0.0);
    orderOut();
    return;
  }
  fadeTo(0.0, fadeOutSeconds, [this] { orderOut(); });
}

// Takes the panel off screen, hands the focus back and announces it. Reached directly without
// animation, otherwise from the end of the fade-out.
void TextCaptureBarController::orderOut() {
  panel_->hide();
  if (std::exchange(returnsFocus_, false)) {
    // g_weak_ref_get() returns a strong reference or null, hence the unref below. A window hidden
    // in the meantime is not presented, as that would show it again.
    if (auto* window = static_cast<GtkWindow*>(g_weak_ref_get(&returnWindow_))) {
      if (gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_present(window);
      g_object_unref(window);
    }
  }
  notifications_.post(std::string(bar::didHideNotification));
}

// Changes the opacity linearly from its present value to `alpha`, one step per frame, then runs
// `done` unless another show or hide came in between. Callers stop a running fade first, since
// fadeTick_ holds a single callback.
void TextCaptureBarController::fadeTo(double alpha, double seconds, std::function<void()> done) {
  const double from = panel_->get_opacity();
  const uint64_t generation = fadeGeneration_;
  const auto start = std::make_shared<int64_t>(-1);
  fadeTick_ = panel_->add_tick_callback(
      [this, from, alpha, seconds, generation, start,
       done = std::move(done)](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const int64_t now = clock->get_frame_time();
        // The clock starts at the first frame, so a slow first frame does not use up part of the
        // fade.
        if (*start < 0) *start = now;
        // Frame times are in microseconds: 50000 into a 0.1 second fade gives t = 0.5, so a fade
        // from 1 to 0 stands at 0.5.
        const double t = std::clamp(static_cast<double>(now - *start) / (seconds * 1e6), 0.0, 1.0);
        panel_->set_opacity(from + (alpha - from) * t);
        if (t < 1.0) return true;
        // Returning false below removes the callback; clearing the id keeps stopFade() from
        // removing it a second time.
        fadeTick_ = 0;
        // A show or hide that came meanwhile owns the panel now.
        if (generation == fadeGeneration_) {
          // `done` may hide the panel, so it waits until the tick has returned. The generation is
          // compared once more because a show or hide can come before the idle turn.
          Glib::signal_idle().connect_once(
              [this, generation, done, alive = std::weak_ptr<bool>(alive_)] {
                if (alive.lock() && generation == fadeGeneration_) done();
              });
        }
        return false;
      });
}

// Leaves the opacity where it stands, and the end action of the stopped fade does not run.
void TextCaptureBarController::stopFade() {
  if (fadeTick_ != 0 && panel_) panel_->remove_tick_callback(fadeTick_);
  fadeTick_ = 0;
}

void TextCaptureBarController::handlePreferredHeight(const kf::Notification& notification) {
  const std::optional<BarHeightReport> report = barHeightReport(notification.userInfo);
  if (!report) return;
  applyBarHeight(*report);
}

void TextCaptureBarController::applyBarHeight(const BarHeightReport& report) {
  // A hidden panel still passes its frame, so its size keeps up; without a panel the report is
  // dropped and not remembered.
  const std::optional<PanelRect> current = panel_ ? std::optional<PanelRect>(frame_) : std::nullopt;
  if (const std::optional<PanelRect> next = height_.apply(report, current)) resizePanel(*next);
}

void TextCaptureBarController::resizePanel(const PanelRect& frame) {
  frame_ = frame;
  // The frame includes the margin above and below the card: a frame 164 high gives a bar of 100.
  panel_->setBarHeight(frame.height - 2 * cardMargin);
  // A hidden panel is placed on its next show; a shown one keeps its input line in place.
  if (isVisible()) platform::moveCapturePanel(panel_->gobj(), {.x = frame.x, .y = frame.y});
}

bool TextCaptureBarController::handleKeyDown(guint keycode, GdkModifierType state) {
  if (!isVisible()) return false;
  // The display's keycode is the evdev code plus 8.
  if (keycode < 8) return false;
  // A code below 8 would wrap round in the subtraction, hence the check before it. Code 65 gives
  // evdev 57, the space bar.
  const std::optional<uint16_t> position =
      shortcuts::keyCodeForEvdev(static_cast<uint16_t>(keycode - 8));
  if (!position) return false;
  const shortcuts::KeyCombo pressed{.keyCode = *position,
                                    .modifiers = platform::carbonModifiers(state)};
  const std::optional<CaptureTargetStep> step =
      matchTargetStep(pressed, [](shortcuts::AppAction action) {
        // Read on each key press, so a changed shortcut works without rebuilding the panel.
        return shortcuts::ShortcutStore::shared().effectiveBinding(action);
      });
  if (!step) return false;
  // The key is consumed even when the step leads nowhere, for example at the end of the note
  // order, so the editor does not act on it.
  stepTarget(*step);
  return true;
}

// Gathers the notes and pins afresh, lets chooseTarget() pick one and makes it the capture
// service's target.
void TextCaptureBarController::stepTarget(const CaptureTargetStep& step) {
  const auto environment = applicationEnvironment();
  if (!environment || !environment->quickCaptureService()) return;
  std::vector<editor::Note> notes;
  for (const vault::NoteRef& ref : environment->vaultStore().notes().get()) {
    notes.push_back({.title = ref.title,
                     .createdAt = ref.createdAt,
                     .updatedAt = ref.updatedAt,
                     .relativePath = ref.relativePath,
                     .vaultPath = ref.vaultPath,
                     .firstSeenAt = ref.firstSeenAt});
  }
  // Without a vault manager no note counts as pinned: slots then give nothing, and previous and
  // next go by update time.
  const vault::PinState pins = environment->vaultManager()
                                   ? environment->vaultManager()->pinStore().load()
                                   : vault::PinState::empty();
  QuickCaptureService& service = *environment->quickCaptureService();
  const std::optional<kf::Text> current = service.resolvedTargetVaultPath();
  const std::optional<kf::Text> next = chooseTarget(step, current, std::move(notes), pins);
  if (!next) return;
  // Jumping to the pinned note that is already the target changes nothing and posts nothing.
  if (current && *current == *next) return;
  service.setCaptureBarTargetVaultPath(next);
  service.setTargetVaultPath(next);
  // Pushed after the service has the new target, because the editor asks the service for the title
  // it shows as placeholder.
  if (const auto& host = captureEditor_->host(); host && host->configPusher) {
    host->configPusher->push();
  }
  // Posted last, so listeners that ask the service find the new target in place.
  notifications_.post(std::string(bar::targetDidChangeNotification));
}

}  // namespace kestrow::capture::panel::ui
