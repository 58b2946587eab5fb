/*
 * Turns the worded instant of a timer line into digits. shapeCapturedLine picks the keyword, lets
 * the date detector read the phrase after it, moves the instant into the given calendar with
 * rebaseToCalendar, writes it with formatTimerInstant and puts the words from labelOutsideMatch
 * behind it. A step that cannot go on gives back the line as it came, so no captured text is lost.
 * The functions keep no state besides the patterns, which are compiled once on first use.
 */
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/capture/QuickCaptureService.h"
#include "core/markup/MetadataDueDate.h"
#include "core/markup/TimerInstantParser.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Regex.h"
#include "platform/base/Whitespace.h"

namespace kestrow::capture {

namespace {

// Tests the shape only: "2024/3/5" matches, and so would a month of 99. Callers use it on a phrase
// the detector has already turned into a date.
const kf::Regex& dateOnlyPattern() {
  static const kf::Regex pattern =
      *kf::Regex::compile(u"^[0-9]{4}[-/][0-9]{1,2}[-/][0-9]{1,2}$");
  return pattern;
}

const kf::Regex& clockTimePattern() {
  // The non-digit on either side keeps longer runs of digits out: "at 9:30" matches, "123:45" and
  // "12:345" do not.
  static const kf::Regex pattern = *kf::Regex::compile(u"(^|[^0-9])[0-9]{1,2}:[0-9]{2}([^0-9]|$)");
  return pattern;
}

const kf::Regex& meridiemPattern() {
  // The letter check after am or pm keeps longer words out: "3PM" matches, "5amp" does not.
  static const kf::Regex pattern =
      *kf::Regex::compile(u"[0-9](am|pm)([^A-Za-z]|$)", kf::RegexOptions{.caseInsensitive = true});
  return pattern;
}

bool startsWith(kf::TextView text, kf::TextView head) {
  return text.size() >= head.size() && text.substr(0, head.size()) == head;
}

// Spaces and tabs only: a captured line holds no line breaks.
kf::TextView trimmedSpacesAndTabs(kf::TextView text) {
  const auto isBlank = [](char16_t unit) { return unit == u' ' || unit == u'\t'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

kf::Text QuickCaptureService::shapeCapturedLine(kf::TextView line, kf::TextView timerPrefix,
                                                kf::Date now, const kf::Calendar& calendar,
                                                const kf::Clock& clock) {
  const kf::Text unchanged(line);
  // The trailing space is part of the head, so a line that ends right after the keyword, or goes
  // on with more letters, is not taken for a timer line.
  const kf::Text sinceHead = kf::Text(timerPrefix) + kf::Text(markup::TimerModeVocabulary::sinceKeyword) + u" ";
  const kf::Text alarmHead = kf::Text(timerPrefix) + kf::Text(markup::TimerModeVocabulary::alarmKeyword) + u" ";
  const bool isSince = startsWith(line, sinceHead);
  if (!isSince && !startsWith(line, alarmHead)) return unchanged;
  const kf::Text& head = isSince ? sinceHead : alarmHead;
  const kf::TextView rest = line.substr(head.size());

  // An instant already in written form must not reach the detector, which could read it
  // differently.
  if (markup::TimerInstantParser::parse(rest)) return unchanged;
  // Exact match, for "since" only; "now" after the alarm keyword goes on to the detector. The
  // caller's `now` is used here, not `clock`.
  if (isSince && rest == u"now") {
    const auto written = formatTimerInstant(now, true, calendar);
    return written ? head + *written : unchanged;
  }

  const kf::Text phrase(trimmedSpacesAndTabs(rest));
  const markup::MetadataDateContext context{.clock = &clock};
  const auto detected = markup::MetadataDueDate::parseWithDetectorRange(phrase, context);
  if (!detected) return unchanged;

  kf::Date instant = detected->date;
  // These instants were read in the system's time zone. Without the move, a 9:00 read at UTC+2
  // would be written as 07:00 for a UTC calendar.
  if (detected->detectorRange || dateOnlyPattern().matchesWhole(phrase)) {
    instant = rebaseToCalendar(instant, calendar);
  }

  bool includeTime = true;
  if (const auto fields = calendar.components(instant); fields && fields->hour == 12 &&
                                                       fields->minute == 0) {
    // Noon is how a day without a time reads: written only when the phrase names a time.
    includeTime = clockTimePattern().firstMatch(phrase).has_value() ||
                  meridiemPattern().firstMatch(phrase).has_value();
  }
  const auto written = formatTimerInstant(instant, includeTime, calendar);
  if (!written) return unchanged;

  // The range counts units of `phrase`, so the label must be cut from that trimmed copy and not
  // from `rest`. If "tomorrow 9:00" is matched in "tomorrow 9:00 call bank", the label is "call
  // bank" and follows the digits.
  const kf::Text label = labelOutsideMatch(phrase, detected->detectorRange);
  kf::Text shaped = head + *written;
  if (!label.empty()) shaped += u" " + label;
  return shaped;
}

std::optional<kf::Text> QuickCaptureService::formatTimerInstant(kf::Date date, bool includeTime,
                                                                const kf::Calendar& calendar) {
  const auto fields = calendar.components(date);
  if (!fields) return std::nullopt;
  // Five ints of up to 11 characters, four separators and the terminator need 60 bytes at most.
  char buffer[64];
  if (includeTime) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", fields->year, fields->month,
                  fields->day, fields->hour, fields->minute);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", fields->year, fields->month,
                  fields->day);
  }
  return kf::toUtf16(buffer);
}

// Keeps the wall-clock reading and changes the instant: the fields are read in the system's zone
// and composed again in `calendar`. If either step fails, the date comes back untouched.
kf::Date QuickCaptureService::rebaseToCalendar(kf::Date date, const kf::Calendar& calendar) {
  const kf::Calendar system = kf::Calendar::gregorian(kf::TimeZone::current());
  const auto fields = system.components(date);
  if (!fields) return date;
  // The fields carry whole seconds, so the fraction is added back at the end. Using floor keeps it
  // from 0 up to 1 before the reference date too: -1.25 gives 0.75.
  const double fraction =
      date.secondsSinceReference - std::floor(date.secondsSinceReference);
  const auto composed = calendar.date(fields->year, fields->month, fields->day, fields->hour,
                                      fields->minute, fields->second);
  if (!composed) return date;
  return kf::Date{.secondsSinceReference = composed->secondsSinceReference + fraction};
}

kf::Text QuickCaptureService::labelOutsideMatch(kf::TextView text,
                                                const std::optional<kf::Range>& matchRange) {
  // Checked before the casts below, where a negative number would turn into a huge size_t.
  if (!matchRange || !matchRange->isFound() || matchRange->location < 0 ||
      matchRange->length < 0 ||
      matchRange->end() > static_cast<int64_t>(text.size())) {
    return {};
  }
  // The added space keeps the words on both sides of the match from running together; extra blanks
  // disappear in the loop below.
  const kf::Text joined = kf::Text(text.substr(0, static_cast<size_t>(matchRange->location))) +
                          u" " + kf::Text(text.substr(static_cast<size_t>(matchRange->end())));
  kf::Text label;
  kf::Text word;
  const auto flush = [&] {
    if (word.empty()) return;
    if (!label.empty()) label += u' ';
    label += word;
    word.clear();
  };
  for (const char16_t unit : joined) {
    if (kf::isWhitespaceOrNewline(unit)) {
      flush();
    } else {
      word += unit;
    }
  }
  // The last word has no blank after it to trigger the flush in the loop.
  flush();
  return label;
}

}  // namespace kestrow::capture
