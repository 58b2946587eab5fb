#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include "app/editor/NoteSessionState.h"
#include "app/themes/Theme.h"
#include "app/timers/FullPaneTimer.h"
#include "app/timers/TimerTickClock.h"
#include "app/timers/TimerWallClockTicker.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Clock.h"

namespace kestrow::rendered {
class RenderSettings;
}  // namespace kestrow::rendered

namespace kestrow::timers::ui {

// The timers of the open note as large cards over the whole rendered pane, with an exit button
// in the top corner (the window's Escape does the same, through its dismiss stack). It owns the
// clock its cards read, ticks as often as its timers need, and says when every timer shown has run
// out. A plain click on a duration card restarts it, a Ctrl-click copies its markup line; a
// duration card starts its timer when it comes on screen. Main thread.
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

  // One tick at `now`: the cards show it and the ticker follows what the timers need.
  void tick(kf::Date now);
  [[nodiscard]] const FullPaneTimerSchedule& schedule() const { return schedule_; }

 private:
  struct Card;
  // The card list's insets on each side and the widest its content gets, pixels.
  static constexpr double listPadding = 36;
  static constexpr double listMaximumWidth = 900;

  void refresh();
  // The width a card's text may take in the pane as it is laid out now (0 before the layout).
  [[nodiscard]] int countdownRoom() const;
  [[nodiscard]] std::optional<kf::Date> startOf(const document::ItemNode& item, kf::Date now) const;

  Inputs inputs_;
  const kf::Clock& clock_;
  TimerTickClock tickClock_;
  FullPaneTimerSchedule schedule_;
  std::unique_ptr<TimerWallClockTicker> ticker_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_;
  Gtk::Button exit_;
  std::vector<std::unique_ptr<Card>> cards_;
  std::vector<Gtk::Popover*> menus_;
  Glib::RefPtr<Gtk::CssProvider> dotStyles_;
  std::vector<sigc::connection> connections_;
  // The pane width the cards were last drawn for, and the pending refit to a new one.
  int fittedWidth_ = 0;
  sigc::connection refit_;
};

}  // namespace kestrow::timers::ui
