#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/markup/MetadataAlarm.h"
#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataDueDate.h"
#include "core/markup/MetadataDuration.h"
#include "core/markup/MetadataPriority.h"
#include "core/markup/MetadataRecurrence.h"
#include "core/markup/ReservedMetadataKey.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

struct ProcessedItem;

struct MetadataPair {
  // As written, case kept.
  kf::Text key;
  // Trimmed of spaces and tabs.
  kf::Text value;

  bool operator==(const MetadataPair&) const = default;
};

// One metadata text to parse: a metadata line's content (with the scope word glued to its
// prefix, if any) or one inline pair ("key=value").
struct MetadataEntry {
  std::optional<kf::Text> scope;
  kf::Text text;
};

// What a note's metadata lines say: key/value pairs in the order written, lines that are not
// key/value text, and both again per scope (the word naming one export destination). Keys
// compare by their canonical form (`ReservedMetadataKey::canonicalKey`), so «Start» and
// «when» are one key. Values made by `normalized` (and so by every operation here except the
// two unchanged pass-throughs of `removingKey` and `merging`) hold at most one pair per
// canonical key in `pairs` and in each scope's list.
struct MetadataValues {
  std::vector<MetadataPair> pairs;
  std::vector<kf::Text> freeform;
  // Keyed by the lower-cased scope word.
  std::map<kf::Text, std::vector<MetadataPair>> scopedPairs;
  std::map<kf::Text, std::vector<kf::Text>> scopedFreeform;

  // Exact comparison: keys, values and order all count.
  bool operator==(const MetadataValues&) const = default;

  static const MetadataValues& empty();
  // The normalising constructor: pairs and each scope's pairs deduplicated by canonical key.
  static MetadataValues normalized(std::vector<MetadataPair> pairs, std::vector<kf::Text> freeform,
                                   std::map<kf::Text, std::vector<MetadataPair>> scopedPairs,
                                   std::map<kf::Text, std::vector<kf::Text>> scopedFreeform);

  // Never fails: text that is not «key=value» becomes free-form.
  static MetadataValues parse(const std::vector<MetadataEntry>& entries);
  static MetadataValues parseLines(const std::vector<kf::Text>& lines);
  // The metadata items of a note, in order: each item's language hint is its scope and its
  // content the text.
  static MetadataValues fromItems(std::span<const ProcessedItem> items);
  // The key/value segments of a text split at ";", only when every piece is «key=value»;
  // «a=1; free text» is one segment, so nothing.
  static std::optional<std::vector<kf::Text>> splitSegments(kf::TextView text);
  // Each key keeps its first position and takes the key text and value of its last occurrence.
  static std::vector<MetadataPair> dedupedPairs(std::vector<MetadataPair> pairs);
  // Split at ",", pieces trimmed of spaces and tabs, empty pieces dropped.
  static std::vector<kf::Text> commaList(kf::TextView text);
  static const std::set<kf::Text>& reservedNames();

  [[nodiscard]] bool isEmpty() const;
  // The unscoped value for a key by canonical form; the last pair wins among duplicates.
  [[nodiscard]] std::optional<kf::Text> value(kf::TextView key) const;
  [[nodiscard]] std::optional<kf::Text> valueForSemantic(
      ReservedMetadataKey::Semantic semantic) const;
  // Unscoped pairs whose lower-cased key is not a reserved key or alias, as written.
  [[nodiscard]] std::vector<MetadataPair> customPairs() const;

  // Typed readers of unscoped pairs; an empty value counts as absent.
  [[nodiscard]] std::vector<kf::Text> tags() const;
  [[nodiscard]] std::vector<kf::Text> aliases() const;
  [[nodiscard]] std::optional<kf::Text> source() const;
  [[nodiscard]] std::optional<kf::Text> status() const;
  [[nodiscard]] std::optional<MetadataPriority> priority() const;
  [[nodiscard]] std::optional<MetadataDueDate> dueDate(
      const MetadataDateContext& context = MetadataDateContext::current()) const;
  [[nodiscard]] bool archived() const;
  [[nodiscard]] std::optional<MetadataDueDate> whenDate(
      const MetadataDateContext& context = MetadataDateContext::current()) const;
  [[nodiscard]] std::optional<MetadataDueDate> deadlineDate(
      const MetadataDateContext& context = MetadataDateContext::current()) const;
  [[nodiscard]] std::optional<MetadataDuration> duration() const;
  [[nodiscard]] std::optional<MetadataAlarm> remindAlarm() const;
  [[nodiscard]] std::optional<MetadataRecurrence> recurrence() const;
  [[nodiscard]] std::optional<kf::Text> location() const;
  [[nodiscard]] std::optional<kf::Text> url() const;
  [[nodiscard]] std::optional<kf::Text> image() const;
  [[nodiscard]] std::optional<kf::Text> icon() const;
  [[nodiscard]] std::optional<kf::Text> descriptionValue() const;

  // Without the unscoped pairs of that key (scoped pairs stay); the receiver itself when
  // nothing matched.
  [[nodiscard]] MetadataValues removingKey(kf::TextView key) const;
  // Both, the other winning on a shared key (in the receiver's position).
  [[nodiscard]] MetadataValues merging(const MetadataValues& other) const;
  // The values as one scope sees them: its pairs override unscoped ones; no scopes remain.
  [[nodiscard]] MetadataValues resolvedForScope(kf::TextView scope) const;
  // Only what was written under one scope, as unscoped values; nothing when it has none.
  [[nodiscard]] std::optional<MetadataValues> valuesForScope(kf::TextView scope) const;

 private:
  class Collector;

  [[nodiscard]] std::optional<kf::Text> nonEmptyValue(kf::TextView key) const;
  [[nodiscard]] std::optional<kf::Text> nonEmptyValue(ReservedMetadataKey::Semantic semantic) const;
};

}  // namespace kestrow::markup
