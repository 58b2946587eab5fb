/*
 * Keeps the overlay's widgets in step with a pane model: model changes queue an idle pass, and
 * that pass either reconciles a stack of note views or replaces the whole stack with one filling
 * view. Notes are matched by key and instance, so a view survives as long as its note does, while
 * a filling is built anew whenever the kind of content changes. The theme and the services are
 * held here and handed to each view as it is made. Layers are ordered by when they are added, so
 * the toolbar's revealer is taken out and added again after the content changes.
 */
#include "app/rendered/multiplex/ui/MultiplexedRenderedPane.h"

#include <algorithm>
#include <utility>

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include "app/cheatsheet/CheatSheetInputs.h"
#include "app/cheatsheet/ui/CheatSheetScrollView.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/multiplex/ui/RenderedNoteSubtree.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/timers/ui/TimerFullPaneView.h"
#include "core/document/ItemNode.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered::ui {
namespace {

// A view that fills the pane over the theme's rendered background.
class FillingView : public Gtk::Box {
 public:
  // The colour is resolved once, here. A filling therefore keeps the background it was made with,
  // which is why setTheme builds the media preview and the timer anew.
  explicit FillingView(const themes::PlatformColor& background)
      : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
        background_(themes::drawnColor(background, themes::SystemColors::shared())) {
    set_hexpand(true);
    set_vexpand(true);
    set_halign(Gtk::Align::FILL);
    set_valign(Gtk::Align::FILL);
  }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    // Painted before the base class draws the children, which would otherwise be covered.
    snapshot->append_color(
        Gdk::RGBA(static_cast<float>(background_.red), static_cast<float>(background_.green),
                  static_cast<float>(background_.blue), static_cast<float>(background_.alpha)),
        Gdk::Rectangle(0, 0, get_width(), get_height()));
    Gtk::Box::snapshot_vfunc(snapshot);
  }

 private:
  kf::Rgba background_;
};

}  // namespace

// The order matters: the render services need the model's tick clock, the hover toolbar needs the
// revealer, and the first reconcile needs all of them. That reconcile runs directly, so the pane
// has its content before any idle runs.
MultiplexedRenderedPane::MultiplexedRenderedPane(MultiplexedPaneInputs inputs, Services services)
    : services_(std::move(services)) {
  model_ = std::make_unique<MultiplexedPaneModel>(
      std::move(inputs), MultiplexedPaneModel::Services{.host = services_.host,
                                                        .settings = services_.settings,
                                                        .sessionState = services_.sessionState,
                                                        .timers = services_.timers,
                                                        .clock = services_.clock});
  if (services_.makeRenderServices) render_ = services_.makeRenderServices(model_->tickClock());
  add_css_class("kestrow-rendered-pane");
  // A container: what it holds is read, it is not.
  g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
  set_hexpand(true);
  set_vexpand(true);
  base_.set_hexpand(true);
  base_.set_vexpand(true);
  set_child(base_);

  toolbarRevealer_.set_valign(Gtk::Align::END);
  // The toolbar spans the pane's bottom edge and places its controls along it itself.
  toolbarRevealer_.set_halign(Gtk::Align::FILL);
  toolbarRevealer_.set_can_target(true);
  add_overlay(toolbarRevealer_);
  hoverToolbar_ = std::make_unique<commands::ui::BottomHoverToolbar>(
      GTK_WIDGET(gobj()), toolbarRevealer_.gobj(), model_->inputs().initiallyVisibleToolbar);

  model_->layoutChanged().connect([this] { scheduleReconcile(); });
  signal_map().connect([this] { model_->appeared(); });
  signal_unmap().connect([this] { model_->disappeared(); });
  reconcile();
  applyToolbarVisibility();
}

// Clearing the shared flag first turns an idle that is still queued into a no-op. The hover
// toolbar goes next because it was given raw pointers to the pane and the revealer. Views leave
// the overlay before their owners destroy them, and the caller's toolbar is released rather than
// destroyed with the revealer.
MultiplexedRenderedPane::~MultiplexedRenderedPane() {
  *alive_ = false;
  hoverToolbar_.reset();
  unmountAll();
  if (filling_) remove_overlay(*filling_);
  cheatSheet_ = nullptr;
  fullPaneTimer_ = nullptr;
  filling_.reset();
  toolbarRevealer_.unset_child();
}

// Only the toolbar is updated here; the content follows when the model signals a layout change.
// The initial toolbar visibility is read once, in the constructor, so a later value in the inputs
// has no effect.
void MultiplexedRenderedPane::setInputs(MultiplexedPaneInputs inputs) {
  model_->setInputs(std::move(inputs));
  applyToolbarVisibility();
}

void MultiplexedRenderedPane::setTheme(themes::Theme theme) {
  // Stored before anything else, since views made later take their theme from here.
  services_.theme = std::move(theme);
  for (Mounted& mounted : mounted_) mounted.view->setTheme(services_.theme);
  // The sheet follows the theme in place, keeping where it is scrolled to.
  if (cheatSheet_ != nullptr) {
    cheatSheet_->setTheme(services_.theme);
  } else if (fillingContent_) {
    // Copied because the reset on the next step empties the optional. With it empty, showFilling
    // no longer takes its early return for equal content and builds the filling again.
    const PaneContent content = *fillingContent_;
    fillingContent_.reset();
    showFilling(content);
  }
}

void MultiplexedRenderedPane::setToolbar(Gtk::Widget* toolbar) {
  // Giving the same toolbar again changes nothing while it still has a parent. If it was
  // unparented in the meantime, it falls through and is attached again.
  if (toolbar == toolbar_ && (toolbar == nullptr || toolbar->get_parent() != nullptr)) {
    applyToolbarVisibility();
    return;
  }
  toolbarRevealer_.unset_child();
  toolbar_ = toolbar;
  if (toolbar_ != nullptr) toolbarRevealer_.set_child(*toolbar_);
  applyToolbarVisibility();
}

void MultiplexedRenderedPane::applyToolbarVisibility() {
  // Pinned (the appearance popover is open) holds it; without a toolbar nothing is drawn.
  commands::BottomHoverToolbarModifier& modifier = hoverToolbar_->modifier();
  modifier.setSuppressed(toolbar_ == nullptr);
  modifier.setHeld(model_->inputs().toolbarPinned);
}

// The pointer is borrowed and stays valid until a reconcile drops the view.
RenderedNoteSubtree* MultiplexedRenderedPane::subtree(const std::string& key) const {
  for (const Mounted& mounted : mounted_) {
    if (mounted.key == key) return mounted.view.get();
  }
  return nullptr;
}

// Asks the mounted views, not the pane's model, so between a model change and the queued pass it
// still answers with the earlier note.
RenderedNoteSubtree* MultiplexedRenderedPane::displayedSubtree() const {
  for (const Mounted& mounted : mounted_) {
    if (mounted.view->model().isActive()) return mounted.view.get();
  }
  return nullptr;
}

RenderedPaneView* MultiplexedRenderedPane::displayedPaneView() const {
  RenderedNoteSubtree* shown = displayedSubtree();
  return shown != nullptr ? shown->paneView() : nullptr;
}

std::vector<std::string> MultiplexedRenderedPane::mountedKeys() const {
  std::vector<std::string> keys;
  for (const Mounted& mounted : mounted_) keys.push_back(mounted.key);
  return keys;
}

// Several changes in one turn give one pass: three signals before the idle runs queue a single
// reconcile. The closure holds its own reference to the flag, so it can be tested after the pane
// is gone.
void MultiplexedRenderedPane::scheduleReconcile() {
  if (reconcileQueued_) return;
  reconcileQueued_ = true;
  Glib::signal_idle().connect_once([this, alive = alive_] {
    if (*alive) reconcile();
  });
}

void MultiplexedRenderedPane::reconcile() {
  // Lowered before the work, so a change signalled during the pass queues another one instead of
  // being lost.
  reconcileQueued_ = false;
  const PaneContent content = model_->content();
  if (content == PaneContent::instanceStack) {
    if (filling_) {
      // The filling is destroyed before the inputs its sheet borrows, and the raw pointers into it
      // are cleared before that.
      remove_overlay(*filling_);
      cheatSheet_ = nullptr;
      fullPaneTimer_ = nullptr;
      filling_.reset();
      fillingContent_.reset();
      cheatSheetInputs_.reset();
    }
    reconcileStack();
  } else {
    // The notes' views are made again from the instances when the stack returns.
    unmountAll();
    showFilling(content);
  }
}

// Opacity is used instead of visibility because an invisible widget loses its allocation. Zero
// opacity alone would still take clicks and focus, hence the other switches. The container itself
// never takes focus, shown or not; the -1 ends the argument list.
void MultiplexedRenderedPane::setShown(Gtk::Widget& widget, bool shown) {
  widget.set_opacity(shown ? 1 : 0);
  widget.set_can_target(shown);
  widget.set_can_focus(shown);
  widget.set_focusable(false);
  gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN,
                              shown ? FALSE : TRUE, -1);
}

// With A and B mounted and the model now listing C and B, A is removed, B gets new inputs and C is
// made, leaving B, C. The vector keeps the order of mounting, not the model's order.
void MultiplexedRenderedPane::reconcileStack() {
  const std::vector<PaneChild> children = model_->children();
  std::vector<Mounted> kept;
  // Views whose key left, or whose key now names another instance, go.
  for (Mounted& mounted : mounted_) {
    // A key that now names another instance fails this test, so its view is dropped and the loop
    // below, finding none for the key, makes a new one in the same pass.
    const auto found = std::find_if(children.begin(), children.end(), [&](const PaneChild& child) {
      return child.key == mounted.key && child.instance == mounted.instance;
    });
    if (found == children.end()) {
      remove_overlay(*mounted.view);
      continue;
    }
    kept.push_back(std::move(mounted));
  }
  // Dropped views are destroyed here, after leaving the overlay. Until this assignment the kept
  // entries in the old vector are moved from and hold null views, so no lookup may run before it.
  mounted_ = std::move(kept);

  for (const PaneChild& child : children) {
    SubtreeInputs inputs{.instance = child.instance,
                         .isActive = child.isActive,
                         .noteTitle = child.noteTitle,
                         .noteCreatedAt = child.noteCreatedAt,
                         .editorTitleCapTopPx = child.editorTitleCapTopPx,
                         .titleOverride = child.titleOverride,
                         .vaultURL = model_->inputs().vaultURL};
    RenderedNoteSubtree* view = subtree(child.key);
    if (view != nullptr) {
      view->model().setInputs(std::move(inputs));
    } else {
      // A new view lies above the mounted ones. The order of hidden views does not matter:
      // they are transparent and take no input.
      auto made = std::make_unique<RenderedNoteSubtree>(
          std::move(inputs),
          RenderedNoteSubtreeModel::Services{.settings = services_.settings,
                                             .defaults = services_.defaults,
                                             .sessionState = services_.sessionState,
                                             .titleMetrics = {}},
          services_.theme, render_);
      view = made.get();
      add_overlay(*made);
      // A note's size request must not influence the size of the pane.
      set_measure_overlay(*made, false);
      mounted_.push_back({.key = child.key, .instance = child.instance, .view = std::move(made)});
    }
    // Applied to new and reused views alike, so the widget's reachability agrees with the active
    // state its model was just given.
    setShown(*view, child.isActive);
  }
  // The toolbar stays the topmost layer.
  if (toolbarRevealer_.get_parent() == this) {
    remove_overlay(toolbarRevealer_);
    add_overlay(toolbarRevealer_);
  }
}

// Drops only this pane's references to the instances; the views must leave the overlay before they
// are destroyed.
void MultiplexedRenderedPane::unmountAll() {
  for (Mounted& mounted : mounted_) remove_overlay(*mounted.view);
  mounted_.clear();
}

void MultiplexedRenderedPane::showFilling(PaneContent content) {
  if (filling_ && fillingContent_ == content) {
    // The full-pane timer follows the displayed note's timers in place.
    if (fullPaneTimer_ != nullptr) {
      auto [items, path] = fullPaneTimerItems();
      fullPaneTimer_->setItems(std::move(items), std::move(path));
    }
    return;
  }
  // The old filling is only detached here; it stays owned until placeFilling replaces it.
  if (filling_) remove_overlay(*filling_);
  auto view = std::make_unique<FillingView>(services_.theme.renderedBackground);
  const MultiplexedPaneInputs& inputs = model_->inputs();
  switch (content) {
    case PaneContent::mediaPreview: {
      // Without a maker, or when it returns null, the pane shows just the background and still
      // counts as filled.
      if (inputs.makeMediaPreview) {
        if (Gtk::Widget* preview = inputs.makeMediaPreview()) {
          preview->set_hexpand(true);
          preview->set_vexpand(true);
          view->append(*preview);
        }
      }
      placeFilling(std::move(view), content);
      return;
    }
    case PaneContent::fullPaneTimer: {
      auto [items, path] = fullPaneTimerItems();
      // The callbacks run inside the timer widget. Dismissing only changes the model, and the pane
      // answers its signal on an idle, so the widget is not destroyed during its own callback.
      auto* timer =
          Gtk::make_managed<timers::ui::TimerFullPaneView>(timers::ui::TimerFullPaneView::Inputs{
              .items = std::move(items),
              .vaultPath = std::move(path),
              .sessionState = services_.sessionState,
              .theme = services_.theme,
              .settings = &services_.settings,
              .prefixMapping = markup::storedPrefixMapping(services_.defaults),
              // Leaving and completing both end the full-pane timer for these timers.
              .onDismiss = [this] { model_->dismissFullPaneTimer(); },
              .onAllTimersComplete = [this] { model_->dismissFullPaneTimer(); },
              .clock = &services_.clock});
      timer->set_hexpand(true);
      timer->set_vexpand(true);
      view->append(*timer);
      placeFilling(std::move(view), content);
      // Set after placeFilling, which clears this pointer. The sheet's pointer below follows the
      // same order.
      fullPaneTimer_ = timer;
      return;
    }
    case PaneContent::cheatSheet: {
      // The old filling cannot be a sheet here: equal content returned early, and setTheme forgets
      // the content only when no sheet is up. Replacing the sheet's inputs is therefore possible
      // before the old filling goes.
      cheatsheet::ui::CheatSheetScrollView& sheet = makeCheatSheet();
      view->append(sheet);
      placeFilling(std::move(view), content);
      cheatSheet_ = &sheet;
      return;
    }
    // Neither reconcile nor setTheme passes this value.
    case PaneContent::instanceStack:
      return;
  }
}

std::pair<ItemNodes, std::string> MultiplexedRenderedPane::fullPaneTimerItems() const {
  const auto displayed = model_->displayedInstance();
  // The conditional yields a temporary, and binding it to a const reference keeps it alive until
  // the function returns.
  const std::optional<kf::Text>& path =
      displayed ? displayed->vaultPath.get() : std::optional<kf::Text>();
  return {model_->fullPaneTimerItems(), path ? kf::toUtf8(*path) : std::string()};
}

void MultiplexedRenderedPane::placeFilling(std::unique_ptr<Gtk::Widget> view, PaneContent content) {
  // The previous filling (and a sheet in it) goes first, then what only a sheet reads.
  cheatSheet_ = nullptr;
  fullPaneTimer_ = nullptr;
  filling_ = std::move(view);
  fillingContent_ = content;
  ++fillingsPlaced_;
  // For a sheet the inputs were made just before this call and must stay.
  if (content != PaneContent::cheatSheet) cheatSheetInputs_.reset();
  add_overlay(*filling_);
  if (toolbarRevealer_.get_parent() == this) {
    remove_overlay(toolbarRevealer_);
    add_overlay(toolbarRevealer_);
  }
}

cheatsheet::ui::CheatSheetScrollView& MultiplexedRenderedPane::makeCheatSheet() {
  // A provider that returns null is treated like a missing one.
  markup::ParseSettings* parse = services_.parseSettings ? services_.parseSettings() : nullptr;
  if (parse == nullptr) {
    // The switches as stored now, for as long as this sheet is shown.
    ownParseSettings_ = std::make_unique<markup::ParseSettings>(services_.defaults);
    parse = ownParseSettings_.get();
  }
  cheatSheetInputs_ = std::make_unique<cheatsheet::CheatSheetInputs>(
      services_.defaults, services_.settings, *parse, LocaleSettings::shared());
  // The sheet is managed, so the box it is appended to takes it over. The prefix mapping is read
  // from the defaults at each call of the closure, not captured now.
  auto* sheet = Gtk::make_managed<cheatsheet::ui::CheatSheetScrollView>(
      *cheatSheetInputs_,
      [&defaults = services_.defaults] { return markup::storedPrefixMapping(defaults); },
      services_.theme);
  return *sheet;
}

}  // namespace kestrow::rendered::ui
