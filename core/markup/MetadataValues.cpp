/*
 * Turns metadata entries into pairs and free-form lines, each kept either unscoped or under a
 * lower-cased scope, and answers typed questions about them. The parsers feed a Collector, which
 * sorts the segments into four lists and finishes in normalized(), where repeated keys collapse to
 * the last value. The getters read unscoped pairs only, so a scope's pairs have to be folded in
 * with resolvedForScope() before they count. Methods that combine or remove return a new value and
 * leave this one unchanged.
 */
#include "core/markup/MetadataValues.h"

#include <unordered_map>

#include "core/markup/ProcessedItem.h"
#include "platform/base/CaseFold.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {
namespace {

using Semantic = ReservedMetadataKey::Semantic;

// The form two keys are compared by: canonical key under canonical equivalence.
kf::Text keyIdentity(kf::TextView key) { return kf::nfc(ReservedMetadataKey::canonicalKey(key)); }

// Empty pieces are kept, so n separators give n + 1 pieces: «a,,b» gives «a», «» and «b». Callers
// drop the blanks themselves. The pieces are views and are valid only as long as the text.
std::vector<kf::TextView> splitAt(kf::TextView text, char16_t separator) {
  std::vector<kf::TextView> pieces;
  size_t start = 0;
  while (true) {
    const size_t found = text.find(separator, start);
    if (found == kf::TextView::npos) break;
    pieces.push_back(text.substr(start, found - start));
    start = found + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// «key=value» with a non-empty key: the trimmed key (case kept) and trimmed value.
std::optional<MetadataPair> readPair(kf::TextView segment) {
  // The first "=" splits, so later ones belong to the value: «url=x?a=b» has the value «x?a=b». An
  // empty value is accepted, an empty key is not.
  const size_t equals = segment.find(u'=');
  if (equals == kf::TextView::npos) return std::nullopt;
  kf::Text key = kf::trimmed(segment.substr(0, equals));
  if (key.empty()) return std::nullopt;
  return MetadataPair{.key = std::move(key), .value = kf::trimmed(segment.substr(equals + 1))};
}

template <class T>
std::vector<T> concatenated(const std::vector<T>& first, const std::vector<T>& second) {
  std::vector<T> result = first;
  result.insert(result.end(), second.begin(), second.end());
  return result;
}

// Returns a copy, empty for an unknown scope. Looking it up with find() works on a const map and
// adds no empty entry.
template <class T>
std::vector<T> listUnder(const std::map<kf::Text, std::vector<T>>& map, const kf::Text& key) {
  const auto found = map.find(key);
  return found == map.end() ? std::vector<T>{} : found->second;
}

}  // namespace

const MetadataValues& MetadataValues::empty() {
  static const MetadataValues value;
  return value;
}

// Each scope is deduplicated on its own, so a key may stand both unscoped and in a scope until the
// two are joined. Free-form lines keep their duplicates. Scope names are taken as they are; they
// must arrive lower-cased, because lookups lower-case the scope they are given.
MetadataValues MetadataValues::normalized(
    std::vector<MetadataPair> pairs, std::vector<kf::Text> freeform,
    std::map<kf::Text, std::vector<MetadataPair>> scopedPairs,
    std::map<kf::Text, std::vector<kf::Text>> scopedFreeform) {
  for (auto& [scope, list] : scopedPairs) list = dedupedPairs(std::move(list));
  return MetadataValues{.pairs = dedupedPairs(std::move(pairs)),
                        .freeform = std::move(freeform),
                        .scopedPairs = std::move(scopedPairs),
                        .scopedFreeform = std::move(scopedFreeform)};
}

// Splits only when at least two non-blank pieces remain and every one is a pair; otherwise the
// caller keeps the text whole. «a=1; b=2» gives two segments, while «a=1; see b» stays one text
// and is later read as key «a» with the value «1; see b».
std::optional<std::vector<kf::Text>> MetadataValues::splitSegments(kf::TextView text) {
  if (text.find(u';') == kf::TextView::npos) return std::nullopt;
  std::vector<kf::Text> segments;
  for (const kf::TextView piece : splitAt(text, u';')) {
    kf::Text segment = kf::trimmed(piece);
    if (!segment.empty()) segments.push_back(std::move(segment));
  }
  if (segments.size() < 2) return std::nullopt;
  for (const kf::Text& segment : segments) {
    if (!readPair(segment)) return std::nullopt;
  }
  return segments;
}

// Collects pairs and free-form segments entry by entry, so callers can feed entries straight
// from where they live without building a list first.
class MetadataValues::Collector {
 public:
  void add(const std::optional<kf::Text>& rawScope, kf::TextView text) {
    // Lower-casing here makes scopes that differ only in case share one list. No scope is not the
    // same as an empty scope text, which still files under the scoped lists.
    const std::optional<kf::Text> scope =
        rawScope ? std::optional<kf::Text>(kf::lowerDefault(*rawScope)) : std::nullopt;
    const std::vector<kf::Text> segments =
        splitSegments(text).value_or(std::vector<kf::Text>{kf::Text(text)});
    for (const kf::Text& rawSegment : segments) {
      // Split segments are already trimmed, but a text kept whole is not, and a blank one must not
      // become a free-form line.
      kf::Text segment = kf::trimmed(rawSegment);
      if (segment.empty()) continue;
      if (auto pair = readPair(segment)) {
        (scope ? scopedPairs_[*scope] : pairs_).push_back(std::move(*pair));
      } else {
        (scope ? scopedFreeform_[*scope] : freeform_).push_back(std::move(segment));
      }
    }
  }

  // Moves the lists out, so it can be called only on an expiring collector, which is spent
  // afterwards.
  MetadataValues finish() && {
    return normalized(std::move(pairs_), std::move(freeform_), std::move(scopedPairs_),
                      std::move(scopedFreeform_));
  }

 private:
  std::vector<MetadataPair> pairs_;
  std::vector<kf::Text> freeform_;
  std::map<kf::Text, std::vector<MetadataPair>> scopedPairs_;
  std::map<kf::Text, std::vector<kf::Text>> scopedFreeform_;
};

MetadataValues MetadataValues::parse(const std::vector<MetadataEntry>& entries) {
  Collector collector;
  for (const MetadataEntry& entry : entries) collector.add(entry.scope, entry.text);
  return std::move(collector).finish();
}

MetadataValues MetadataValues::fromItems(std::span<const ProcessedItem> items) {
  Collector collector;
  for (const ProcessedItem& item : items) {
    // The item's language hint serves as the scope of its entry.
    if (item.type == ItemType::metadata) collector.add(item.languageHint(), item.content);
  }
  return std::move(collector).finish();
}

MetadataValues MetadataValues::parseLines(const std::vector<kf::Text>& lines) {
  std::vector<MetadataEntry> entries;
  entries.reserve(lines.size());
  for (const kf::Text& line : lines)
    entries.push_back(MetadataEntry{.scope = std::nullopt, .text = line});
  return parse(entries);
}

// The last pair with a key wins but takes the place of the first: «a=1», «b=2», «a=3» become
// «a=3», «b=2». The whole pair is replaced, so the key's spelling also comes from the last one.
std::vector<MetadataPair> MetadataValues::dedupedPairs(std::vector<MetadataPair> pairs) {
  if (pairs.size() < 2) return pairs;
  std::vector<MetadataPair> result;
  std::unordered_map<kf::Text, size_t> positions;
  for (MetadataPair& pair : pairs) {
    // The current result size is the index a new pair is about to get. For a known key the stored
    // index is left alone and points at the pair to overwrite.
    auto [found, isNew] = positions.try_emplace(keyIdentity(pair.key), result.size());
    if (isNew) {
      result.push_back(std::move(pair));
    } else {
      result[found->second] = std::move(pair);
    }
  }
  return result;
}

std::vector<kf::Text> MetadataValues::commaList(kf::TextView text) {
  std::vector<kf::Text> items;
  for (const kf::TextView piece : splitAt(text, u',')) {
    kf::Text item = kf::trimmed(piece);
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

const std::set<kf::Text>& MetadataValues::reservedNames() {
  return ReservedMetadataKey::allNames();
}

bool MetadataValues::isEmpty() const {
  if (!pairs.empty() || !freeform.empty()) return false;
  // A scope can be present with an empty list, so having map entries is not enough to count as
  // content.
  for (const auto& [scope, list] : scopedPairs) {
    if (!list.empty()) return false;
  }
  for (const auto& [scope, list] : scopedFreeform) {
    if (!list.empty()) return false;
  }
  return true;
}

std::optional<kf::Text> MetadataValues::value(kf::TextView key) const {
  const kf::Text wanted = keyIdentity(key);
  // Searching from the back gives the last match, the same winner as in dedupedPairs(), even if
  // the pairs were set without normalizing.
  for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
    if (keyIdentity(pair->key) == wanted) return pair->value;
  }
  return std::nullopt;
}

// Finds the key registered for the semantic and looks that up. It is the first record with that
// semantic that decides, even if its key has no value here.
std::optional<kf::Text> MetadataValues::valueForSemantic(Semantic semantic) const {
  for (const ReservedMetadataKey& record : ReservedMetadataKey::all()) {
    if (record.semantic == semantic) return value(record.key);
  }
  return std::nullopt;
}

std::vector<MetadataPair> MetadataValues::customPairs() const {
  std::vector<MetadataPair> result;
  const auto& reserved = reservedNames();
  for (const MetadataPair& pair : pairs) {
    // Only the comparison uses the lower-cased, composed form; the pair is returned with its key
    // as written.
    if (!reserved.contains(kf::nfc(kf::lowerDefault(pair.key)))) result.push_back(pair);
  }
  return result;
}

// Treats a key written with no value, such as «due=», as absent. value() tells the two apart and
// returns an empty text for it.
std::optional<kf::Text> MetadataValues::nonEmptyValue(kf::TextView key) const {
  auto found = value(key);
  if (!found || found->empty()) return std::nullopt;
  return found;
}

std::optional<kf::Text> MetadataValues::nonEmptyValue(Semantic semantic) const {
  auto found = valueForSemantic(semantic);
  if (!found || found->empty()) return std::nullopt;
  return found;
}

std::vector<kf::Text> MetadataValues::tags() const {
  const auto found = nonEmptyValue(u"tags");
  return found ? commaList(*found) : std::vector<kf::Text>{};
}

std::vector<kf::Text> MetadataValues::aliases() const {
  const auto found = nonEmptyValue(u"aliases");
  return found ? commaList(*found) : std::vector<kf::Text>{};
}

std::optional<kf::Text> MetadataValues::source() const { return nonEmptyValue(u"source"); }
std::optional<kf::Text> MetadataValues::status() const { return nonEmptyValue(u"status"); }

std::optional<MetadataPriority> MetadataValues::priority() const {
  const auto found = value(u"priority");
  if (!found) return std::nullopt;
  // No check for an empty value is needed, since the parser matches no level for it.
  return parseMetadataPriority(*found);
}

std::optional<MetadataDueDate> MetadataValues::dueDate(const MetadataDateContext& context) const {
  const auto found = nonEmptyValue(u"due");
  if (!found) return std::nullopt;
  return MetadataDueDate::fromRawValue(*found, context);
}

bool MetadataValues::archived() const {
  const auto found = value(u"archived");
  // The result of parseBool() is optional, so comparing with true also turns an unreadable value
  // into false.
  return found && ReservedMetadataKey::parseBool(*found) == true;
}

std::optional<MetadataDueDate> MetadataValues::whenDate(const MetadataDateContext& context) const {
  const auto found = nonEmptyValue(Semantic::when);
  if (!found) return std::nullopt;
  return MetadataDueDate::fromRawValue(*found, context);
}

std::optional<MetadataDueDate> MetadataValues::deadlineDate(
    const MetadataDateContext& context) const {
  const auto found = nonEmptyValue(Semantic::deadline);
  if (!found) return std::nullopt;
  return MetadataDueDate::fromRawValue(*found, context);
}

std::optional<MetadataDuration> MetadataValues::duration() const {
  const auto found = nonEmptyValue(Semantic::duration);
  if (!found) return std::nullopt;
  return MetadataDuration::fromRawValue(*found);
}

std::optional<MetadataAlarm> MetadataValues::remindAlarm() const {
  const auto found = nonEmptyValue(Semantic::remind);
  if (!found) return std::nullopt;
  return MetadataAlarm::fromRawValue(*found);
}

std::optional<MetadataRecurrence> MetadataValues::recurrence() const {
  const auto found = nonEmptyValue(Semantic::repeat);
  if (!found) return std::nullopt;
  // Parsing a recurrence cannot fail, so any non-empty text gives a result here. Callers have to
  // check its frequency to know whether a rule was recognised.
  return MetadataRecurrence::parse(*found);
}

std::optional<kf::Text> MetadataValues::location() const {
  return nonEmptyValue(Semantic::location);
}
std::optional<kf::Text> MetadataValues::url() const { return nonEmptyValue(Semantic::url); }
std::optional<kf::Text> MetadataValues::image() const { return nonEmptyValue(Semantic::image); }
std::optional<kf::Text> MetadataValues::icon() const { return nonEmptyValue(Semantic::icon); }
std::optional<kf::Text> MetadataValues::descriptionValue() const {
  return nonEmptyValue(Semantic::description);
}

// Removes the key from the unscoped pairs only; the same key inside a scope stays and can return
// through resolvedForScope().
MetadataValues MetadataValues::removingKey(kf::TextView key) const {
  const kf::Text removed = keyIdentity(key);
  std::vector<MetadataPair> kept;
  for (const MetadataPair& pair : pairs) {
    if (keyIdentity(pair.key) != removed) kept.push_back(pair);
  }
  if (kept.size() == pairs.size()) return *this;
  return normalized(std::move(kept), freeform, scopedPairs, scopedFreeform);
}

// The other side's entries are appended, so on a shared key its value wins while the key keeps its
// earlier position: «a=1», «b=2» merged with «a=3» gives «a=3», «b=2». Scopes are merged one by
// one under the same rule, and free-form lines simply add up.
MetadataValues MetadataValues::merging(const MetadataValues& other) const {
  if (other.isEmpty()) return *this;
  // When either side is empty the other is returned as it stands, without another pass through
  // normalized().
  if (isEmpty()) return other;
  auto mergedPairs = scopedPairs;
  for (const auto& [scope, list] : other.scopedPairs) {
    mergedPairs[scope] = concatenated(listUnder(scopedPairs, scope), list);
  }
  auto mergedFreeform = scopedFreeform;
  for (const auto& [scope, list] : other.scopedFreeform) {
    mergedFreeform[scope] = concatenated(listUnder(scopedFreeform, scope), list);
  }
  return normalized(concatenated(pairs, other.pairs), concatenated(freeform, other.freeform),
                    std::move(mergedPairs), std::move(mergedFreeform));
}

// The scope's pairs go after the unscoped ones, so they override them when duplicates collapse:
// «icon=a» with «icon=b» under the scope resolves to «icon=b». The result holds no scoped lists,
// so resolving it again for another scope adds nothing.
MetadataValues MetadataValues::resolvedForScope(kf::TextView scope) const {
  const kf::Text key = kf::lowerDefault(scope);
  const auto scopePairs = listUnder(scopedPairs, key);
  const auto scopeFreeform = listUnder(scopedFreeform, key);
  if (scopePairs.empty() && scopeFreeform.empty()) {
    return normalized(pairs, freeform, {}, {});
  }
  return normalized(concatenated(pairs, scopePairs), concatenated(freeform, scopeFreeform), {}, {});
}

// Unlike resolvedForScope(), this leaves the unscoped entries out and gives nothing when the scope
// has no entries of its own.
std::optional<MetadataValues> MetadataValues::valuesForScope(kf::TextView scope) const {
  const kf::Text key = kf::lowerDefault(scope);
  auto scopePairs = listUnder(scopedPairs, key);
  auto scopeFreeform = listUnder(scopedFreeform, key);
  if (scopePairs.empty() && scopeFreeform.empty()) return std::nullopt;
  return normalized(std::move(scopePairs), std::move(scopeFreeform), {}, {});
}

}  // namespace kestrow::markup
