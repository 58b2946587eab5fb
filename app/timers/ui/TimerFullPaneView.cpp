/*
 * Fills a pane with a scrolling list of timer cards and redraws them as time passes. The
 * constructor and setItems hand items to placeCards, which reuses, makes, orders and drops cards
 * and gives the items to schedule_. Time enters through tick, called by the ticker and on session
 * state changes: it stores the time in tickClock_, adopts the interval schedule_ answers and calls
 * refresh, which draws from that stored time. Clicks, keys, the menu and the restart action write
 * a start date to the session state, whose change signal leads back to tick.
 */
#include "app/timers/ui/TimerFullPaneView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/shortcuttrigger.h>

#include "app/commands/ui/ContextMenuKey.h"
#include "app/rendered/blocks/ui/FocusStop.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/timers/TimerActivity.h"
#include "app/timers/TimerTickInput.h"
#include "core/document/ItemNode.h"
#include "platform/base/Calendar.h"
#include "platform/base/L10n.h"

namespace kestrow::timers::ui {

namespace {

// Gives "#rrggbb" for markup and stylesheets; any alpha is dropped. Adding 0.5 before the cast
// rounds to the nearest step: a channel of 0.5 gives 127.5 + 0.5 = 128, written "80".
std::string hexColor(const themes::PlatformColor& color) {
  const kf::Rgba drawn = themes::drawnColor(color, themes::SystemColors::shared());
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", int(drawn.red * 255 + 0.5),
                int(drawn.green * 255 + 0.5), int(drawn.blue * 255 + 0.5));
  return buffer;
}

// Returns a reference into `theme`, so the result must not outlive it. The switch has no default,
// which lets a compiler warn when an enumerator is added; the return after it covers values
// outside the enumeration.
const themes::PlatformColor& colorOf(const themes::Theme& theme, CardColor color) {
  switch (color) {
    case CardColor::timer:
      return theme.timer;
    case CardColor::completionSuccess:
      return theme.completionSuccess;
    case CardColor::secondary:
      return theme.secondary;
    case CardColor::tertiary:
      return theme.tertiary;
  }
  return theme.timer;
}

// Pango markup of `text` in `font` and `color`, digits of equal width.
std::string span(const kf::Text& text, const formatting::Font& font, const std::string& color,
                 bool struckThrough = false) {
  const std::string family = font.family.empty() ? "sans-serif" : font.family;
  // Pango takes the size in 1024ths of a point, so a font of 12.5 points is written as 12800. The
  // family and the text are escaped because a "<" or "&" in them would break the markup; `color`
  // goes in as it is and must need no escaping, as with hexColor's result.
  return "<span font_family=\"" + Glib::Markup::escape_text(family).raw() + "\" size=\"" +
         std::to_string(static_cast<int>(font.size * PANGO_SCALE)) +
         "\" font_features=\"tnum\" foreground=\"" + color + "\"" +
         (struckThrough ? " strikethrough=\"true\"" : "") + ">" +
         Glib::Markup::escape_text(kf::toUtf8(text)).raw() + "</span>";
}

// A label of several lines, wrapped and centred.
Gtk::Label* wrappedLabel() {
  auto* made = Gtk::make_managed<Gtk::Label>();
  made->set_wrap(true);
  made->set_justify(Gtk::Justification::CENTER);
  made->set_halign(Gtk::Align::CENTER);
  return made;
}

// An empty markup hides the label, so it takes no room or spacing in its box. The comparison
// leaves an unchanged label alone, which spares a new layout on ticks that change nothing in it;
// get_label returns the markup source, not the plain text, so the two strings compare directly.
void setMarkup(Gtk::Label& label, const std::string& markup) {
  label.set_visible(!markup.empty());
  if (label.get_label().raw() != markup) label.set_markup(markup);
}

// Holds one child of one line at its natural size, centred, and scales it down when the room is
// narrower (`shrinkToFitScale`): the child always lays out its whole text at its natural width,
// so a clock keeps every digit and its digits' cells, drawn smaller. A label is centred by the
// ink of its whole text rather than by its characters' cells (`inkCentringShift`).
class ShrinkToFit : public Gtk::Widget {
 public:
  explicit ShrinkToFit(Gtk::Widget& child) : child_(&child) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
    // Clips whatever the child would draw outside this widget's own bounds.
    set_overflow(Gtk::Overflow::HIDDEN);
    child.set_parent(*this);
    // Managed, the widget's destructor runs only once the toolkit has finalized it, and
    // finalizing must find no child left: it goes when the widget is disposed.
    disposed_ = signal_destroy().connect([this] { releaseChild(); });
  }
  // The handler captures `this`, so it is cut before the members go. releaseChild may already have
  // run at disposal; it does nothing the second time.
  ~ShrinkToFit() override {
    disposed_.disconnect();
    releaseChild();
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
  }
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    // A hidden child asks for no room at all; after releaseChild there is no child left to
    // measure.
    if (child_ == nullptr || !child_->get_visible()) return;
    const Size size = childSize();
    if (orientation == Gtk::Orientation::HORIZONTAL) {
      // Any width will do: the child is scaled into it.
      natural = size.width;
      return;
    }
    // A negative `forSize` means that no width is given, so the height is the unscaled one.
    // Otherwise the height shrinks with the width: a child 50 high at a scale of 0.5 asks for 25.
    // Rounding up keeps a fraction of a pixel from being cut off.
    const double scale = forSize < 0 ? 1 : shrinkToFitScale(size.width, forSize);
    minimum = natural = static_cast<int>(std::ceil(size.height * scale));
  }
  void size_allocate_vfunc(int width, int height, int) override {
    if (child_ == nullptr || !child_->get_visible()) return;
    const Size size = childSize();
    // A room of no width still gets an invertible transform.
    const double scale = std::max(shrinkToFitScale(size.width, width), 0.01);
    // The child is allocated its full unscaled width, never less than its minimum; the transform
    // alone makes it smaller on screen.
    const int childWidth = std::max(size.width, size.minimumWidth);
    // The ink shift is measured in the child's own unscaled pixels, so it is scaled before it
    // joins an offset in this widget's pixels.
    const double ink = inkShift(childWidth) * scale;
    // Centres the scaled child both ways. In a room 300 wide, a child of 200 at scale 1 starts at
    // 50 plus the ink shift; in a room of 100 at scale 0.5 it fills the width and starts at 0 plus
    // the shift.
    graphene_point_t shift{.x = static_cast<float>((width - childWidth * scale) / 2 + ink),
                           .y = static_cast<float>((height - size.height * scale) / 2)};
    // The translation comes first, so the shift stays in this widget's pixels; after the scale it
    // would be multiplied by it. Each call takes over the transform passed in, so the intermediate
    // one needs no unref.
    GskTransform* transform = gsk_transform_translate(nullptr, &shift);
    transform =
        gsk_transform_scale(transform, static_cast<float>(scale), static_cast<float>(scale));
    // Takes the transform.
    gtk_widget_allocate(child_->gobj(), childWidth, size.height, -1, transform);
  }

 private:
  struct Size {
    int minimumWidth = 0;
    int width = 0;  // natural
    int height = 0;
  };
  // Measures without a constraint in both directions. The height is thus the one at natural width,
  // which fits a child of one line that never wraps.
  [[nodiscard]] Size childSize() const {
    Size size;
    int minimumHeight = 0, baseline = -1, naturalBaseline = -1;
    child_->measure(Gtk::Orientation::HORIZONTAL, -1, size.minimumWidth, size.width, baseline,
                    naturalBaseline);
    child_->measure(Gtk::Orientation::VERTICAL, -1, minimumHeight, size.height, baseline,
                    naturalBaseline);
    return size;
  }
  // The shift that centres a label's ink, measured on what it draws `width` wide (the label's
  // own layout is still the one of its last allocation).
  [[nodiscard]] double inkShift(int width) const {
    auto* label = dynamic_cast<Gtk::Label*>(child_);
    // A child that is not a label has no text layout to measure and stays centred by its box.
    if (label == nullptr) return 0;
    // Works on a copy, because setting a width on the label's own layout would change what the
    // label draws. The copy belongs to this method and is released below once its extents are
    // read.
    PangoLayout* drawn = pango_layout_copy(label->get_layout()->gobj());
    pango_layout_set_width(drawn, width * PANGO_SCALE);
    PangoRectangle ink;
    PangoRectangle logical;
    pango_layout_get_pixel_extents(drawn, &ink, &logical);
    g_object_unref(drawn);
    return inkCentringShift(logical.x, logical.width, ink.x, ink.width);
  }
  // Clearing the pointer makes a repeated call harmless and tells the measure and allocate methods
  // that nothing is left to lay out.
  void releaseChild() {
    if (child_ != nullptr) child_->unparent();
    child_ = nullptr;
  }

  Gtk::Widget* child_;
  sigc::connection disposed_;
};

// Lays out the card list as `fullPaneListFrame` places it across the width, 36 below the top
// and above the bottom, and in the vertical middle of a taller room.
class CardListFrame : public Gtk::Widget {
 public:
  explicit CardListFrame(Gtk::Widget& child) : child_(&child) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
    child.set_parent(*this);
    disposed_ = signal_destroy().connect([this] { releaseChild(); });
  }
  // Same order as in ShrinkToFit: the handler is cut first, then a child still attached is
  // unparented.
  ~CardListFrame() override {
    disposed_.disconnect();
    releaseChild();
  }

 protected:
  // Space in pixels kept on each side of the list. The width request counts it too, although the
  // horizontal place itself comes from `fullPaneListFrame`.
  static constexpr int margin = 36;

  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
  }
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (child_ == nullptr) return;
    int baseline = -1, naturalBase = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
      child_->measure(orientation, -1, minimum, natural, baseline, naturalBase);
      minimum += 2 * margin;
      natural += 2 * margin;
      return;
    }
    // Measures the list at the width size_allocate_vfunc will give it. Another width would wrap
    // the labels differently and make the requested height wrong.
    const int width = forSize < 0 ? -1 : listWidth(forSize);
    child_->measure(orientation, width, minimum, natural, baseline, naturalBase);
    minimum += 2 * margin;
    natural += 2 * margin;
  }
  void size_allocate_vfunc(int width, int height, int) override {
    if (child_ == nullptr) return;
    const FullPaneListFrame frame = fullPaneListFrame(width);
    const int listWidthNow = listWidth(width);
    int minimum = 0, natural = 0, baseline = -1, naturalBase = -1;
    child_->measure(Gtk::Orientation::VERTICAL, listWidthNow, minimum, natural, baseline,
                    naturalBase);
    const int room = std::max(height - 2 * margin, 0);
    // The list gets its natural height where that fits, else the room, but never less than its
    // minimum. With a height of 500 the room is 428, and a list of 300 keeps its 300.
    const int listHeight = std::max(minimum, std::min(natural, std::max(room, minimum)));
    // Where the list's least width exceeds the frame's, it sticks out equally on both sides, but
    // not past the left edge. A frame at 100 of width 300 with a list of 340 gives x = 100 - 20 =
    // 80.
    const int x = std::max(static_cast<int>(frame.x + (frame.width - listWidthNow) / 2), 0);
    // Spare room is halved above and below: a room of 428 with a list of 300 gives y = 36 + 64 =
    // 100. A list taller than the room starts right at the margin.
    const int y = margin + std::max((room - listHeight) / 2, 0);
    child_->size_allocate(Gtk::Allocation(x, y, listWidthNow, listHeight), -1);
  }

 private:
  // The list's width in `width`: its frame's, or its own least width when that is wider.
  [[nodiscard]] int listWidth(int width) const {
    int minimum = 0, natural = 0, baseline = -1, naturalBase = -1;
    child_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, naturalBase);
    // The list's minimum wins over a narrower frame, because a widget must not be allocated less
    // than it asks for.
    return std::max(static_cast<int>(fullPaneListFrame(width).width), minimum);
  }
  void releaseChild() {
    if (child_ != nullptr) child_->unparent();
    child_ = nullptr;
  }

  Gtk::Widget* child_;
  sigc::connection disposed_;
};

// secondary and tertiary share one class. refreshCard relies on this when it clears old classes,
// so a new class name must also be covered by its list of colours.
const char* dotClass(CardColor color) {
  switch (color) {
    case CardColor::timer:
      return "kestrow-dot-current";
    case CardColor::completionSuccess:
      return "kestrow-dot-done";
    case CardColor::secondary:
    case CardColor::tertiary:
      return "kestrow-dot-later";
  }
  return "kestrow-dot-later";
}

}  // namespace

// The widgets and state of one timer's card. The widget pointers do not own: the toolkit keeps the
// widgets through their parents, so they are valid while `box` is in the list. Signal handlers
// hold the card's address, so a card lives on the heap and is moved by its unique_ptr, never
// copied.
struct TimerFullPaneView::Card {
  document::ItemPtr item;
  // What placeCards matches on to decide whether a card is kept for the new items; also holds the
  // session key and whether the timer is a duration.
  FullPaneCardIdentity identity;
  // Whether the item's mode was repeating when the card was last placed; setItems compares it with
  // the item's present mode.
  bool loops = false;
  Gtk::Box* box = nullptr;
  Gtk::Label* header = nullptr;
  // The countdown or the instant's text, on one line.
  Gtk::Widget* mainFrame = nullptr;
  Gtk::Label* main = nullptr;
  // The phase name with the cycle, or the text of a timer that cannot be read.
  Gtk::Label* caption = nullptr;
  // One label per phase; a change of colour cross-fades through the stylesheet's transition.
  Gtk::Box* dotRow = nullptr;
  std::vector<Gtk::Label*> dots;
  Gtk::Label* after = nullptr;
  Gtk::Popover* menu = nullptr;  // parented to `box`, unparented before it goes
  Gtk::Button* menuItem = nullptr;  // "Restart timer", in `menu`
  // "timer.restart" on the box, enabled for a duration card only.
  Glib::RefPtr<Gio::SimpleAction> restartAction;
  // The idle call queued by startTimerOnShow. It refers to this card, so it must be disconnected
  // before the card is destroyed.
  sigc::connection pendingStart;
};

// What every card is drawn with at one refresh.
struct TimerFullPaneView::CardLook {
  formatting::Font caption;
  formatting::Font countdown;
  TimerInstantResolution::Formatters formatters;
  kf::Calendar calendar;
  std::string secondary;
  kf::Date now;
};

TimerFullPaneView::TimerFullPaneView(Inputs inputs)
    : inputs_(std::move(inputs)),
      clock_(inputs_.clock != nullptr ? *inputs_.clock : kf::systemClock()),
      tickClock_(clock_.now()),
      schedule_(
          {}, {},
          [this](const TimerKey& key) -> std::optional<kf::Date> {
            // Without a session state no timer has a start date, and the cards are drawn as not
            // started.
            if (!inputs_.sessionState) return std::nullopt;
            return inputs_.sessionState->effectiveTimerStartDate(key, clock_.now());
          },
          [this](const TimerKey& key) -> std::optional<double> {
            if (!inputs_.sessionState) return std::nullopt;
            const auto& paused = inputs_.sessionState->timerPausedElapsed.get();
            const auto found = paused.find(key);
            // A key missing from the map means that the timer is not paused, which differs from a
            // pause at 0 seconds.
            if (found == paused.end()) return std::nullopt;
            return found->second;
          },
          [this] {
            if (inputs_.onAllTimersComplete) inputs_.onAllTimersComplete();
          }),
      exit_() {
  set_name("fullPaneTimer");
  // A container: its cards and exit button are read, it is not.
  g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
  list_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 56);
  list_->set_halign(Gtk::Align::FILL);
  scroller_.set_child(*Gtk::make_managed<CardListFrame>(*list_));
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller_.set_hexpand(true);
  scroller_.set_vexpand(true);
  set_child(scroller_);

  exit_.set_icon_name("window-close-symbolic");
  exit_.set_has_frame(false);
  exit_.set_halign(Gtk::Align::START);
  exit_.set_valign(Gtk::Align::START);
  exit_.set_margin(12);
  exit_.set_size_request(28, 28);
  exit_.set_cursor("pointer");
  exitStyle_ = Gtk::CssProvider::create();
  exitStyle_->load_from_data("button { color: " + hexColor(inputs_.theme.secondary) + "; }");
  exit_.get_style_context()->add_provider(exitStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  const std::string exitLabel =
      kf::toUtf8(kf::tr("Exit full-pane timer view", "Help of the full-pane timer's exit button"));
  exit_.set_tooltip_text(exitLabel);
  gtk_accessible_update_property(GTK_ACCESSIBLE(exit_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 exitLabel.c_str(), -1);
  exit_.signal_clicked().connect([this] {
    if (inputs_.onDismiss) inputs_.onDismiss();
  });
  add_overlay(exit_);

  // Takes the items out of `inputs_`; placeCards stores them back without null entries.
  const TimerItems items = std::exchange(inputs_.items, {});
  placeCards(items);

  if (inputs_.sessionState) {
    // A start, pause or restart made elsewhere, or by a card here, is drawn at once instead of at
    // the next tick. The handlers capture `this` and are cut in the destructor.
    const auto changed = [this] { tick(clock_.now()); };
    connections_.push_back(inputs_.sessionState->timerStartDates.changed().connect(changed));
    connections_.push_back(inputs_.sessionState->timerPausedElapsed.changed().connect(changed));
  }
  // Made after placeCards, because the interval is read from the schedule, which has its items
  // from there. The tick below then draws the cards for the first time.
  ticker_ = std::make_unique<TimerWallClockTicker>(
      schedule_.tickInterval(), [this](kf::Date now) { tick(now); }, clock_);
  tick(clock_.now());
}

// The session state may live longer than the view, so its handlers are cut. The popovers were
// attached with set_parent, so removing a box's ordinary children would not detach them.
TimerFullPaneView::~TimerFullPaneView() {
  for (auto& connection : connections_) connection.disconnect();
  for (auto& card : cards_) {
    card->pendingStart.disconnect();
    card->menu->unparent();
  }
}

std::vector<document::NodeID> TimerFullPaneView::cardIds() const {
  std::vector<document::NodeID> ids;
  for (const auto& card : cards_) ids.push_back(card->identity.id);
  return ids;
}

void TimerFullPaneView::setItems(TimerItems items, std::string vaultPath) {
  // Null entries get no card, so they must go before the counts are compared.
  std::erase(items, nullptr);
  bool same = vaultPath == inputs_.vaultPath && items.size() == cards_.size();
  // Stops at the first difference. Identity and mode are computed again even for the same item
  // object, so a card is also replaced when those have changed under an unchanged pointer.
  for (size_t index = 0; same && index < items.size(); ++index) {
    const Card& card = *cards_[index];
    same = card.item == items[index] &&
           card.identity == fullPaneCardIdentity(*items[index], vaultPath) &&
           card.loops == (timerModeOf(*items[index]) == markup::TimerMode::repeating);
  }
  // The same list again keeps cards, schedule and pending starts as they are and redraws at the
  // time of the last tick.
  if (same) {
    refresh();
    return;
  }
  // Set before placeCards, which builds the identities and timer keys from this path.
  inputs_.vaultPath = std::move(vaultPath);
  placeCards(items);
  tick(clock_.now());
}

void TimerFullPaneView::placeCards(const TimerItems& given) {
  TimerItems items = given;
  std::erase(items, nullptr);
  std::vector<FullPaneCardIdentity> shown;
  for (const auto& card : cards_) shown.push_back(card->identity);
  std::vector<FullPaneCardIdentity> next;
  for (const auto& item : items) next.push_back(fullPaneCardIdentity(*item, inputs_.vaultPath));
  // For each new item, `kept` holds the index of the shown card to reuse, or nothing, and
  // `startsTimer` tells whether its timer is to be started.
  const FullPaneCardMatch match = matchFullPaneCards(shown, next);

  std::vector<std::unique_ptr<Card>> previous = std::move(cards_);
  cards_.clear();
  for (size_t index = 0; index < items.size(); ++index) {
    // Moving a kept card out leaves a null in `previous`, so what remains there afterwards is
    // exactly the cards to drop.
    std::unique_ptr<Card> card =
        match.kept[index] ? std::move(previous[*match.kept[index]]) : makeCard();
    card->item = items[index];
    card->identity = next[index];
    card->loops = timerModeOf(*items[index]) == markup::TimerMode::repeating;
    // Only a duration card takes clicks, keys and the restart action.
    if (card->identity.isDuration) {
      card->box->set_cursor("pointer");
    } else {
      // A null cursor restores the inherited one; a reused card may still have the pointer from a
      // duration timer.
      gtk_widget_set_cursor(GTK_WIDGET(card->box->gobj()), nullptr);
    }
    card->box->set_focusable(card->identity.isDuration);
    card->restartAction->set_enabled(card->identity.isDuration);
    // Puts each box right behind the one before it, as makeCard appends at the end. If A, B, C are
    // shown and C, D come next with C kept, C moves to the front, D follows it, and A and B end up
    // behind them until they are dropped.
    if (index == 0) {
      list_->reorder_child_at_start(*card->box);
    } else {
      list_->reorder_child_after(*card->box, *cards_.back()->box);
    }
    cards_.push_back(std::move(card));
  }
  for (auto& card : previous) {
    if (card) dropCard(*card);
  }
  // Copied here first, because the next line moves the list into the schedule.
  inputs_.items = items;
  schedule_.setItems(std::move(items), inputs_.vaultPath);
  for (size_t index = 0; index < cards_.size(); ++index) {
    if (match.startsTimer[index]) startTimerOnShow(*cards_[index]);
  }
}

std::unique_ptr<TimerFullPaneView::Card> TimerFullPaneView::makeCard() {
  ++cardsMade_;
  auto card = std::make_unique<Card>();
  // The handlers below keep this plain pointer. It stays valid when the unique_ptr moves between
  // lists, and the handlers go with the box they hang on.
  Card* const shown = card.get();
  // A stop of the Tab order while it shows a duration timer.
  card->box = Gtk::manage(Glib::wrap(GTK_BOX(rendered::ui::newFocusStopBox())));
  card->box->set_orientation(Gtk::Orientation::VERTICAL);
  card->box->set_spacing(16);
  rendered::ui::makeFocusStop(GTK_WIDGET(card->box->gobj()));
  card->box->set_halign(Gtk::Align::FILL);
  // The order of the appends is the order on screen: header, countdown, caption, dots, further
  // lines. Hidden ones take no spacing.
  card->header = wrappedLabel();
  card->box->append(*card->header);
  card->main = Gtk::make_managed<Gtk::Label>();
  card->main->set_single_line_mode(true);
  card->mainFrame = Gtk::make_managed<ShrinkToFit>(*card->main);
  card->mainFrame->set_halign(Gtk::Align::FILL);
  card->box->append(*card->mainFrame);
  card->caption = wrappedLabel();
  card->box->append(*card->caption);
  card->dotRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
  card->dotRow->set_halign(Gtk::Align::CENTER);
  card->dotRow->set_visible(false);
  card->box->append(*card->dotRow);
  card->after = wrappedLabel();
  card->after->set_visible(false);
  card->box->append(*card->after);
  list_->append(*card->box);

  // The restart a click makes, also offered from the card's menu (read aloud as an action).
  card->menu = Gtk::make_managed<Gtk::Popover>();
  auto* restartButton = Gtk::make_managed<Gtk::Button>(
      kf::toUtf8(kf::tr("Restart timer", "Menu item of a full-pane timer card")));
  restartButton->set_has_frame(false);
  restartButton->signal_clicked().connect([this, shown] {
    shown->menu->popdown();
    restart(*shown);
  });
  card->menu->set_child(*restartButton);
  card->menuItem = restartButton;
  card->menu->set_parent(*card->box);
  auto secondary = Gtk::GestureClick::create();
  secondary->set_button(GDK_BUTTON_SECONDARY);
  secondary->signal_pressed().connect([shown](int, double x, double y) {
    // The gesture is on every card, and a reused card can change kind, so the kind is tested at
    // the press rather than when the card is made.
    if (!shown->identity.isDuration) return;
    shown->menu->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    shown->menu->popup();
  });
  card->box->add_controller(secondary);
  auto click = Gtk::GestureClick::create();
  // Captures the gesture as a plain pointer: a counted reference held by its own handler would be
  // a cycle and keep the gesture alive for good. Without a set button it answers to the primary
  // one.
  click->signal_released().connect(
      [this, shown, click = click.get()](int, double, double) {
        if (!shown->identity.isDuration) return;
        // Tests for Ctrl alone, so other modifiers held with it do not matter. Ctrl copies the
        // line, a plain click restarts.
        const bool copy = (click->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                          Gdk::ModifierType::CONTROL_MASK;
        copy ? copyLine(*shown) : restart(*shown);
      },
      false);
  card->box->add_controller(click);
  // Read by assistive technologies as "timer.restart": what a plain click does.
  auto actions = Gio::SimpleActionGroup::create();
  card->restartAction = actions->add_action("restart", [this, shown] { restart(*shown); });
  card->box->insert_action_group("timer", actions);
  // Return or Space on the focused card restarts it; Ctrl+Return or Ctrl+C copies its line; the
  // Menu key or Shift+F10 opens its menu.
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this, shown](guint keyval, guint, Gdk::ModifierType modifiers) {
        // Keys count only while the box itself has the focus, not a widget inside it such as the
        // menu's button. Returning false lets the key travel on to other handlers.
        if (!shown->identity.isDuration || !shown->box->is_focus()) return false;
        if (commands::ui::isContextMenuKey(keyval, static_cast<GdkModifierType>(modifiers))) {
          rendered::ui::popUpStopMenu(shown->menu->gobj(), GTK_WIDGET(shown->box->gobj()),
                                      GTK_WIDGET(shown->menuItem->gobj()));
          return true;
        }
        const auto key = rendered::ui::stopKey(keyval, static_cast<GdkModifierType>(modifiers));
        if (key == rendered::ui::StopKey::none) return false;
        key == rendered::ui::StopKey::click ? restart(*shown) : copyLine(*shown);
        return true;
      },
      false);
  card->box->add_controller(keys);
  return card;
}

// Copies the item's line as markup text, not what the card displays. Does nothing when there is no
// pasteboard.
void TimerFullPaneView::copyLine(const Card& card) const {
  if (auto* pasteboard = rendered::generalPasteboard()) {
    pasteboard->writePlainText(kf::toUtf8(itemMarkupLine(*card.item, inputs_.prefixMapping)));
  }
}

// The queued start is cut and the popover detached before the box goes; removing the box can
// destroy it, after which `menu` could not be reached through it. The caller then destroys the
// card.
void TimerFullPaneView::dropCard(Card& card) {
  card.pendingStart.disconnect();
  card.menu->unparent();
  list_->remove(*card.box);
}

void TimerFullPaneView::startTimerOnShow(Card& card) {
  // Replaces a start still queued for this card, so at most one is waiting.
  card.pendingStart.disconnect();
  // Cut when the card or the view goes, so it never runs for either once gone.
  card.pendingStart = Glib::signal_idle().connect([this, &card] {
    // Read when the idle call runs, not when it is queued: by then the card may show another item,
    // and its present kind and key count. Being deferred, a change it makes in the session state
    // reaches tick only after placeCards has returned.
    if (inputs_.sessionState && card.identity.isDuration) {
      inputs_.sessionState->ensureTimerStarted(card.identity.key, clock_.now());
    }
    // Ends the idle source after one run; true would repeat it.
    return false;
  });
}

// Does not test the card's kind: the click and key handlers do so first, and the action is
// disabled for cards without a duration.
void TimerFullPaneView::restart(const Card& card) {
  if (inputs_.sessionState)
    inputs_.sessionState->setTimerStartDate(card.identity.key, clock_.now());
}

std::optional<kf::Date> TimerFullPaneView::startOf(const document::ItemNode& item,
                                                   kf::Date now) const {
  if (!inputs_.sessionState) return std::nullopt;
  return inputs_.sessionState->effectiveTimerStartDate(timerKeyOf(item, inputs_.vaultPath), now);
}

void TimerFullPaneView::tick(kf::Date now) {
  // Comes before refresh, which reads the time from tickClock_. An equal time is not set again.
  if (tickClock_.now.get() != now) tickClock_.setNow(now);
  const double interval = schedule_.tick(now);
  // The interval can change as timers start, stop or finish; it is passed on only when it differs.
  // The ticker is still null while the constructor is running before it is made.
  if (ticker_ && ticker_->interval() != interval) ticker_->setInterval(interval);
  refresh();
}

void TimerFullPaneView::refresh() {
  const themes::Theme& theme = inputs_.theme;
  // Card fonts follow the reader's font size: at 16 the caption is 25.6 and the countdown 136.
  const double size = inputs_.settings->renderedFontSize.get();
  const CardLook look{.caption = inputs_.settings->resolveContentFont("Share Tech", size * 1.6),
                      .countdown = inputs_.settings->resolveContentFont("DSEG7 Modern", size * 8.5),
                      .formatters = standardFormatters(rendered::LocaleSettings::shared()),
                      .calendar = kf::Calendar::current(),
                      .secondary = hexColor(theme.secondary),
                      .now = tickClock_.now.get()};
  // Built before the cards are refreshed, because refreshCard attaches this provider to the dots
  // it makes.
  if (!dotStyles_) {
    dotStyles_ = Gtk::CssProvider::create();
    dotStyles_->load_from_data(
        "label.kestrow-dot { font-size: 14px; transition: color 200ms ease-in-out; }"
        "label.kestrow-dot-current { color: " +
        hexColor(theme.timer) +
        "; }"
        "label.kestrow-dot-done { color: " +
        hexColor(theme.completionSuccess) +
        "; }"
        "label.kestrow-dot-later { color: " +
        hexColor(theme.tertiary) + "; }");
  }
  for (const auto& card : cards_) refreshCard(*card, look);
}

void TimerFullPaneView::refreshCard(Card& card, const CardLook& look) {
  const themes::Theme& theme = inputs_.theme;
  const FullPaneTimerCardDisplay shown =
      fullPaneTimerCard(*card.item, card.loops, startOf(*card.item, look.now), look.now,
                        look.formatters, look.calendar);
  // A card without a header passes an empty string, which hides the label.
  setMarkup(*card.header, shown.header ? span(*shown.header, look.caption, look.secondary) : "");
  std::string main;
  std::string caption;
  if (shown.invalidText) {
    const kf::Text message =
        shown.invalidMessage.value_or(kf::tr("Invalid duration", "A timer that cannot be read"));
    // An unreadable timer leaves `main` empty and shows its text with the reason in the error
    // colour, for example "5x (Invalid duration)".
    caption = span(*shown.invalidText, look.caption, look.secondary) +
              span(u" (" + message + u")", look.caption, hexColor(theme.mathError));
  } else {
    main = span(shown.mainText, shown.mainInCountdownFont ? look.countdown : look.caption,
                hexColor(colorOf(theme, shown.mainColor)), shown.struckThrough);
    kf::Text captionLine = shown.phaseName;
    if (shown.cycleCaption) {
      // The space goes in only after a phase name: "Work" with a cycle caption "2/4" gives "Work
      // 2/4", and without a name the line is just "2/4".
      captionLine += (captionLine.empty() ? u"" : u" ") + *shown.cycleCaption;
    }
    if (!captionLine.empty()) caption = span(captionLine, look.caption, look.secondary);
  }
  setMarkup(*card.main, main);
  // setMarkup hides the label, but its frame is the box's child and would still cost the box's
  // spacing of 16 if left visible.
  card.mainFrame->set_visible(!main.empty());
  setMarkup(*card.caption, caption);

  const std::vector<CardColor> dots = shown.invalidText ? std::vector<CardColor>() : shown.dots;
  // Dots are added but not removed; surplus ones are hidden below and reused. Going from 3 phases
  // to 2 hides the third label.
  while (card.dots.size() < dots.size()) {
    auto* dot = Gtk::make_managed<Gtk::Label>("\u25CF");
    dot->add_css_class("kestrow-dot");
    dot->get_style_context()->add_provider(dotStyles_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    card.dotRow->append(*dot);
    card.dots.push_back(dot);
  }
  for (size_t index = 0; index < card.dots.size(); ++index) {
    Gtk::Label* dot = card.dots[index];
    dot->set_visible(index < dots.size());
    if (index >= dots.size()) continue;
    // Three colours are enough to clear every dot class, since secondary uses the same one as
    // tertiary. Clearing first leaves a dot with a single colour class.
    for (const CardColor color :
         {CardColor::timer, CardColor::completionSuccess, CardColor::tertiary}) {
      dot->remove_css_class(dotClass(color));
    }
    dot->add_css_class(dotClass(dots[index]));
  }
  card.dotRow->set_visible(!dots.empty());

  std::string after;
  if (!shown.invalidText) {
    for (const auto& line : {shown.secondaryText, shown.instantName}) {
      // Joins the lines that are present with a line break between them; with none, `after` stays
      // empty and the label is hidden.
      if (line) after += (after.empty() ? "" : "\n") + span(*line, look.caption, look.secondary);
    }
  }
  setMarkup(*card.after, after);
  const std::string accessible = kf::toUtf8(shown.accessibilityLabel);
  // The box carries the spoken label for the whole card, since its separate labels would not read
  // as one sentence; the tooltip repeats the same text.
  gtk_accessible_update_property(GTK_ACCESSIBLE(card.box->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 accessible.c_str(), -1);
  card.box->set_tooltip_text(accessible);
}

}  // namespace kestrow::timers::ui
