/*
 * Adds up the day terms of a duration text itself and hands what is left to the timer duration
 * reader.
 */
#include "core/markup/MetadataDuration.h"

#include "core/markup/DurationParser.h"
#include "platform/base/Number.h"
#include "platform/base/Regex.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {
namespace {

// Compiled once; if that fails, `parseSeconds` reads nothing. The lookahead wants a space, digit
// or end after the unit without consuming it, so «1d12h» yields the term «1d» and «2dx» yields
// none.
const kf::Regex* dayTermPattern() {
  static const auto pattern = kf::Regex::compile(u"(\\d+\\.?\\d*)\\s*(days?|d)(?=\\s|\\d|$)",
                                                 kf::RegexOptions{.caseInsensitive = true});
  return pattern ? &*pattern : nullptr;
}

}  // namespace

MetadataDuration MetadataDuration::fromRawValue(kf::TextView rawValue) {
  return MetadataDuration{.seconds = parseSeconds(rawValue), .rawValue = kf::Text(rawValue)};
}

std::optional<double> MetadataDuration::parseSeconds(kf::TextView text) {
  const kf::TextView trimmed = kf::trimmedView(text);
  if (trimmed.empty() || trimmed.front() == u'-' || dayTermPattern() == nullptr) {
    return std::nullopt;
  }
  double dayTotal = 0;
  kf::Text rest(trimmed);
  const auto matches = dayTermPattern()->allMatches(trimmed);
  // From the back, so that removing a term leaves the earlier terms' offsets valid.
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    const kf::Range number = match->group(1);
    if (auto days = kf::parseDoubleC(trimmed.substr(static_cast<size_t>(number.location),
                                                    static_cast<size_t>(number.length)))) {
      dayTotal += *days * 86400.0;
    }
    // Match offsets refer to `trimmed`, of which `rest` began as a copy. For «1d 3h» the day term
    // adds 86400 and leaves «3h», 10800 more, for a total of 97200.
    rest.erase(static_cast<size_t>(match->range.location),
               static_cast<size_t>(match->range.length));
  }
  const kf::Text remainder = kf::trimmed(rest);
  if (!remainder.empty()) {
    if (auto seconds = DurationParser::totalSeconds(remainder)) return dayTotal + *seconds;
  }
  // Reached when nothing is left or the rest does not read; «0d» alone gives nothing.
  if (dayTotal > 0) return dayTotal;
  return std::nullopt;
}

}  // namespace kestrow::markup
