/*
 * Splits a duration text at commas and reads each piece as a phase, trying number-unit terms
 * first, then a bare number of minutes, then, where allowed, minutes with a name. One piece that
 * fails rejects the whole text. The two summing functions go through the same parse with named
 * minutes rejected, so «5 tea» fails there while «5m tea» counts. formatClock goes the other way,
 * from seconds to text.
 */
#include "core/markup/DurationParser.h"

#include <cmath>
#include <cstdint>
#include <functional>

#include "platform/base/CaseFold.h"
#include "platform/base/Number.h"
#include "platform/base/Regex.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {
namespace DurationParser {
namespace {

// A number, optional blanks and a unit word that must be followed by whitespace, a digit or
// the end (so «25mwork» is no term while «1h30m» is two).
const kf::Regex* unitPattern() {
  // The lookahead consumes nothing, so in «1h30m» the "3" that ends the first term still starts
  // the second.
  static const auto pattern = kf::Regex::compile(
      u"(\\d+\\.?\\d*)\\s*(hours?|hrs?|h|minutes?|mins?|m|seconds?|secs?|s)(?=\\s|\\d|$)",
      kf::RegexOptions{.caseInsensitive = true});
  return pattern ? &*pattern : nullptr;
}

// A whole segment that is a number, blanks and a name: «5 tea».
const kf::Regex* namedMinutesPattern() {
  static const auto pattern = kf::Regex::compile(u"^(\\d+\\.?\\d*)\\s+(.+)$");
  return pattern ? &*pattern : nullptr;
}

kf::TextView slice(kf::TextView text, kf::Range range) {
  return text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

// Minutes as seconds, when the number is positive and the product finite.
std::optional<double> minutesToSeconds(std::optional<double> minutes) {
  // The negated comparison refuses a NaN along with zero and negative numbers.
  if (!minutes || !(*minutes > 0)) return std::nullopt;
  const double seconds = *minutes * 60;
  if (!std::isfinite(seconds)) return std::nullopt;
  return seconds;
}

bool hasNonWhitespace(kf::TextView text) {
  for (const kf::Range range : kf::graphemeRanges(text)) {
    if (!kf::isWhitespaceCharacter(slice(text, range))) return true;
  }
  return false;
}

std::optional<kf::Text> nonEmpty(kf::Text text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Yields at least one piece, empty ones included: «5m,» gives "5m" and an empty piece, and that
// empty piece makes the whole parse fail.
std::vector<kf::TextView> splitAtCommas(kf::TextView text) {
  std::vector<kf::TextView> pieces;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(u',', start);
    if (comma == kf::TextView::npos) break;
    pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<Phase> parseSegment(kf::TextView segment, NamedMinutes namedMinutes) {
  // Refused before any number is read, so a sign never reaches the numeric readings below.
  if (segment.empty() || segment.front() == u'-') return std::nullopt;
  if (auto phase = parsePhase(segment)) return phase;
  // «90» has no unit, so parsePhase returns nothing and the number counts as minutes: 90 * 60 =
  // 5400 seconds.
  if (auto seconds = minutesToSeconds(kf::parseDoubleC(segment))) {
    return Phase{.duration = *seconds, .name = std::nullopt};
  }
  if (namedMinutes == NamedMinutes::rejected || namedMinutesPattern() == nullptr) {
    return std::nullopt;
  }
  const auto match = namedMinutesPattern()->firstMatch(segment);
  if (!match) return std::nullopt;
  // Group 1 is the number and group 2 the name: «2.5 tea» gives 150 seconds named "tea".
  const auto seconds = minutesToSeconds(kf::parseDoubleC(slice(segment, match->group(1))));
  if (!seconds) return std::nullopt;
  return Phase{.duration = *seconds,
               .name = nonEmpty(kf::trimmed(slice(segment, match->group(2))))};
}

std::optional<double> sumOf(const std::vector<Phase>& phases) {
  double total = 0;
  for (const Phase& phase : phases) total += phase.duration;
  // Each phase is finite by itself, but adding several huge ones can still overflow to infinity,
  // so the sum is checked again.
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  return total;
}

}  // namespace

std::optional<std::vector<Phase>> parse(kf::TextView text, NamedMinutes namedMinutes) {
  std::vector<Phase> phases;
  for (const kf::TextView piece : splitAtCommas(text)) {
    auto phase = parseSegment(kf::trimmedView(piece), namedMinutes);
    if (!phase) return std::nullopt;
    phases.push_back(std::move(*phase));
  }
  if (phases.empty()) return std::nullopt;
  return phases;
}

std::optional<double> totalSeconds(kf::TextView text) {
  const auto phases = parse(text, NamedMinutes::rejected);
  if (!phases) return std::nullopt;
  return sumOf(*phases);
}

std::optional<std::vector<double>> segmentDurations(kf::TextView text) {
  std::vector<double> sums;
  for (const kf::TextView piece : splitAtCommas(text)) {
    // The piece holds no comma any more, so a successful parse gives exactly one phase and the sum
    // is its duration.
    const auto phases = parse(kf::trimmedView(piece), NamedMinutes::rejected);
    if (!phases) return std::nullopt;
    const auto sum = sumOf(*phases);
    if (!sum) return std::nullopt;
    sums.push_back(*sum);
  }
  if (sums.empty()) return std::nullopt;
  return sums;
}

kf::Text formatClock(double seconds) {
  // 60.2 rounds up to 61 and shows "1:01"; 3661 shows "1:01:01".
  double whole = std::ceil(seconds);
  // Not a number and negative values read as zero; the clamp keeps the cast defined.
  if (!(whole > 0)) whole = 0;
  // The limit sits just under the largest 64-bit value, about 9.223e18, which as a double would
  // round up to 2^63 and fall outside the range.
  if (whole >= 9.2e18) whole = 9.2e18;
  const auto total = static_cast<long long>(whole);
  if (total >= 3600) {
    return kf::toUtf16(
        kf::formatC("%lld:%02lld:%02lld", total / 3600, (total % 3600) / 60, total % 60));
  }
  return kf::toUtf16(kf::formatC("%lld:%02lld", (total % 3600) / 60, total % 60));
}

std::optional<Phase> parsePhase(kf::TextView segment) {
  if (unitPattern() == nullptr) return std::nullopt;
  const auto matches = unitPattern()->allMatches(segment);
  // The first term must open the segment: «tea 5m» has a match, but not at position 0, and is
  // refused.
  if (matches.empty() || matches.front().range.location != 0) return std::nullopt;

  double total = 0;
  // Marks the end of the last accepted term, and the name is whatever follows it. «1h 30m read»
  // adds 3600 and 1800, and leaves « read» to be trimmed.
  int64_t cursor = 0;
  for (const kf::RegexMatch& match : matches) {
    const kf::TextView gap = segment.substr(static_cast<size_t>(cursor),
                                            static_cast<size_t>(match.range.location - cursor));
    // A term after a word belongs to the name: «25m read 2 hours» is named «read 2 hours».
    if (hasNonWhitespace(gap)) break;
    const auto number = kf::parseDoubleC(slice(segment, match.group(1)));
    if (!number) return std::nullopt;
    total += *number * unitSeconds(slice(segment, match.group(2)));
    cursor = match.range.end();
  }
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;

  const kf::TextView rest = segment.substr(static_cast<size_t>(cursor));
  if (!rest.empty()) {
    const kf::Range first = kf::graphemeRanges(rest).front();
    // The pattern lets a digit follow a term, so «25m5tea» arrives here with «5tea» left over. A
    // name must be set off by whitespace, so nothing is returned.
    if (!kf::isWhitespaceCharacter(slice(rest, first))) return std::nullopt;
  }
  return Phase{.duration = total, .name = nonEmpty(kf::trimmed(rest))};
}

double unitSeconds(kf::TextView unit) {
  // Lowercasing lets one list serve the case-insensitive pattern. A unit word added to the pattern
  // must be added here too, or its terms count as 0 seconds.
  const kf::Text word = kf::lowerPosix(unit);
  for (const char16_t* hour : {u"h", u"hr", u"hrs", u"hour", u"hours"}) {
    if (word == hour) return 3600;
  }
  for (const char16_t* minute : {u"m", u"min", u"mins", u"minute", u"minutes"}) {
    if (word == minute) return 60;
  }
  for (const char16_t* second : {u"s", u"sec", u"secs", u"second", u"seconds"}) {
    if (word == second) return 1;
  }
  return 0;
}

}  // namespace DurationParser
}  // namespace kestrow::markup

size_t std::hash<kestrow::markup::Phase>::operator()(
    const kestrow::markup::Phase& phase) const noexcept {
  // Zero and negative zero are equal phases, so they must hash alike.
  const double duration = phase.duration == 0 ? 0.0 : phase.duration;
  size_t seed = std::hash<double>{}(duration);
  // An unnamed phase mixes in a constant, as there is no text to hash.
  const size_t nameHash = phase.name ? std::hash<kf::Text>{}(*phase.name) : 0x9e3779b9U;
  seed ^= nameHash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}
