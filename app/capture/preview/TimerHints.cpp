/*
 * Words the hint for a timer line from its mode, cycle count and content. timerHint is the way in:
 * it sends alarm and since to instantTimerHint and treats the other modes as durations, parsed
 * into phases. If the content cannot be read, the hint falls back to a less specific sentence
 * instead of failing: the cycle count, the quoted text, or the plain name of the timer kind.
 * Instant hints first shape the line as a capture does, then parse the result, so the date shown
 * comes from the shaped text. Durations pass through durationText, which rounds to whole seconds.
 */
#include <cmath>
#include <string_view>
#include <variant>
#include <vector>

#include "app/capture/QuickCaptureService.h"
#include "app/capture/preview/MatchPreviewEngine.h"
#include "core/markup/DurationParser.h"
#include "core/markup/TimerInstantParser.h"
#include "platform/base/DateFormat.h"
#include "platform/base/L10n.h"
#include "platform/base/Lines.h"
#include "platform/base/Overloaded.h"
#include "platform/base/Whitespace.h"

// The hints of timer items: countdowns by their durations, alarms and day counters by the date
// the capture will write for them.
namespace kestrow::capture {

using markup::TimerMode;

namespace {

// Seconds rounded half away from zero; none when that is not a number a 64-bit integer holds.
std::optional<int64_t> roundedTimerSeconds(double seconds) {
  const double rounded = std::round(seconds);
  // 2^63 is exact in a double; every double below it (and from -2^63 up) converts.
  constexpr double limit = 9223372036854775808.0;
  // Must come before the cast, because converting a non-finite or out-of-range double to an
  // integer is undefined behaviour. std::round passes NaN and infinity through, so testing the
  // rounded value catches them too.
  if (!std::isfinite(rounded) || rounded >= limit || rounded < -limit) return std::nullopt;
  return static_cast<int64_t>(rounded);
}

// Each phase as its name and duration, or its duration alone; none when a duration has no text.
std::optional<kf::Text> phaseListText(const std::vector<markup::Phase>& phases) {
  // A single phase without a duration text drops the whole list, so a partial list is not shown.
  // Phases named "work" and "rest" of 1500 and 300 seconds give "work 25 minutes, rest 5 minutes".
  kf::Text list;
  for (const markup::Phase& phase : phases) {
    const std::optional<kf::Text> duration = MatchPreviewEngine::durationText(phase.duration);
    if (!duration) return std::nullopt;
    if (!list.empty()) list += u", ";
    if (phase.name && !phase.name->empty()) list += *phase.name + u" ";
    list += *duration;
  }
  return list;
}

// Used when there is no cycle count; with one, timerHint falls back to cyclesHint instead.
kf::Text unparsedTimerHint(bool looping, kf::TextView text) {
  const char* note = "Capture-bar hint; the placeholder is unparsed duration text";
  const kf::Text q = MatchPreviewEngine::quoted(text);
  return looping ? kf::trf("Adds a looping timer %@", note, q)
                 : kf::trf("Adds a timer %@", note, q);
}

kf::Text onePhaseTimerHint(bool looping, const kf::Text& duration,
                           const std::optional<kf::Text>& name) {
  // An empty name is treated like a missing one, which avoids empty parentheses in the sentence.
  if (name && !name->empty()) {
    const char* note = "Capture-bar hint; the placeholders are a duration and the timer's name";
    return looping ? kf::trf("Adds a looping timer for %@ (%@)", note, duration, *name)
                   : kf::trf("Adds a timer for %@ (%@)", note, duration, *name);
  }
  const char* note = "Capture-bar hint; the placeholder is a duration";
  return looping ? kf::trf("Adds a looping timer for %@", note, duration)
                 : kf::trf("Adds a timer for %@", note, duration);
}

// The skeleton of the fields a target of this shape shows.
std::string_view instantSkeleton(const markup::TimerInstantSpec::Shape& shape) {
  // Each alternative of the shape needs its own lambda here, or the visit does not compile. A time
  // shows no date, and a date shows no time of day.
  return std::visit(
      kf::Overloaded{
          [](const markup::TimerInstantSpec::Time&) { return std::string_view("jm"); },
          [](const markup::TimerInstantSpec::Date&) { return std::string_view("yMMMd"); },
          [](const markup::TimerInstantSpec::DateTime&) { return std::string_view("yMMMdjm"); },
      },
      shape);
}

}  // namespace

// The mode and the count together choose the wording: repeating with a count is counted, repeating
// without one is looping, and another mode is a plain timer whose `cycles` is ignored.
kf::Text MatchPreviewEngine::timerHint(kf::TextView content, TimerMode mode,
                                       std::optional<int64_t> cycles) {
  if (mode == TimerMode::alarm || mode == TimerMode::since) return instantTimerHint(content, mode);
  const bool counted = mode == TimerMode::repeating && cycles.has_value();
  const bool looping = mode == TimerMode::repeating && !cycles;
  const kf::TextView trimmed = kf::trimmedView(content);
  if (trimmed.empty()) {
    if (counted) return cyclesHint(*cycles);
    return looping ? kf::tr("Adds a looping timer", "Capture-bar hint")
                   : kf::tr("Adds a timer", "Capture-bar hint");
  }
  const std::optional<std::vector<markup::Phase>> phases = markup::DurationParser::parse(trimmed);
  if (!phases || phases->empty()) {
    // The count is still known when the durations are not, so a counted timer keeps its cycle
    // sentence, while the others quote what was typed.
    return counted ? cyclesHint(*cycles) : unparsedTimerHint(looping, trimmed);
  }
  // A duration too long to be counted in seconds is read as no duration at all.
  const std::optional<kf::Text> list = phaseListText(*phases);
  if (!list) return counted ? cyclesHint(*cycles) : unparsedTimerHint(looping, trimmed);
  if (phases->size() == 1) {
    // With a single phase the counted sentence names the cycles and leaves out the duration; with
    // several phases it carries the list too.
    if (counted) return cyclesHint(*cycles);
    // Dereferencing is sound because phaseListText has already got a text for this same duration;
    // otherwise the function would have returned above.
    return onePhaseTimerHint(looping, *durationText(phases->front().duration),
                             phases->front().name);
  }
  if (counted) return phasedCyclesHint(*cycles, *list);
  const char* note = "Capture-bar hint; the placeholder is a comma-separated list of phases";
  return looping ? kf::trf("Adds a looping phased timer (%@)", note, *list)
                 : kf::trf("Adds a phased timer (%@)", note, *list);
}

kf::Text MatchPreviewEngine::cyclesHint(int64_t count) {
  // One has a sentence of its own, so it does not reach the plural lookup. A count of 3 gives
  // "Adds a timer that repeats 3 times".
  if (count == 1)
    return kf::tr("Adds a timer that runs once", "Capture-bar hint; a repeat count of one");
  return kf::appStrings.trp("Adds a timer that repeats %lld time",
                            "Adds a timer that repeats %lld times",
                            "Capture-bar hint; the placeholder is a cycle count", count);
}

kf::Text MatchPreviewEngine::phasedCyclesHint(int64_t count, kf::TextView phaseList) {
  if (count == 1) {
    return kf::trf("Adds a phased timer that runs once (%@)",
                   "Capture-bar hint; the placeholder is a comma-separated list of phases",
                   phaseList);
  }
  return kf::appStrings.trp("Adds a phased timer that repeats %lld time (%@)",
                            "Adds a phased timer that repeats %lld times (%@)",
                            "Capture-bar hint; the placeholders are a cycle count and a "
                            "comma-separated list of phases",
                            count, phaseList);
}

// Gives hours and minutes from one hour up, and minutes and seconds below that, leaving out parts
// that are zero. So 5400 gives "1 hour 30 minutes", 90 gives "1 minute 30 seconds" and 3725 gives
// "1 hour 2 minutes", without its 5 seconds.
std::optional<kf::Text> MatchPreviewEngine::durationText(double seconds) {
  const std::optional<int64_t> total = roundedTimerSeconds(seconds);
  if (!total) return std::nullopt;
  // Catches negative values and those that round to zero, such as 0.4. Above zero at least one
  // part below applies, so the returned text is not empty.
  if (*total <= 0) return kf::tr("0 seconds", "Zero duration in the capture-bar match preview");
  const char* note = "Duration component; plural on the count";
  std::vector<kf::Text> parts;
  if (*total >= 3600)
    parts.push_back(kf::appStrings.trp("%lld hour", "%lld hours", note, *total / 3600));
  if (*total % 3600 >= 60) {
    parts.push_back(kf::appStrings.trp("%lld minute", "%lld minutes", note, *total % 3600 / 60));
  }
  if (*total < 3600 && *total % 60 != 0) {
    parts.push_back(kf::appStrings.trp("%lld second", "%lld seconds", note, *total % 60));
  }
  kf::Text text;
  for (const kf::Text& part : parts) {
    if (!text.empty()) text += u' ';
    text += part;
  }
  return text;
}

// Supplies the system clock and the current calendar; the overload below takes both as arguments,
// so a caller can fix the moment the hint is worked out for.
kf::Text MatchPreviewEngine::instantTimerHint(kf::TextView content, TimerMode mode) {
  return instantTimerHint(content, mode, kf::systemClock(), kf::Calendar::current());
}

// Runs in steps that each may fail: find the keyword, shape the line, check its header, parse the
// rest, work out the target. A failed step gives the plain sentence without a date.
kf::Text MatchPreviewEngine::instantTimerHint(kf::TextView content, TimerMode mode,
                                              const kf::Clock& clock,
                                              const kf::Calendar& calendar) {
  const std::optional<kf::TextView> keyword = markup::keyword(mode);
  if (!keyword) return instantTimerPlainHint(mode);
  // The line as the capture writes it, under the built-in prefix: the capture shapes the line
  // before the user's prefixes matter.
  const kf::Text prefix =
      markup::PrefixMapping::defaultMapping().prefixForType(markup::ItemType::timer);
  const kf::Text header = prefix + kf::Text(*keyword) + u" ";
  kf::Text shaped = header + kf::Text(content);
  // Read once, so that shaping and targetDate work from the same moment even if midnight passes in
  // between.
  const kf::Date now = clock.now();
  if (!prefix.empty()) {
    kf::Text joined;
    bool first = true;
    // The content may hold several lines; each is shaped by itself and they are joined again with
    // line feeds, none added after the last.
    for (const kf::TextView line : kf::splitLinesLf(shaped)) {
      if (!first) joined += u'\n';
      first = false;
      joined += QuickCaptureService::shapeCapturedLine(line, prefix, now, calendar, clock);
    }
    shaped = std::move(joined);
  }
  // Shaping may have changed the start of the line. The check also guarantees that the substr
  // below starts within the text and cuts off exactly the header.
  if (!kf::TextView(shaped).starts_with(header)) return instantTimerPlainHint(mode);
  const std::optional<markup::TimerInstantSpec> spec =
      markup::TimerInstantParser::parse(kf::TextView(shaped).substr(header.size()));
  if (!spec) return instantTimerPlainHint(mode);
  const std::optional<kf::Date> target =
      markup::TimerInstantParser::targetDate(*spec, mode, now, calendar);
  if (!target) return instantTimerPlainHint(mode);
  // Shows just the fields the shape calls for, although the target is a full date.
  const kf::Text date = kf::formatSkeleton(*target, instantSkeleton(spec->shape));
  if (mode == TimerMode::alarm) {
    return kf::trf("Adds an alarm at %@", "Capture-bar hint; the placeholder is an alarm target",
                   date);
  }
  return kf::trf("Adds a day counter since %@",
                 "Capture-bar hint; the placeholder is a date or time", date);
}

kf::Text MatchPreviewEngine::instantTimerPlainHint(TimerMode mode) {
  // Modes other than alarm read as a day counter, so this suits the two modes timerHint sends to
  // instantTimerHint.
  return mode == TimerMode::alarm ? kf::tr("Adds an alarm", "Capture-bar hint")
                                  : kf::tr("Adds a day counter", "Capture-bar hint");
}

}  // namespace kestrow::capture
