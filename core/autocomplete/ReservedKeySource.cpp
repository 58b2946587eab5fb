/*
 * Completes metadata keys and, for keys with a fixed set of values, those values. Key completion
 * works on a flat table of names and aliases, scores them against the folded query and keeps the
 * best spelling for each canonical key. Value completion looks the key up first and scores only
 * that key's own words. When the folded query is empty, both skip scoring and list their entries
 * in table order up to the limit.
 */
#include "core/autocomplete/ReservedKeySource.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/autocomplete/SuggestionRanking.h"

namespace kestrow::autocomplete {

namespace {

using markup::ReservedMetadataKey;
using ValueCase = ReservedMetadataKey::ValueKind::Case;

// A placeholder for listings whose order is already fixed by the table.
constexpr double unrankedScore = 0;
// Taken off an alias's match score: if a key and its alias both score 200, the alias drops to 175
// and the key's own name is kept.
constexpr double aliasPenalty = 25;

// The label shows the spelling that matched, while the inserted text is the canonical key with its
// equals sign, so accepting an alias writes the canonical name.
Suggestion keySuggestion(const ReservedKeySource::Entry& entry, double score) {
  std::optional<kf::Text> secondary = entry.valueKindHint;
  if (entry.isAlias) {
    secondary = u"alias for " + entry.canonical + u" \u00B7 " + entry.valueKindHint;
  }
  return Suggestion{.insertText = entry.canonical + u"=",
                    .displayLabel = entry.name,
                    .secondaryText = std::move(secondary),
                    .kind = SuggestionKind{SuggestionKind::MetadataKey{}},
                    .score = score};
}

Suggestion valueSuggestion(const kf::Text& value, double score) {
  return Suggestion{.insertText = value,
                    .displayLabel = value,
                    .secondaryText = std::nullopt,
                    .kind = SuggestionKind{SuggestionKind::MetadataValue{}},
                    .score = score};
}

// The values a key takes from a fixed list; empty for every other kind.
std::vector<kf::Text> valueList(const ReservedMetadataKey& key) {
  switch (key.valueKind.kind) {
    case ValueCase::enumOf:
      return key.valueKind.words;
    case ValueCase::boolean:
      // These words are also spelled out in the hint for boolean keys; the two must agree.
      return {u"true", u"false"};
    default:
      return {};
  }
}

// The limit is tested before the cast, since a negative value would become a huge unsigned one.
size_t cutLength(size_t available, int64_t limit) {
  if (limit <= 0) return 0;
  return std::min(available, static_cast<size_t>(limit));
}

}  // namespace

kf::Text ReservedKeySource::valueKindHint(const ReservedMetadataKey::ValueKind& kind) {
  // Without a default case, a compiler can warn when a new kind is not handled here; such a kind
  // would get the empty text at the end.
  switch (kind.kind) {
    case ValueCase::enumOf: {
      kf::Text joined;
      for (const kf::Text& word : kind.words) {
        // The separator goes before every word but the first, so the words low and high give "low
        // / high".
        if (!joined.empty()) joined += u" / ";
        joined += word;
      }
      return joined;
    }
    case ValueCase::commaList:
      return u"comma-separated list";
    case ValueCase::scalar:
      return u"text";
    case ValueCase::integer:
      return u"number";
    case ValueCase::boolean:
      return u"true / false";
    case ValueCase::date:
      return u"date \u2014 today / tomorrow / 2026-05-15";
    case ValueCase::duration:
      return u"duration \u2014 30m / 1h 30min / 2d";
    case ValueCase::alarm:
      return u"date or offset \u2014 -1h / 2026-05-20T09:00";
    case ValueCase::recurrence:
      return u"daily / weekly / monthly / yearly";
    case ValueCase::url:
      return u"URL";
  }
  return {};
}

const std::vector<ReservedKeySource::Entry>& ReservedKeySource::entries() {
  static const std::vector<Entry> table = [] {
    std::vector<Entry> result;
    for (const ReservedMetadataKey& key : ReservedMetadataKey::all()) {
      const kf::Text hint = valueKindHint(key.valueKind);
      // The canonical name is stored ahead of its aliases, so it claims the key's slot first and
      // wins ties. All spellings of a key carry the same hint.
      result.push_back(
          {.name = key.key, .canonical = key.key, .isAlias = false, .valueKindHint = hint});
      for (const kf::Text& alias : key.aliases) {
        result.push_back(
            {.name = alias, .canonical = key.key, .isAlias = true, .valueKindHint = hint});
      }
    }
    return result;
  }();
  return table;
}

std::vector<Suggestion> ReservedKeySource::suggestions(kf::TextView query, int64_t limit) const {
  const kf::Text folded = normalizeSearchKey(query);
  // This has to come before the cast to size_t in the loop below.
  if (limit <= 0) return {};
  if (folded.empty()) {
    std::vector<Suggestion> result;
    for (const Entry& entry : entries()) {
      if (result.size() == static_cast<size_t>(limit)) break;
      // Aliases are left out here so that a key is not listed again under its other names.
      if (!entry.isAlias) result.push_back(keySuggestion(entry, unrankedScore));
    }
    return result;
  }
  std::vector<Suggestion> kept;
  // Canonical key -> position in `kept`.
  std::unordered_map<kf::Text, size_t> keys;
  for (const Entry& entry : entries()) {
    auto score = sharedTierScore(entry.name, folded);
    if (!score) continue;
    // The penalty must be applied before the comparison below, or an alias could displace its key
    // with an undiminished score.
    if (entry.isAlias) *score -= aliasPenalty;
    Suggestion suggestion = keySuggestion(entry, *score);
    // The index stored for a new key is the one its suggestion takes in the push that follows; for
    // a known key the existing index is returned.
    const auto [found, isNew] = keys.try_emplace(entry.canonical, kept.size());
    if (isNew) {
      kept.push_back(std::move(suggestion));
    } else if (suggestion.score > kept[found->second].score) {
      kept[found->second] = std::move(suggestion);
    }
  }
  return rankedSuggestions(std::move(kept), limit);
}

std::vector<Suggestion> EnumValueSource::suggestions(kf::TextView key, kf::TextView query,
                                                     int64_t limit) const {
  const auto reserved = ReservedMetadataKey::lookup(key);
  // An unknown key yields nothing. A key whose kind has no fixed words gets an empty list and ends
  // up with no suggestions as well.
  if (!reserved) return {};
  const std::vector<kf::Text> values = valueList(*reserved);
  const kf::Text folded = normalizeSearchKey(query);
  if (folded.empty()) {
    std::vector<Suggestion> result;
    // With two values and a limit of 5 this gives 2; with a limit of 0 or less it gives 0.
    const size_t kept = cutLength(values.size(), limit);
    for (size_t i = 0; i < kept; ++i) result.push_back(valueSuggestion(values[i], unrankedScore));
    return result;
  }
  std::vector<Suggestion> scored;
  // Values have no aliases, so each match becomes its own suggestion and no grouping is needed.
  for (const kf::Text& value : values) {
    if (const auto score = sharedTierScore(value, folded)) {
      scored.push_back(valueSuggestion(value, *score));
    }
  }
  return rankedSuggestions(std::move(scored), limit);
}

}  // namespace kestrow::autocomplete
