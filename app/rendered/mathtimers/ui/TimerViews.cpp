/*
 * Shows one timer as a row of icon, clock, captions and phase dots, and keeps it current by
 * listening to `model_`. A reported change leads to `refresh`, which picks the duration or the
 * instant form; that form turns the model's values into coloured texts for `setTexts` and colours
 * for the dots. Labels are reused between refreshes, while the dots fade on the widget's own frame
 * clock. Clicks and keys that act on the timer go to the model, and the row is redrawn when the
 * model next reports a change.
 */
#include "app/rendered/mathtimers/ui/TimerViews.h"

#include <algorithm>

#include <gdkmm/frameclock.h>
#include <giomm/simpleactiongroup.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include "app/commands/ui/ContextMenuKey.h"
#include "app/rendered/blocks/ui/FocusStop.h"
#include "app/rendered/mathtimers/ui/LineLabels.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered::ui {

namespace {

constexpr double dotSize = 7;
constexpr double dotSpacing = 4;
constexpr double dotFadeSeconds = 0.2;
constexpr int timerCompactInset = 2;

// Linear in each component, alpha included: from 0.2 to 0.6 at `t` 0.5 gives 0.4.
kf::Rgba mixedColor(kf::Rgba from, kf::Rgba to, double t) {
  const auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return {.red = mix(from.red, to.red),
          .green = mix(from.green, to.green),
          .blue = mix(from.blue, to.blue),
          .alpha = mix(from.alpha, to.alpha)};
}

// Tabular figures are equally wide, so a ticking text keeps its width. This replaces whatever
// features the font had, in a copy.
formatting::Font withFigures(formatting::Font font) {
  font.features = "tnum";
  return font;
}

}  // namespace

TimerCardModifier::TimerCardModifier(kf::Rgba color, bool isDark, Gtk::Widget& content)
    : CardFrame(CardFrame::Style::math, color, isDark, content) {
  set_name("timerCardFrame");
}

PhaseDots::PhaseDots() : Glib::ObjectBase("KestrowPhaseDots") {
  set_valign(Gtk::Align::CENTER);
  set_name("timerDots");
  // Drawn progress beside the timer's texts, which say what it shows.
  gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

PhaseDots::~PhaseDots() {
  // Destroying the widget drops its tick callbacks; only a live one still holds ours.
  if (tick_ != 0 && gobj() != nullptr && GTK_IS_WIDGET(gobj())) remove_tick_callback(tick_);
}

double PhaseDots::progress() const {
  if (from_.empty()) return 1;
  const Glib::RefPtr<const Gdk::FrameClock> clock = get_frame_clock();
  if (!clock) return 1;
  const double t = std::clamp(
      static_cast<double>(clock->get_frame_time() - fadeStart_) / (dotFadeSeconds * 1e6), 0.0, 1.0);
  return t * t * (3 - 2 * t);  // ease in and out
}

void PhaseDots::setColors(std::vector<kf::Rgba> colors) {
  // Every refresh of a timer sets its dots again; the same colours must leave a running fade
  // alone.
  if (colors == colors_) return;
  const bool resized = colors.size() != colors_.size();
  const Glib::RefPtr<Gdk::FrameClock> clock = get_frame_clock();
  // Dots are paired by index, so a fade needs the same count. Unmapped dots just take the new
  // colours, as the change is not on screen.
  if (!resized && clock && get_mapped()) {
    // The fade starts from what is on screen, also in the middle of another fade.
    std::vector<kf::Rgba> shown = colors_;
    // Read before `from_` and `fadeStart_` change, since it is worked out from both. With no fade
    // under way `from_` is empty, the loop does nothing and `shown` stays the old colours.
    const double t = progress();
    for (size_t index = 0; index < shown.size() && index < from_.size(); ++index) {
      shown[index] = mixedColor(from_[index], colors_[index], t);
    }
    from_ = std::move(shown);
    fadeStart_ = clock->get_frame_time();
    // A callback still running from an earlier fade serves this one too: the new `fadeStart_` sets
    // its progress back to 0.
    if (tick_ == 0) {
      tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // Queued before the test, so the finished fade gets a last draw in the final colours.
        // Returning false removes the callback, and `tick_` must then be 0 or the next fade would
        // add none.
        queue_draw();
        if (progress() < 1) return true;
        from_.clear();
        tick_ = 0;
        return false;
      });
    }
  } else {
    // Ends a fade at once: `progress` is 1 without `from_`, so a callback still registered stops
    // itself at its next frame.
    from_.clear();
  }
  colors_ = std::move(colors);
  if (resized) queue_resize();
  queue_draw();
}

// Minimum and natural size are equal, so the dots ask for no less when room is short. Three dots
// take 3 × 7 + 2 × 4 = 29 points; none is a case of its own because the formula would give -4. A
// baseline of -1 means there is none.
void PhaseDots::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                              int& minimumBaseline, int& naturalBaseline) const {
  minimumBaseline = naturalBaseline = -1;
  const auto count = static_cast<double>(colors_.size());
  minimum = natural =
      static_cast<int>(orientation == Gtk::Orientation::HORIZONTAL
                           ? (count == 0 ? 0 : count * dotSize + (count - 1) * dotSpacing)
                           : dotSize);
}

void PhaseDots::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const float y = static_cast<float>((get_height() - dotSize) / 2);
  const double t = progress();
  for (size_t index = 0; index < colors_.size(); ++index) {
    const kf::Rgba color =
        index < from_.size() ? mixedColor(from_[index], colors_[index], t) : colors_[index];
    const GdkRGBA rgba{static_cast<float>(color.red), static_cast<float>(color.green),
                       static_cast<float>(color.blue), static_cast<float>(color.alpha)};
    const float x = static_cast<float>(index * (dotSize + dotSpacing));
    GskRoundedRect circle;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(x, y, dotSize, dotSize);
    gsk_rounded_rect_init_from_rect(&circle, &bounds, dotSize / 2);
    // The clip makes a circle of the square fill; each push needs its pop before the next dot.
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &circle);
    gtk_snapshot_append_color(snapshot->gobj(), &rgba, &bounds);
    gtk_snapshot_pop(snapshot->gobj());
  }
}

// Members are initialized in the order the class declares them: `environment_` comes before
// `colors_`, which reads it after the parameter was moved from. The colours are taken once, so a
// new theme needs a new view.
TimerItemView::TimerItemView(TimerItemModel::Inputs inputs,
                             std::shared_ptr<const ItemViewEnvironment> environment,
                             const RenderSettings& settings)
    : Glib::ObjectBase("KestrowTimerItem"),
      Glib::ExtraClassInit(initFocusStopClass),
      Gtk::Box(Gtk::Orientation::VERTICAL),
      model_(std::move(inputs)),
      environment_(std::move(environment)),
      settings_(settings),
      colors_(LineColors::of(environment_->theme)),
      content_(Gtk::Orientation::HORIZONTAL, 6) {
  set_name("timerItem");
  set_hexpand(true);
  const bool compact = environment_->text.isCompactMediaPreview;
  if (!compact) {
    icon_ = Gtk::make_managed<Gtk::Image>();
    icon_->set_from_icon_name(timerIconName(model_.mode()));
    // Adding 0.5 rounds to the nearest pixel: a font size of 15 gives 13.95, so 14 instead of 13.
    icon_->set_pixel_size(static_cast<int>(environment_->fontSize() * 0.93 + 0.5));
    icon_->set_valign(Gtk::Align::CENTER);
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon_->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
    content_.append(*icon_);
  }
  // Hidden until a text needs it, but placed now: `setTexts` inserts the labels after it, which
  // keeps them ahead of the dots.
  clock_ = Gtk::make_managed<ClockText>(*environment_->pango);
  clock_->set_valign(Gtk::Align::CENTER);
  clock_->set_visible(false);
  content_.append(*clock_);
  dots_ = Gtk::make_managed<PhaseDots>();
  content_.append(*dots_);
  if (compact) {
    content_.set_margin_top(timerCompactInset);
    content_.set_margin_bottom(timerCompactInset);
    append(content_);
  } else {
    append(
        *Gtk::make_managed<TimerCardModifier>(colors_.timer, environment_->theme.isDark, content_));
    if (model_.isDuration()) {
      // The key handler uses `menu_` and `restartItem_`, which `installClicks` sets up, so the two
      // calls belong together.
      installClicks();
      installKeys();
    }
  }
  changed_ = model_.changed().connect([this] { refresh(); });
  // The duration timer starts once it is first on screen.
  signal_map().connect([this] { model_.scheduleStart(); });
  refresh();
}

TimerItemView::~TimerItemView() {
  // The slot captures `this`, so it must not outlive the view. A popover parented by hand must be
  // unparented by hand; only `installClicks` gives it a parent, hence the test.
  changed_.disconnect();
  if (menu_.get_parent() != nullptr) menu_.unparent();
}

void TimerItemView::installClicks() {
  set_cursor("pointer");
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  // The gesture is captured as a bare pointer: it owns this handler, so a counted reference would
  // keep it alive for good. The second release of a double click has `presses` 2 and is dropped,
  // so a double click acts once.
  click->signal_released().connect([this, gesture = click.get()](int presses, double x, double y) {
    if (presses != 1) return;
    handleClick(x, y, gesture->get_current_event_state());
  });
  add_controller(click);
  // The restart is also a menu item.
  restartItem_ = Gtk::make_managed<Gtk::Button>(
      kf::toUtf8(kf::tr("Restart timer", "Menu item of a timer item")));
  restartItem_->set_has_frame(false);
  restartItem_->signal_clicked().connect([this] {
    menu_.popdown();
    model_.restart();
  });
  menu_.set_child(*restartItem_);
  menu_.set_parent(*this);
  auto secondary = Gtk::GestureClick::create();
  secondary->set_button(GDK_BUTTON_SECONDARY);
  secondary->signal_pressed().connect([this](int, double x, double y) {
    menu_.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    menu_.popup();
  });
  add_controller(secondary);
}

void TimerItemView::installKeys() {
  makeFocusStop(GTK_WIDGET(gobj()));
  auto actions = Gio::SimpleActionGroup::create();
  actions->add_action("restart", [this] { model_.click(false); });
  insert_action_group("timer", actions);
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType modifiers) {
        // Key events bubble up from focused descendants, and one meant for them must not restart
        // the timer.
        if (!is_focus()) return false;
        if (commands::ui::isContextMenuKey(keyval, static_cast<GdkModifierType>(modifiers))) {
          popUpStopMenu(menu_.gobj(), GTK_WIDGET(gobj()), GTK_WIDGET(restartItem_->gobj()));
          return true;
        }
        // Restarts as a click does; copies the line as a Ctrl-click does.
        const StopKey key = stopKey(keyval, static_cast<GdkModifierType>(modifiers));
        if (key == StopKey::none) return false;
        model_.click(key != StopKey::click);
        return true;
      },
      false);
  add_controller(keys);
}

TimerItemModel::ClickOutcome TimerItemView::handleClick(double, double,
                                                        Gdk::ModifierType modifiers) {
  // Tests the one bit, so Ctrl with Shift or a lock key also counts as Ctrl.
  const bool control =
      (modifiers & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
  return model_.click(control);
}

std::vector<kf::Text> TimerItemView::shownTexts() const {
  std::vector<kf::Text> texts;
  if (clock_->get_visible()) texts.push_back(kf::toUtf16(clock_->text()));
  for (const Gtk::Label* label : labels_) {
    // Labels left over from a longer row are hidden but still hold their old text.
    if (label->get_visible()) texts.push_back(kf::toUtf16(label->get_text().raw()));
  }
  return texts;
}

// Labels are made on demand and hidden, not removed, when there are fewer texts. Three texts with
// `keepsWidth` put the first in `clock_` and the others in labels 0 and 1; a single text with
// `shortens` goes to label 0 and hides the clock.
void TimerItemView::setTexts(const std::vector<RowText>& texts, FirstText first) {
  const platform::PangoTextMeasurer& pango = *environment_->pango;
  // A clock cut short reads as another time: it is never shortened, and in a narrow column the
  // texts after it are the ones shortened. Ticking in figures of one width, it keeps its size.
  const bool clockShows = first == FirstText::keepsWidth && !texts.empty();
  clock_->set_visible(clockShows);
  if (clockShows) clock_->setText(texts.front());
  const size_t skipped = clockShows ? 1 : 0;
  const size_t labelCount = texts.size() - skipped;
  while (labels_.size() < labelCount) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_valign(Gtk::Align::CENTER);
    Gtk::Widget* previous = labels_.empty() ? static_cast<Gtk::Widget*>(clock_) : labels_.back();
    content_.insert_child_after(*label, *previous);
    labels_.push_back(label);
    labelTexts_.emplace_back();
  }
  for (size_t index = 0; index < labels_.size(); ++index) {
    Gtk::Label& label = *labels_[index];
    label.set_visible(index < labelCount);
    if (index >= labelCount) continue;
    const RowText& text = texts[index + skipped];
    // A new label's entry is empty and equals no text, so it is filled the first time. A hidden
    // label keeps its entry for when it shows again.
    if (labelTexts_[index] == text) continue;
    setLineText(label, text, pango, {.singleLine = true});
    labelTexts_[index] = text;
  }
}

void TimerItemView::refresh() {
  if (model_.isDuration()) {
    showDuration();
  } else {
    showInstant();
  }
  setAccessibleText(*this, accessibilityLabel_, accessibilityValue_);
}

void TimerItemView::showDuration() {
  const double size = environment_->fontSize();
  const kf::Text text = model_.displayText();
  accessibilityLabel_ = durationTimerAccessibilityLabel(model_.loops(), text);
  const auto display = model_.duration();
  if (icon_ != nullptr) setIconColor(*icon_, display ? colors_.timer : colors_.mathError);
  const formatting::Font plain{.size = size};
  if (!display) {
    accessibilityValue_ = {};
    // The typed text can be of any length and is no running clock, so it may be ellipsized.
    setTexts({lineRowText(timerInvalidRuns(text, std::nullopt), colors_, plain)},
             FirstText::shortens);
    dots_->setColors({});
    return;
  }
  accessibilityValue_ = display->accessibilityValue;
  const formatting::Font clock =
      withFigures(settings_.resolveContentFont("DSEG7 Modern", size * 0.85));
  const formatting::Font caption = settings_.resolveContentFont("Share Tech", size);
  std::vector<RowText> texts{
      lineRowText({{.text = display->clock, .color = display->clockColor}}, colors_, clock)};
  if (display->phaseName) {
    texts.push_back(lineRowText({{.text = *display->phaseName, .color = display->captionColor}},
                                colors_, caption));
  }
  if (display->cycleLabel) {
    texts.push_back(lineRowText({{.text = *display->cycleLabel, .color = display->captionColor}},
                                colors_, caption));
  }
  setTexts(texts, FirstText::keepsWidth);
  std::vector<kf::Rgba> dots;
  for (const LineColor color : display->dots) dots.push_back(colors_.of(color));
  // Ticks within a phase usually bring the same colours, which `setColors` ignores; a change of
  // colour starts the fade.
  dots_->setColors(std::move(dots));
}

void TimerItemView::showInstant() {
  const double size = environment_->fontSize();
  const auto display = model_.instant(timers::standardFormatters(LocaleSettings::shared()));
  accessibilityLabel_ = display.accessibilityLabel;
  dots_->setColors({});
  if (display.errorMessage) {
    if (icon_ != nullptr) setIconColor(*icon_, colors_.mathError);
    accessibilityValue_ = *display.errorMessage;
    setTexts({lineRowText(timerInvalidRuns(model_.displayText(), display.errorMessage), colors_,
                          formatting::Font{.size = size})},
             FirstText::shortens);
    return;
  }
  if (icon_ != nullptr) setIconColor(*icon_, colors_.of(display.accent));
  const formatting::Font caption = withFigures(settings_.resolveContentFont("Share Tech", size));
  const formatting::Font primary =
      display.primaryInClockFace
          ? withFigures(settings_.resolveContentFont("DSEG7 Modern", size * 0.85))
          : caption;
  std::vector<RowText> texts{lineRowText({{.text = display.primary,
                                           .color = display.accent,
                                           .struckThrough = display.isStruckThrough}},
                                         colors_, primary)};
  // Built alongside the texts: a primary `05:00` with a secondary `today` is read as `05:00
  // today`. The name is left out of the value.
  accessibilityValue_ = display.primary;
  if (display.secondary) {
    texts.push_back(lineRowText({{.text = *display.secondary, .color = LineColor::secondary}},
                                colors_, caption));
    accessibilityValue_ += u" " + *display.secondary;
  }
  if (display.name) {
    // A copy without the tabular figures, so `caption` itself is left as it was.
    formatting::Font name = caption;
    name.features.clear();
    texts.push_back(
        lineRowText({{.text = *display.name, .color = LineColor::secondary}}, colors_, name));
  }
  setTexts(texts, FirstText::keepsWidth);
}

}  // namespace kestrow::rendered::ui
