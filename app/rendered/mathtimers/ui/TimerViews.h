#pragma once

#include <memory>
#include <vector>

#include <gdkmm/enums.h>
#include <glibmm/extraclassinit.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/mathtimers/TimerItemModel.h"
#include "app/rendered/mathtimers/ui/ClockText.h"
#include "app/rendered/richblock/ui/CardViews.h"

namespace kestrow::rendered {
class RenderSettings;
}

namespace kestrow::rendered::ui {

// The card of a timer item: drawn exactly as the math card (padding 10 × 14, the full width, an
// outline of `color` at 0.25 with corners of 6, no fill).
class TimerCardModifier : public CardFrame {
 public:
  TimerCardModifier(kf::Rgba color, bool isDark, Gtk::Widget& content);
};

// One filled circle of 7 points per phase, 4 apart, each in its own colour. A dot that changes
// colour cross-fades to it over 0.2 s, easing in and out.
class PhaseDots : public Gtk::Widget {
 public:
  PhaseDots();
  ~PhaseDots() override;
  void setColors(std::vector<kf::Rgba> colors);
  // The colours the dots end at.
  [[nodiscard]] const std::vector<kf::Rgba>& colors() const { return colors_; }

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  [[nodiscard]] double progress() const;

  std::vector<kf::Rgba> colors_;
  std::vector<kf::Rgba> from_;  // the colours the fade started at; empty: no fade
  int64_t fadeStart_ = 0;       // frame time, microseconds
  guint tick_ = 0;
};

// A timer item on its card: a duration timer counts down its phases with their names, cycle and
// dots, starts when first shown, restarts on a click (also "Restart timer" in its context menu,
// and the action "timer.restart" that assistive technologies offer) and copies its markup line
// on a Ctrl-click; an alarm counts down to its instant and a since timer counts up from it. A
// duration timer on its card is a stop of the pane's Tab order: Return or Space restarts it,
// Ctrl+C copies its line, the Menu key or Shift+F10 opens its context menu. Redraws at the pane's
// ticks only while its timer needs them. Main thread.
class TimerItemView : public Glib::ExtraClassInit, public Gtk::Box {
 public:
  TimerItemView(TimerItemModel::Inputs inputs,
                std::shared_ptr<const ItemViewEnvironment> environment,
                const RenderSettings& settings);
  ~TimerItemView() override;

  [[nodiscard]] TimerItemModel& model() { return model_; }
  // A primary click at (x, y) in the view with `modifiers` held.
  TimerItemModel::ClickOutcome handleClick(double x, double y, Gdk::ModifierType modifiers);
  // The texts shown, in order (clock or primary first).
  [[nodiscard]] std::vector<kf::Text> shownTexts() const;

  [[nodiscard]] const PhaseDots& dots() const { return *dots_; }
  [[nodiscard]] const kf::Text& accessibilityLabel() const { return accessibilityLabel_; }
  [[nodiscard]] const kf::Text& accessibilityValue() const { return accessibilityValue_; }

 private:
  void refresh();
  void showDuration();
  void showInstant();
  // Whether the first text (the clock) keeps its full width when the row is short of room.
  enum class FirstText { keepsWidth, shortens };
  void setTexts(const std::vector<RowText>& texts, FirstText first);
  void installClicks();
  void installKeys();

  TimerItemModel model_;
  std::shared_ptr<const ItemViewEnvironment> environment_;
  const RenderSettings& settings_;
  LineColors colors_;
  Gtk::Box content_;
  Gtk::Image* icon_ = nullptr;
  // The first text when it keeps its width; a label shows it when it shortens.
  ClockText* clock_ = nullptr;
  std::vector<Gtk::Label*> labels_;
  // What each label was last given: a label given its text again still asks for a new layout.
  std::vector<std::optional<RowText>> labelTexts_;
  PhaseDots* dots_ = nullptr;
  // Not managed: the box drops its children before this object goes, the menu stays ours.
  Gtk::Popover menu_;
  Gtk::Button* restartItem_ = nullptr;  // managed, in `menu_`
  kf::Text accessibilityLabel_;
  kf::Text accessibilityValue_;
  sigc::connection changed_;
};

}  // namespace kestrow::rendered::ui
