#include "app/timers/ui/TimerFullPaneView.h"

#include <algorithm>
#include <cstdio>

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/shortcuttrigger.h>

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

std::string hexColor(const themes::PlatformColor& color) {
  const kf::Rgba drawn = themes::drawnColor(color, themes::SystemColors::shared());
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", int(drawn.red * 255 + 0.5),
                int(drawn.green * 255 + 0.5), int(drawn.blue * 255 + 0.5));
  return buffer;
}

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
  return "<span font_family=\"" + Glib::Markup::escape_text(family).raw() + "\" size=\"" +
         std::to_string(static_cast<int>(font.size * PANGO_SCALE)) +
         "\" font_features=\"tnum\" foreground=\"" + color + "\"" +
         (struckThrough ? " strikethrough=\"true\"" : "") + ">" +
         Glib::Markup::escape_text(kf::toUtf8(text)).raw() + "</span>";
}

Gtk::Label* label() {
  auto* made = Gtk::make_managed<Gtk::Label>();
  made->set_wrap(true);
  made->set_justify(Gtk::Justification::CENTER);
  made->set_halign(Gtk::Align::CENTER);
  return made;
}

}  // namespace

struct TimerFullPaneView::Card {
  document::ItemPtr item;
  bool loops = false;
  Gtk::Box* box = nullptr;
  Gtk::Label* text = nullptr;
  // One label per phase; a change of colour cross-fades through the stylesheet's transition.
  Gtk::Box* dotRow = nullptr;
  std::vector<Gtk::Label*> dots;
  Gtk::Label* after = nullptr;
};

namespace {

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

TimerFullPaneView::TimerFullPaneView(Inputs inputs)
    : inputs_(std::move(inputs)),
      clock_(inputs_.clock != nullptr ? *inputs_.clock : kf::systemClock()),
      tickClock_(clock_.now()),
      schedule_(
          inputs_.items, inputs_.vaultPath,
          [this](const TimerKey& key) -> std::optional<kf::Date> {
            if (!inputs_.sessionState) return std::nullopt;
            return inputs_.sessionState->effectiveTimerStartDate(key, clock_.now());
          },
          [this](const TimerKey& key) -> std::optional<double> {
            if (!inputs_.sessionState) return std::nullopt;
            const auto& paused = inputs_.sessionState->timerPausedElapsed.get();
            const auto found = paused.find(key);
            if (found == paused.end()) return std::nullopt;
            return found->second;
          },
          [this] {
            if (inputs_.onAllTimersComplete) inputs_.onAllTimersComplete();
          }),
      list_(Gtk::Orientation::VERTICAL, 56),
      exit_() {
  set_name("fullPaneTimer");
  list_.set_margin(static_cast<int>(listPadding));
  list_.set_valign(Gtk::Align::CENTER);
  list_.set_halign(Gtk::Align::CENTER);
  list_.set_size_request(-1, -1);
  scroller_.set_child(list_);
  scroller_.set_hexpand(true);
  scroller_.set_vexpand(true);
  set_child(scroller_);
  // The pane's width is known once it is laid out and changes with the window: the countdown is
  // fitted to it again, after the layout pass that told of it.
  scroller_.get_hadjustment()->signal_changed().connect([this] {
    if (scroller_.get_width() == fittedWidth_ || refit_.connected()) return;
    refit_ = Glib::signal_idle().connect([this] {
      refresh();
      return false;
    });
  });

  exit_.set_icon_name("window-close-symbolic");
  exit_.set_has_frame(false);
  exit_.set_halign(Gtk::Align::START);
  exit_.set_valign(Gtk::Align::START);
  exit_.set_margin(12);
  exit_.set_size_request(28, 28);
  exit_.set_cursor("pointer");
  const std::string exitLabel =
      kf::toUtf8(kf::tr("Exit full-pane timer view", "Help of the full-pane timer's exit button"));
  exit_.set_tooltip_text(exitLabel);
  gtk_accessible_update_property(GTK_ACCESSIBLE(exit_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 exitLabel.c_str(), -1);
  exit_.signal_clicked().connect([this] {
    if (inputs_.onDismiss) inputs_.onDismiss();
  });
  add_overlay(exit_);

  for (const auto& item : inputs_.items) {
    if (!item) continue;
    auto card = std::make_unique<Card>();
    card->item = item;
    card->loops = timerModeOf(*item) == markup::TimerMode::repeating;
    card->box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    card->box->set_halign(Gtk::Align::FILL);
    card->box->set_cursor("pointer");
    card->text = label();
    card->box->append(*card->text);
    card->dotRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    card->dotRow->set_halign(Gtk::Align::CENTER);
    card->dotRow->set_visible(false);
    card->box->append(*card->dotRow);
    card->after = label();
    card->after->set_visible(false);
    card->box->append(*card->after);
    list_.append(*card->box);
    const markup::TimerMode mode = timerModeOf(*item);
    if (mode == markup::TimerMode::once || mode == markup::TimerMode::repeating) {
      // The restart a click makes, also offered from the card's menu (read aloud as an action).
      auto* menu = Gtk::make_managed<Gtk::Popover>();
      auto* restart = Gtk::make_managed<Gtk::Button>(
          kf::toUtf8(kf::tr("Restart timer", "Menu item of a full-pane timer card")));
      restart->set_has_frame(false);
      restart->signal_clicked().connect([this, item, menu] {
        menu->popdown();
        if (inputs_.sessionState) {
          inputs_.sessionState->setTimerStartDate(timerKeyOf(*item, inputs_.vaultPath),
                                                  clock_.now());
        }
      });
      menu->set_child(*restart);
      menu->set_parent(*card->box);
      menus_.push_back(menu);
      auto secondary = Gtk::GestureClick::create();
      secondary->set_button(GDK_BUTTON_SECONDARY);
      secondary->signal_pressed().connect([menu](int, double x, double y) {
        menu->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        menu->popup();
      });
      card->box->add_controller(secondary);
      auto click = Gtk::GestureClick::create();
      click->signal_released().connect(
          [this, item, click = click.get()](int, double, double) {
            const TimerKey key = timerKeyOf(*item, inputs_.vaultPath);
            const bool copy = (click->get_current_event_state() &
                               Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
            if (copy) {
              if (auto* pasteboard = rendered::generalPasteboard()) {
                pasteboard->writePlainText(
                    kf::toUtf8(itemMarkupLine(*item, inputs_.prefixMapping)));
              }
              return;
            }
            if (inputs_.sessionState) inputs_.sessionState->setTimerStartDate(key, clock_.now());
          },
          false);
      card->box->add_controller(click);
      // A duration timer shown here starts when it has never been started.
      Glib::signal_idle().connect_once([this, item] {
        if (inputs_.sessionState) {
          inputs_.sessionState->ensureTimerStarted(timerKeyOf(*item, inputs_.vaultPath),
                                                   clock_.now());
        }
      });
    }
    cards_.push_back(std::move(card));
  }

  if (inputs_.sessionState) {
    const auto changed = [this] { tick(clock_.now()); };
    connections_.push_back(inputs_.sessionState->timerStartDates.changed().connect(changed));
    connections_.push_back(inputs_.sessionState->timerPausedElapsed.changed().connect(changed));
  }
  ticker_ = std::make_unique<TimerWallClockTicker>(
      schedule_.tickInterval(), [this](kf::Date now) { tick(now); }, clock_);
  tick(clock_.now());
}

TimerFullPaneView::~TimerFullPaneView() {
  refit_.disconnect();
  for (auto& connection : connections_) connection.disconnect();
  for (Gtk::Popover* menu : menus_) menu->unparent();
}

std::optional<kf::Date> TimerFullPaneView::startOf(const document::ItemNode& item,
                                                   kf::Date now) const {
  if (!inputs_.sessionState) return std::nullopt;
  return inputs_.sessionState->effectiveTimerStartDate(timerKeyOf(item, inputs_.vaultPath), now);
}

void TimerFullPaneView::tick(kf::Date now) {
  if (tickClock_.now.get() != now) tickClock_.setNow(now);
  const double interval = schedule_.tick(now);
  if (ticker_ && ticker_->interval() != interval) ticker_->setInterval(interval);
  refresh();
}

int TimerFullPaneView::countdownRoom() const {
  const int width = scroller_.get_width();
  if (width <= 0) return 0;
  return std::min(width - 2 * static_cast<int>(listPadding), static_cast<int>(listMaximumWidth));
}

void TimerFullPaneView::refresh() {
  fittedWidth_ = scroller_.get_width();
  const kf::Date now = tickClock_.now.get();
  const themes::Theme& theme = inputs_.theme;
  const double size = inputs_.settings->renderedFontSize.get();
  const formatting::Font caption = inputs_.settings->resolveContentFont("Share Tech", size * 1.6);
  const formatting::Font countdown =
      inputs_.settings->resolveContentFont("DSEG7 Modern", size * 8.5);
  const auto formatters = standardFormatters(rendered::LocaleSettings::shared());
  const kf::Calendar calendar = kf::Calendar::current();
  const std::string secondary = hexColor(theme.secondary);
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
  for (const auto& card : cards_) {
    const FullPaneTimerCardDisplay shown = fullPaneTimerCard(
        *card->item, card->loops, startOf(*card->item, now), now, formatters, calendar);
    std::vector<std::string> lines;
    if (shown.header) lines.push_back(span(*shown.header, caption, secondary));
    if (shown.invalidText) {
      const kf::Text message =
          shown.invalidMessage.value_or(kf::tr("Invalid duration", "A timer that cannot be read"));
      lines.push_back(span(*shown.invalidText, caption, secondary) +
                      span(u" (" + message + u")", caption, hexColor(theme.mathError)));
    } else {
      const std::string color = hexColor(colorOf(theme, shown.mainColor));
      formatting::Font main = caption;
      if (shown.mainInCountdownFont) {
        // On one line: a pane too narrow for the countdown draws it smaller, down to half.
        const Glib::RefPtr<Pango::Layout> layout = card->text->create_pango_layout("");
        layout->set_markup(span(shown.mainText, countdown, color, shown.struckThrough));
        int width = 0;
        int height = 0;
        layout->get_pixel_size(width, height);
        main = countdown;
        main.size *= countdownScale(width, countdownRoom());
      }
      lines.push_back(span(shown.mainText, main, color, shown.struckThrough));
      kf::Text captionLine = shown.phaseName;
      if (shown.cycleCaption) {
        captionLine += (captionLine.empty() ? u"" : u" ") + *shown.cycleCaption;
      }
      if (!captionLine.empty()) lines.push_back(span(captionLine, caption, secondary));
      while (card->dots.size() < shown.dots.size()) {
        auto* dot = Gtk::make_managed<Gtk::Label>("\u25CF");
        dot->add_css_class("kestrow-dot");
        dot->get_style_context()->add_provider(dotStyles_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        card->dotRow->append(*dot);
        card->dots.push_back(dot);
      }
      for (size_t index = 0; index < card->dots.size(); ++index) {
        Gtk::Label* dot = card->dots[index];
        dot->set_visible(index < shown.dots.size());
        if (index >= shown.dots.size()) continue;
        for (const CardColor color :
             {CardColor::timer, CardColor::completionSuccess, CardColor::tertiary}) {
          dot->remove_css_class(dotClass(color));
        }
        dot->add_css_class(dotClass(shown.dots[index]));
      }
    }
    card->dotRow->set_visible(!shown.invalidText && !shown.dots.empty());
    std::vector<std::string> after;
    if (!shown.invalidText) {
      if (shown.secondaryText) after.push_back(span(*shown.secondaryText, caption, secondary));
      if (shown.instantName) after.push_back(span(*shown.instantName, caption, secondary));
    }
    std::string afterMarkup;
    for (const auto& line : after) afterMarkup += (afterMarkup.empty() ? "" : "\n") + line;
    card->after->set_visible(!afterMarkup.empty());
    if (card->after->get_label().raw() != afterMarkup) card->after->set_markup(afterMarkup);
    std::string markup;
    for (const auto& line : lines) markup += (markup.empty() ? "" : "\n") + line;
    if (card->text->get_label().raw() != markup) card->text->set_markup(markup);
    const std::string accessible = kf::toUtf8(shown.accessibilityLabel);
    gtk_accessible_update_property(GTK_ACCESSIBLE(card->box->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   accessible.c_str(), -1);
    card->box->set_tooltip_text(kf::toUtf8(shown.accessibilityLabel));
  }
}

}  // namespace kestrow::timers::ui
