#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include "app/editor/NoteSessionState.h"
#include "app/themes/Theme.h"
#include "app/timers/FullPaneTimer.h"
#include "app/timers/TimerTickClock.h"
#include "app/timers/TimerWallClockTicker.h"
#include "core/document/NodeID.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Clock.h"

namespace kestrow::rendered {
class RenderSettings;
}  // namespace kestrow::rendered

namespace kestrow::timers::ui {

// The timers of the open note as large cards over the whole rendered pane, with an exit button
// in the top corner (the window's Escape does the same, through its dismiss stack). It owns the
// clock its cards read, ticks as often as its timers need, and says when every timer shown has run
// out. A plain click on a duration card restarts it, a Ctrl-click copies its markup line (Return
// or Space and Ctrl+C on the focused card do the same, and its action "timer.restart"; the Menu
// key or Shift+F10 opens the menu its right click opens); a duration card starts its timer when it
// comes on screen and again when its timer key changes. The host hands it the note's timers again
// whenever they change; each card follows the item of its id. Main thread.
class TimerFullPaneView final : public Gtk::Overlay {
 public:
  struct Inputs {
    TimerItems items;
    std::string vaultPath;  // empty when the note has none
    std::shared_ptr<editor::NoteSessionState> sessionState;
    themes::Theme theme;
    const rendered::RenderSettings* settings = nullptr;  // required, outlives the view
    markup::PrefixMapping prefixMapping;
    std::function<void()> onDismiss;
    std::function<void()> onAllTimersComplete;
    const kf::Clock* clock = nullptr;  // the system clock when null
  };

  explicit TimerFullPaneView(Inputs inputs);
  ~TimerFullPaneView() override;
  TimerFullPaneView(const TimerFullPaneView&) = delete;
  TimerFullPaneView& operator=(const TimerFullPaneView&) = delete;

  // Shows `items` of the note at `vaultPath` (empty when it has none): a card stays for the item
  // of its id and follows it, other items get new cards, cards of items gone go, and the tick
  // step runs at once. The same items, ids and timer keys as shown only redraw the cards.
  void setItems(TimerItems items, std::string vaultPath);

  // One tick at `now`: the cards show it and the ticker follows what the timers need.
  void tick(kf::Date now);
  [[nodiscard]] const FullPaneTimerSchedule& schedule() const { return schedule_; }
  // The ids of the items the cards show, in order.
  [[nodiscard]] std::vector<document::NodeID> cardIds() const;
  // How many cards the view has made: one per item at first, then one per new item.
  [[nodiscard]] int64_t cardsMade() const { return cardsMade_; }

 private:
  struct Card;
  struct CardLook;
  // Makes the cards follow `items`, as `setItems` says, without the tick.
  void placeCards(const TimerItems& items);
  [[nodiscard]] std::unique_ptr<Card> makeCard();
  void dropCard(Card& card);
  // Records the start of the card's timer on a later turn of the main loop, unless it has one.
  void startTimerOnShow(Card& card);
  void restart(const Card& card);
  // Puts the card's markup line on the clipboard, as a Ctrl-click does.
  void copyLine(const Card& card) const;
  void refresh();
  void refreshCard(Card& card, const CardLook& look);
  [[nodiscard]] std::optional<kf::Date> startOf(const document::ItemNode& item, kf::Date now) const;

  Inputs inputs_;
  const kf::Clock& clock_;
  TimerTickClock tickClock_;
  FullPaneTimerSchedule schedule_;
  std::unique_ptr<TimerWallClockTicker> ticker_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box* list_ = nullptr;  // managed, inside the frame that caps its width
  Gtk::Button exit_;
  std::vector<std::unique_ptr<Card>> cards_;
  int64_t cardsMade_ = 0;
  Glib::RefPtr<Gtk::CssProvider> dotStyles_;
  Glib::RefPtr<Gtk::CssProvider> exitStyle_;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::timers::ui
