/*
 * Reads the text of a repeat rule into a frequency, an interval and an optional end date. parse()
 * cuts the text at the " until " marker, hands the left part to readRule() and the right part to
 * parseUntilDate(). The two halves fail independently: an unreadable end date leaves the rule in
 * place, and an unreadable rule still keeps its end date.
 */
#include "core/markup/MetadataRecurrence.h"

#include <vector>

#include "platform/base/CaseFold.h"
#include "platform/base/Iso8601.h"
#include "platform/base/Number.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {
namespace {

using Frequency = MetadataRecurrence::Frequency;

constexpr kf::TextView untilMarker = u" until ";

// Splits at U+0020 only: a tab is part of a word, so «every\t2 weeks» is two words.
std::vector<kf::TextView> words(kf::TextView text) {
  std::vector<kf::TextView> result;
  size_t start = 0;
  for (size_t index = 0; index <= text.size(); ++index) {
    // The loop runs one step past the end so that the last word is closed here too. The length
    // check skips the empty words between repeated spaces.
    if (index == text.size() || text[index] == u' ') {
      if (index > start) result.push_back(text.substr(start, index - start));
      start = index + 1;
    }
  }
  return result;
}

struct Rule {
  std::optional<Frequency> frequency;
  int64_t interval = 1;
};

Rule readRule(kf::TextView ruleText) {
  const kf::Text lowered = kf::lowerDefault(ruleText);
  // The words are views into the lower-cased copy, so that copy has to outlive them.
  const std::vector<kf::TextView> parts = words(lowered);
  if (parts.size() == 1)
    return Rule{.frequency = MetadataRecurrence::frequencyFromRawValue(parts[0])};
  if (parts.empty() || parts[0] != u"every") return Rule{};
  if (parts.size() == 2) return Rule{.frequency = MetadataRecurrence::frequencyForUnit(parts[1])};
  if (parts.size() == 3) {
    const auto interval = kf::parseInt64(parts[1]);
    const auto frequency = MetadataRecurrence::frequencyForUnit(parts[2]);
    // A zero, negative or unreadable count, as in «every 0 days», drops the whole rule: no
    // frequency and the default interval of 1.
    if (interval && *interval > 0 && frequency) {
      return Rule{.frequency = frequency, .interval = *interval};
    }
  }
  return Rule{};
}

}  // namespace

MetadataRecurrence MetadataRecurrence::parse(kf::TextView text) {
  MetadataRecurrence result{.rawValue = kf::Text(text)};
  const kf::TextView trimmed = kf::trimmedView(text);
  if (trimmed.empty()) return result;

  // The marker is found in the lower-cased text but cut from the original, at the same
  // character (not code unit) offsets, so the end date keeps the case it was written in even
  // where lower-casing changes lengths.
  const kf::Text lowered = kf::lowerDefault(trimmed);
  // The marker needs a space on both sides. In trimmed «weekly until» the last space is gone, so
  // nothing is cut, and the two words left match no rule.
  const kf::Range marker = kf::findLiteral(lowered, untilMarker);
  kf::Text ruleText(trimmed);
  if (marker.isFound()) {
    const kf::TextView loweredView(lowered);
    const int64_t startChars =
        kf::charCount(loweredView.substr(0, static_cast<size_t>(marker.location)));
    const int64_t endChars =
        kf::charCount(loweredView.substr(0, static_cast<size_t>(marker.end())));
    // In «weekly until 2025-12-31» the marker covers characters 6 to 13, which leaves «weekly» as
    // the rule and «2025-12-31» as the date.
    const auto cutStart = static_cast<size_t>(kf::offsetAfterChars(trimmed, startChars));
    const auto cutEnd = static_cast<size_t>(kf::offsetAfterChars(trimmed, endChars));
    ruleText = kf::trimmed(trimmed.substr(0, cutStart));
    result.untilDate = parseUntilDate(kf::trimmedView(trimmed.substr(cutEnd)));
  }
  const Rule rule = readRule(ruleText);
  result.frequency = rule.frequency;
  result.interval = rule.interval;
  return result;
}

kf::Text rawValue(Frequency frequency) {
  switch (frequency) {
    case Frequency::daily:
      return u"daily";
    case Frequency::weekly:
      return u"weekly";
    case Frequency::monthly:
      return u"monthly";
    case Frequency::yearly:
      return u"yearly";
  }
  return u"daily";
}

std::optional<Frequency> MetadataRecurrence::frequencyFromRawValue(kf::TextView raw) {
  for (const Frequency frequency : allFrequencies) {
    if (raw == markup::rawValue(frequency)) return frequency;
  }
  return std::nullopt;
}

std::optional<Frequency> MetadataRecurrence::frequencyForUnit(kf::TextView unit) {
  if (unit == u"day" || unit == u"days") return Frequency::daily;
  if (unit == u"week" || unit == u"weeks") return Frequency::weekly;
  if (unit == u"month" || unit == u"months") return Frequency::monthly;
  if (unit == u"year" || unit == u"years") return Frequency::yearly;
  return std::nullopt;
}

std::optional<kf::Date> MetadataRecurrence::parseUntilDate(kf::TextView text) {
  const std::string utf8 = kf::toUtf8(text);
  // The date-time form is tried first; a text without a time falls through to the full-date
  // reader.
  if (auto date = kf::parseIso8601(utf8)) return date;
  return kf::parseIsoFullDate(utf8);
}

}  // namespace kestrow::markup
