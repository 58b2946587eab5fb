#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <giomm/simpleactiongroup.h>
#include <glibmm/extraclassinit.h>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

#include "app/rendered/Chunks.h"
#include "app/rendered/itemviews/ui/RowLinkActions.h"
#include "app/rendered/section/ItemDispatch.h"
#include "app/rendered/section/SectionServices.h"
#include "platform/base/Rgba.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered::ui {

struct SectionEnvironment;

// A box that can flash: while its flash is on, a rounded rectangle of the copy-flash fill is
// drawn over its children, fading in and out ease-out over 0.15 s.
class FlashBox : public Gtk::Box {
 public:
  explicit FlashBox(Gtk::Orientation orientation, int spacing = 0);
  ~FlashBox() override;

  // Takes the theme's copy-flash colour; the flash fills with it at the flash opacity.
  void setFlashColor(kf::Rgba themeColor) { flashFill_ = copyFlashFill(themeColor); }
  [[nodiscard]] kf::Rgba flashFill() const { return flashFill_; }
  CopyFlashState& flash() { return flash_; }
  [[nodiscard]] bool isFlashing() const { return flash_.isFlashing(); }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void fadeFlash();

  kf::Rgba flashFill_ = copyFlashFill({.red = 1, .green = 0.85, .blue = 0.3});
  CopyFlashState flash_;
  // How much of the fill is drawn (0 to 1), and the fade towards the flash's state.
  double shownFlash_ = 0;
  double fadeFrom_ = 0;
  std::optional<gint64> fadeStart_;  // the fade's first frame, in frame-clock microseconds
  guint fadeTick_ = 0;
};

// The click-to-copy wrapper of an item or block: a click copies the text the provider gives
// then (in the settings' copy format unless overridden) and flashes. An item with a primary-tap
// action (a loose task's tick) runs it on a plain click and copies only on a Ctrl-click. A nested
// widget that handles its own click claims it first, and the wrapper then does nothing. The
// pointing hand shows over the item; the action "item.copy" copies whatever the item's primary
// action, as the accessibility "Copy" does.
//
// The item is a stop of the pane's Tab order, ringed while focused: Return or Space does what a
// plain click does (Ctrl+Return what a Ctrl-click does), Ctrl+C copies. Return on an item with
// no primary action but a link follows its first link, as a click on the link does. The focus
// goes to its accessible element, the widget inside that holds the item's label and value (the
// content unless the maker names another), which offers "item.copy" to assistive technologies.
class CopyableItem : public Glib::ExtraClassInit, public FlashBox {
 public:
  struct Options {
    std::function<kf::Text()> copyContentProvider;
    std::optional<CopyFormat> copyFormatOverride;
    std::function<void()> onPrimaryTap;
  };
  // How a click was made: the copy modifier (Ctrl) held, or not.
  enum class Click : bool { plain, withCopyModifier };
  enum class Outcome { primaryAction, copied };

  CopyableItem(std::shared_ptr<const SectionEnvironment> environment, Options options,
               Gtk::Widget& content);
  ~CopyableItem() override;

  // The kind of click the modifiers held at it make.
  [[nodiscard]] static Click clickWith(Gdk::ModifierType modifiers);
  // What a click that reached the item does; the gesture calls it.
  Outcome activate(Click click = Click::plain);
  // Copies and flashes, never running the primary action.
  void copy();
  // Replaces what a click copies or does, for a wrapper kept around content shown anew.
  void setOptions(Options options) { options_ = std::move(options); }
  [[nodiscard]] bool hasPrimaryTap() const { return static_cast<bool>(options_.onPrimaryTap); }

  // What Return on the focused item does first, for an item without a primary action: answers
  // whether it acted (an item showing a link follows it); when not, Return copies.
  using ReturnAction = std::function<bool()>;
  void setReturnAction(ReturnAction action) { returnAction_ = std::move(action); }

  // Makes `element`, a widget inside the item that holds the item's label (and value), the one
  // that takes the focus for the item and offers its copy, in place of the content. Should the
  // element go while the item stays (a row that shows its words in a new widget), the content
  // stands in until `find` names the next, asked on the next idle turn of the main loop.
  using ElementFinder = std::function<Gtk::Widget*()>;
  void setAccessibleElement(Gtk::Widget& element, ElementFinder find = {});
  [[nodiscard]] Gtk::Widget& accessibleElement() const { return *element_; }

  // Actions the accessible element offers besides the copy, as the group "link" (the links its
  // row shows), given to each element it names in turn.
  void setLinkActions(OwnedActionGroup actions);

  // Where on the item a click counts, in the item's coordinates (points). Without one the whole
  // item counts; with one a click elsewhere does nothing, and the pointing hand shows only where
  // a click counts. Kept across `setOptions`.
  using ClickArea = std::function<bool(double x, double y)>;
  void setClickArea(ClickArea area);
  [[nodiscard]] bool takesClickAt(double x, double y) const;

 private:
  void showCursorFor(double x, double y);
  bool onKeyPressed(guint keyval, guint keycode, Gdk::ModifierType modifiers);
  void adoptElement(Gtk::Widget& element);
  void elementGone();

  std::shared_ptr<const SectionEnvironment> environment_;
  Options options_;
  ClickArea clickArea_;
  ReturnAction returnAction_;
  bool showsHand_ = true;
  Glib::RefPtr<Gtk::GestureClick> click_;
  Glib::RefPtr<Gtk::EventControllerMotion> motion_;
  Glib::RefPtr<Gtk::EventControllerKey> keys_;
  Glib::RefPtr<Gio::SimpleActionGroup> actions_;
  OwnedActionGroup linkActions_;
  Gtk::Widget& content_;
  Gtk::Widget* element_ = nullptr;
  ElementFinder findElement_;
  sigc::connection elementDestroyed_;
  sigc::connection pendingFind_;
  sigc::connection contentDestroyed_;
  bool contentGone_ = false;
};

}  // namespace kestrow::rendered::ui
