#include "app/rendered/section/ui/CopyableItem.h"

#include <utility>

#include <gdkmm/frameclock.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>

#include "app/rendered/blocks/ui/FocusStop.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/themes/Theme.h"
#include "app/themes/ui/DesktopMotion.h"
#include "platform/base/Easing.h"

namespace kestrow::rendered::ui {

FlashBox::FlashBox(Gtk::Orientation orientation, int spacing)
    : Gtk::Box(orientation, spacing), flash_([this] { fadeFlash(); }) {}

FlashBox::~FlashBox() {
  // Destroying the widget drops its tick callbacks; only a live one still holds ours.
  if (fadeTick_ != 0 && gobj() != nullptr && GTK_IS_WIDGET(gobj())) remove_tick_callback(fadeTick_);
}

void FlashBox::fadeFlash() {
  const double target = flash_.isFlashing() ? 1 : 0;
  if (!get_mapped() || !themes::ui::desktopAnimationsEnabled(*this)) {
    if (fadeTick_ != 0) remove_tick_callback(fadeTick_);
    fadeTick_ = 0;
    shownFlash_ = target;
    queue_draw();
    return;
  }
  // A change during a fade starts from the fill drawn last.
  fadeFrom_ = shownFlash_;
  fadeStart_.reset();
  if (fadeTick_ != 0) return;
  fadeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (!fadeStart_) fadeStart_ = now;
    const double fraction = static_cast<double>(now - *fadeStart_) / (copyFlashFadeSeconds * 1e6);
    const double target = flash_.isFlashing() ? 1 : 0;
    shownFlash_ = fadeFrom_ + (target - fadeFrom_) * kf::easeOut(fraction);
    queue_draw();
    if (fraction < 1) return true;
    fadeTick_ = 0;
    return false;
  });
}

void FlashBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  Gtk::Box::snapshot_vfunc(snapshot);
  if (shownFlash_ <= 0) return;
  constexpr double r = copyFlashCornerRadius;
  fillRounded(snapshot, 0, 0, get_width(), get_height(), {r, r, r, r},
              flashFill_.withAlpha(flashFill_.alpha * shownFlash_));
}

CopyableItem::CopyableItem(std::shared_ptr<const SectionEnvironment> environment, Options options,
                           Gtk::Widget& content)
    : Glib::ObjectBase("KestrowCopyableItem"),
      Glib::ExtraClassInit(initFocusStopClass),
      FlashBox(Gtk::Orientation::VERTICAL),
      environment_(std::move(environment)),
      options_(std::move(options)),
      content_(content) {
  setFlashColor(drawn(environment_->theme().copyFlash));
  append(content);
  // Widgets inside that show a cursor of their own (links in rows, table cells) keep it there.
  set_cursor("pointer");
  click_ = Gtk::GestureClick::create();
  click_->set_button(GDK_BUTTON_PRIMARY);
  click_->signal_released().connect([this](int, double x, double y) {
    if (!takesClickAt(x, y)) return;
    click_->set_state(Gtk::EventSequenceState::CLAIMED);
    activate(clickWith(click_->get_current_event_state()));
  });
  add_controller(click_);
  actions_ = Gio::SimpleActionGroup::create();
  actions_->add_action("copy", [this] { copy(); });
  insert_action_group("item", actions_);
  // Keys come here from the focused element inside, before the pane and the window see them.
  keys_ = Gtk::EventControllerKey::create();
  keys_->signal_key_pressed().connect(sigc::mem_fun(*this, &CopyableItem::onKeyPressed), false);
  add_controller(keys_);
  setAccessibleElement(content);
  // The item goes with its content: an element destroyed after the content (one the content
  // held on to, as a table's host holds its grid) is not followed, and the dying content is not
  // adopted in its place.
  contentDestroyed_ = content.signal_destroy().connect([this] {
    contentGone_ = true;
    pendingFind_.disconnect();
  });
}

CopyableItem::~CopyableItem() {
  contentDestroyed_.disconnect();
  elementDestroyed_.disconnect();
  pendingFind_.disconnect();
}

void CopyableItem::setAccessibleElement(Gtk::Widget& element, ElementFinder find) {
  findElement_ = std::move(find);
  pendingFind_.disconnect();
  adoptElement(element);
}

void CopyableItem::elementGone() {
  elementDestroyed_.disconnect();
  element_ = nullptr;
  if (contentGone_) return;
  adoptElement(content_);
  if (!findElement_) return;
  pendingFind_ = Glib::signal_idle().connect([this] {
    if (Gtk::Widget* found = findElement_ ? findElement_() : nullptr) adoptElement(*found);
    return false;
  });
}

void CopyableItem::adoptElement(Gtk::Widget& element) {
  if (element_ == &element) return;
  elementDestroyed_.disconnect();
  if (element_ != nullptr) {
    gtk_widget_insert_action_group(element_->gobj(), "item", nullptr);
    if (linkActions_) gtk_widget_insert_action_group(element_->gobj(), "link", nullptr);
  }
  element_ = &element;
  if (&element != &content_) {
    elementDestroyed_ =
        element.signal_destroy().connect(sigc::mem_fun(*this, &CopyableItem::elementGone));
  }
  // GTK offers assistive technologies a widget's own action group only, not its parent's: the
  // element a screen reader reads as the item gets the group too, and takes the focus for the
  // item, so that what the reader lands on is named and offers the copy.
  element.insert_action_group("item", actions_);
  if (linkActions_) gtk_widget_insert_action_group(element.gobj(), "link", linkActions_.get());
  setFocusStopTarget(GTK_WIDGET(gobj()), element.gobj());
}

void CopyableItem::setLinkActions(OwnedActionGroup actions) {
  linkActions_ = std::move(actions);
  if (element_ != nullptr) {
    gtk_widget_insert_action_group(element_->gobj(), "link", linkActions_.get());
  }
}

bool CopyableItem::onKeyPressed(guint keyval, guint, Gdk::ModifierType modifiers) {
  // Only while the element holds the focus: a focused widget further in acts on its own keys.
  if (element_ == nullptr || !element_->is_focus()) return false;
  switch (stopKey(keyval, static_cast<GdkModifierType>(modifiers))) {
    case StopKey::click:
      // Return (not Space) on an item without a primary action follows its link, if it has one.
      if (keyval != GDK_KEY_space && keyval != GDK_KEY_KP_Space && !hasPrimaryTap() &&
          returnAction_ && returnAction_()) {
        return true;
      }
      activate(Click::plain);
      return true;
    case StopKey::ctrlClick:
      activate(Click::withCopyModifier);
      return true;
    case StopKey::copy:
      copy();
      return true;
    case StopKey::none:
      return false;
  }
  return false;
}

void CopyableItem::setClickArea(ClickArea area) {
  clickArea_ = std::move(area);
  if (clickArea_ && !motion_) {
    motion_ = Gtk::EventControllerMotion::create();
    motion_->signal_enter().connect(sigc::mem_fun(*this, &CopyableItem::showCursorFor));
    motion_->signal_motion().connect(sigc::mem_fun(*this, &CopyableItem::showCursorFor));
    add_controller(motion_);
  }
}

bool CopyableItem::takesClickAt(double x, double y) const {
  return !clickArea_ || clickArea_(x, y);
}

void CopyableItem::showCursorFor(double x, double y) {
  const bool hand = takesClickAt(x, y);
  if (hand == showsHand_) return;
  showsHand_ = hand;
  if (hand) {
    set_cursor("pointer");
  } else {
    gtk_widget_set_cursor(GTK_WIDGET(gobj()), nullptr);
  }
}

CopyableItem::Click CopyableItem::clickWith(Gdk::ModifierType modifiers) {
  return (modifiers & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK
             ? Click::withCopyModifier
             : Click::plain;
}

CopyableItem::Outcome CopyableItem::activate(Click click) {
  if (options_.onPrimaryTap && click == Click::plain) {
    options_.onPrimaryTap();
    return Outcome::primaryAction;
  }
  copy();
  return Outcome::copied;
}

void CopyableItem::copy() {
  if (!options_.copyContentProvider) return;
  const CopyFormat format = options_.copyFormatOverride.value_or(environment_->copyFormat());
  if (environment_->pasteboard) {
    environment_->pasteboard->write(options_.copyContentProvider(), format);
  }
  flash().start();
}

}  // namespace kestrow::rendered::ui
