/*
 * Maps the mode words of timer prefixes to TimerMode values and back, and gives each mode a symbol
 * name. One constant table ties words to modes; the keyword lists and knownMode read it, while
 * repeatCount handles a number glued to the repeat word. The item functions first choose between
 * the item's own hint and its block's, then pass the winner to the same lookups, so mode and count
 * come from one hint.
 */
#include "core/markup/TimerMode.h"

namespace kestrow::markup {

namespace {

using Vocabulary = TimerModeVocabulary;

// The order here is the order in which entries and the keyword lists give the words.
constexpr std::array<Vocabulary::Entry, 3> vocabulary{{
    {Vocabulary::repeatKeyword, Vocabulary::Implemented{TimerMode::repeating}},
    {Vocabulary::alarmKeyword, Vocabulary::Implemented{TimerMode::alarm}},
    {Vocabulary::sinceKeyword, Vocabulary::Implemented{TimerMode::since}},
}};

// The hint that decides an item's mode: its own, else its block's.
std::optional<kf::TextView> effectiveHint(std::optional<kf::TextView> own,
                                          std::optional<kf::TextView> parent) {
  // A hint that is present wins even if it names no mode: own «foo» inside a block with «alarm»
  // gives once, not alarm.
  return own ? own : parent;
}

}  // namespace

std::optional<kf::TextView> keyword(TimerMode mode) {
  // There is no default case, so a compiler that warns about unhandled enum values can point here
  // when a mode is added. The return after the switch covers values outside the enum.
  switch (mode) {
    case TimerMode::once:
      return std::nullopt;
    case TimerMode::repeating:
      return Vocabulary::repeatKeyword;
    case TimerMode::alarm:
      return Vocabulary::alarmKeyword;
    case TimerMode::since:
      return Vocabulary::sinceKeyword;
  }
  return std::nullopt;
}

std::string_view symbolName(TimerMode mode) {
  switch (mode) {
    case TimerMode::once:
      return "timer";
    case TimerMode::repeating:
      return "repeat";
    case TimerMode::alarm:
      return "alarm";
    case TimerMode::since:
      return "hourglass";
  }
  return "timer";
}

std::span<const Vocabulary::Entry> Vocabulary::entries() { return vocabulary; }

const std::vector<kf::TextView>& Vocabulary::implementedKeywords() {
  // Built on the first call and kept for the rest of the program, so callers may hold on to the
  // reference.
  static const std::vector<kf::TextView> keywords = [] {
    std::vector<kf::TextView> result;
    for (const Entry& entry : vocabulary) {
      if (std::holds_alternative<Implemented>(entry.status)) result.push_back(entry.keyword);
    }
    return result;
  }();
  return keywords;
}

const std::vector<kf::TextView>& Vocabulary::reservedKeywords() {
  static const std::vector<kf::TextView> keywords = [] {
    std::vector<kf::TextView> result;
    for (const Entry& entry : vocabulary) {
      if (std::holds_alternative<Reserved>(entry.status)) result.push_back(entry.keyword);
    }
    return result;
  }();
  return keywords;
}

std::optional<int> Vocabulary::repeatCount(std::optional<kf::TextView> hint) {
  if (!hint || !hint->starts_with(repeatKeyword)) return std::nullopt;
  // For «repeat12» this is «12», counted as 1 and then 12. The bare word leaves nothing and so has
  // no count.
  const kf::TextView digits = hint->substr(repeatKeyword.size());
  // Up to four ASCII digits without a leading zero; anything else (even one non-ASCII
  // unit) is no count.
  if (digits.empty() || digits.size() > 4 || digits[0] < u'1' || digits[0] > u'9') {
    return std::nullopt;
  }
  int count = 0;
  for (const char16_t unit : digits) {
    if (unit < u'0' || unit > u'9') return std::nullopt;
    count = count * 10 + (unit - u'0');
  }
  return count;
}

std::optional<TimerMode> Vocabulary::knownMode(std::optional<kf::TextView> hint) {
  if (!hint) return std::nullopt;
  // Counted forms are tried first because the table matches whole words only: «repeat3» equals no
  // entry. Bare «repeat» has no count and is found in the table, while «repeat0» fails both ways.
  if (repeatCount(hint)) return TimerMode::repeating;
  for (const Entry& entry : vocabulary) {
    if (entry.keyword != *hint) continue;
    if (const auto* implemented = std::get_if<Implemented>(&entry.status)) {
      return implemented->mode;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

TimerMode Vocabulary::modeForKeyword(std::optional<kf::TextView> hint) {
  return knownMode(hint).value_or(TimerMode::once);
}

TimerMode Vocabulary::itemTimerMode(ItemType type, std::optional<kf::TextView> ownHint,
                                    std::optional<kf::TextView> parentBlockHint) {
  if (type != ItemType::timer) return TimerMode::once;
  return modeForKeyword(effectiveHint(ownHint, parentBlockHint));
}

std::optional<int> Vocabulary::itemRepeatCount(ItemType type, std::optional<kf::TextView> ownHint,
                                               std::optional<kf::TextView> parentBlockHint) {
  if (type != ItemType::timer) return std::nullopt;
  return repeatCount(effectiveHint(ownHint, parentBlockHint));
}

}  // namespace kestrow::markup
