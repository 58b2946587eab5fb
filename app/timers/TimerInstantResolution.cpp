/*
 * Turns a timer's parsed instant into its state at one moment, and that state into the text shown
 * for it. `resolve` reduces instant, mode and `now` to one alternative of the variant; `makeLabel`
 * and `needsSecondTicks` then work from that value alone, so a label and its refresh rate agree
 * when both are given the same resolution. The moment is passed in and no clock is read here. The
 * wording of dates is left to the `Formatters`, which `standardFormatters` ties to the user's
 * settings.
 */
#include "app/timers/TimerInstantResolution.h"

#include <cmath>
#include <cstdio>

#include "app/rendered/settings/LocaleSettings.h"
#include "core/document/ItemNode.h"
#include "core/markup/DurationParser.h"
#include "core/markup/TimerInstantParser.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/DateFormat.h"
#include "platform/base/L10n.h"

namespace kestrow::timers {

namespace {

using markup::TimerInstantSpec;

// Tests for the one shape without a time, so whatever is not a bare date counts as having one.
bool includesTime(const TimerInstantSpec::Shape& shape) {
  return !std::holds_alternative<TimerInstantSpec::Date>(shape);
}

bool includesDate(const TimerInstantSpec::Shape& shape) {
  return !std::holds_alternative<TimerInstantSpec::Time>(shape);
}

// Each bound belongs to the later phase: exactly 3600 s left is already imminent, 0 is the flash,
// and -60 has left it. At -59.5 the alarm still flashes; at -60 it is fired, or distant again when
// only a time was given.
AlarmPhase alarmPhase(double remaining, bool timeOnly) {
  if (remaining > 3600) return AlarmPhase::distant;
  if (remaining > 0) return AlarmPhase::imminent;
  if (remaining > -60) return AlarmPhase::firedFlash;
  // A daily time comes round again: past its minute it is simply far off.
  return timeOnly ? AlarmPhase::distant : AlarmPhase::fired;
}

// Whole units of a finite, non-negative span, clamped into int64.
int64_t wholePart(double value) {
  // Written as a negated comparison so that NaN gives 0 too.
  if (!(value > 0)) return 0;
  // The bound lies just under 2^63, about 9.22e18; casting a double beyond the int64 range is
  // undefined behaviour.
  if (!(value < 9.0e18)) return INT64_MAX;
  return static_cast<int64_t>(value);
}

kf::Text targetText(const TimerInstantResolution::Alarm& alarm,
                    const TimerInstantResolution::Formatters& formatters) {
  // `resolve` sets at least one of the two flags, since a shape cannot be both a bare date and a
  // bare time. What passes both tests therefore has a time only.
  if (alarm.includesDate && alarm.includesTime) return formatters.dateAndTime(alarm.target);
  if (alarm.includesDate) return formatters.dateOnly(alarm.target);
  return formatters.timeOfDay(alarm.target);
}

using Label = TimerInstantResolution::Label;

Label shown(kf::Text primary, std::optional<kf::Text> secondary = std::nullopt) {
  return Label{Label::Shown{std::move(primary), std::move(secondary)}};
}

Label error(kf::Text message) { return Label{Label::Error{std::move(message)}}; }

Label alarmLabel(const TimerInstantResolution::Alarm& alarm,
                 const TimerInstantResolution::Formatters& formatters) {
  switch (alarm.phase) {
    case AlarmPhase::imminent:
      // The countdown takes the main place and the target moves to the second.
      return shown(markup::DurationParser::formatClock(alarm.remainingSeconds),
                   targetText(alarm, formatters));
    case AlarmPhase::firedFlash:
      // A fixed text: the remaining time is zero or negative throughout this phase.
      return shown(u"0:00");
    case AlarmPhase::distant:
    case AlarmPhase::fired:
      break;
  }
  return shown(targetText(alarm, formatters));
}

// Words a since timer in one of three ways: a day number for a bare date, days plus hours and
// minutes from 24 hours on, and hours and minutes alone before that.
Label sinceLabel(const TimerInstantResolution::Since& since) {
  if (!since.includesTime) {
    return shown(kf::trf("Day %lld", "A since timer's day count: Day 1 on the anchor's own day",
                         since.dayNumber));
  }
  // For 93784 s, `days` is 1 and 7384 s are left over, which gives "1 day" with "2:03" beside it.
  if (since.elapsedSeconds >= 86400) {
    const int64_t days = wholePart(since.elapsedSeconds / 86400);
    return shown(kf::appStrings.trp("%lld day", "%lld days",
                                    "Whole days since a since timer's anchor", days),
                 formatHoursMinutes(since.elapsedSeconds - static_cast<double>(days) * 86400));
  }
  return shown(formatHoursMinutes(since.elapsedSeconds));
}

}  // namespace

TimerInstantResolution TimerInstantResolution::resolve(const std::optional<TimerInstantSpec>& spec,
                                                       markup::TimerMode mode, kf::Date now,
                                                       const kf::Calendar& calendar) {
  if (!spec) return {InvalidShape{mode}};
  const std::optional<kf::Date> target =
      markup::TimerInstantParser::targetDate(*spec, mode, now, calendar);
  // The mode goes into the result because `makeLabel` chooses its error message by it.
  if (!target) return {InvalidShape{mode}};
  if (mode == markup::TimerMode::alarm) {
    // Negative once the target has passed; `alarmPhase` relies on that sign.
    const double remaining = target->secondsSince(now);
    const bool timeOnly = std::holds_alternative<TimerInstantSpec::Time>(spec->shape);
    return {Alarm{.target = *target,
                  .remainingSeconds = remaining,
                  .phase = alarmPhase(remaining, timeOnly),
                  .includesTime = includesTime(spec->shape),
                  .includesDate = includesDate(spec->shape)}};
  }
  // Only a strictly later anchor is refused: one equal to `now` gives a since timer with 0 s
  // elapsed.
  if (target->secondsSinceReference > now.secondsSinceReference) return {FutureAnchor{}};
  // Both ends go back to the start of their day, so this counts calendar days and not 24-hour
  // spans. From 23:00 to 01:00 the next morning only two hours pass, yet the difference is 1 and
  // the day number 2.
  const std::optional<int64_t> days = calendar.difference(
      kf::CalendarUnit::day, calendar.startOfDay(*target), calendar.startOfDay(now));
  return {Since{.anchor = *target,
                .dayNumber = days.value_or(0) + 1,
                .elapsedSeconds = now.secondsSince(*target),
                .includesTime = includesTime(spec->shape)}};
}

TimerInstantResolution TimerInstantResolution::resolve(const document::ItemNode& item, kf::Date now,
                                                       const kf::Calendar& calendar) {
  // Gives a view, not a copy; it is used only within the call below, while the text it points into
  // still lives.
  const auto hint = [](const std::optional<kf::Text>& text) {
    return text ? std::optional<kf::TextView>(*text) : std::nullopt;
  };
  const markup::TimerMode mode = markup::TimerModeVocabulary::itemTimerMode(
      item.type(), hint(item.ownLanguageHint()), hint(item.parentBlockLanguageHint()));
  return resolve(item.parsedInstant(), mode, now, calendar);
}

TimerInstantResolution::Label TimerInstantResolution::makeLabel(
    const TimerInstantResolution& resolution, const Formatters& formatters) {
  if (const auto* invalid = std::get_if<InvalidShape>(&resolution.value)) {
    if (invalid->mode == markup::TimerMode::alarm) {
      return error(kf::tr("alarm needs a date (2026-12-25), a time (15:30), or both",
                          "Error shown for an alarm timer whose instant cannot be read"));
    }
    // Every mode other than alarm ends up with this wording.
    return error(kf::tr("since needs a date (2026-06-01), a time (9:15), or both",
                        "Error shown for a since timer whose instant cannot be read"));
  }
  if (std::holds_alternative<FutureAnchor>(resolution.value)) {
    return error(kf::tr("since needs a past instant",
                        "Error shown for a since timer whose instant is still ahead"));
  }
  if (const auto* alarm = std::get_if<Alarm>(&resolution.value)) {
    return alarmLabel(*alarm, formatters);
  }
  // The other three alternatives have returned above, so a `Since` is what remains.
  return sinceLabel(std::get<Since>(resolution.value));
}

// False does not mean the label stands still: a distant alarm still turns imminent as `now`
// advances. It only says that steps of one second are not needed.
bool TimerInstantResolution::needsSecondTicks(const TimerInstantResolution& resolution) {
  if (const auto* alarm = std::get_if<Alarm>(&resolution.value)) {
    return alarm->phase == AlarmPhase::imminent || alarm->phase == AlarmPhase::firedFlash;
  }
  if (const auto* since = std::get_if<Since>(&resolution.value)) {
    // The same limit at which `sinceLabel` goes over to whole days.
    return since->includesTime && since->elapsedSeconds < 86400;
  }
  return false;
}

// The formatters keep a pointer to `settings`, which must outlive them and their copies. The
// settings are asked at each call, not when the formatters are made.
TimerInstantResolution::Formatters standardFormatters(const rendered::LocaleSettings& settings) {
  const rendered::LocaleSettings* source = &settings;
  return {
      .dateOnly =
          [source](kf::Date date) {
            return kf::formatDateStyles(date, source->dateStyle(), kf::DateStyle::none);
          },
      .timeOfDay = [source](kf::Date date) { return source->formatTimeOfDay(date); },
      .dateAndTime = [source](kf::Date date) { return source->formatDateTime(date); },
  };
}

// Rounds down to the minute: 59 s shows "0:00", and 3725 s is 62 whole minutes, shown as "1:02".
kf::Text formatHoursMinutes(double seconds) {
  const int64_t minutes = wholePart(seconds / 60);
  // Large enough even for the limit of `wholePart`: INT64_MAX / 60 has 18 digits, followed by the
  // colon, two digits and the terminator.
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(minutes / 60),
                static_cast<long long>(minutes % 60));
  return kf::toUtf16(buffer);
}

}  // namespace kestrow::timers
