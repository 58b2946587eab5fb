/*
 * Keeps the prefix entries in a sorted map next to the JSON text that encodes them, and looks them
 * up by key or by prefix. Raw text comes in through `fromRawValue`, which filters keys and fills
 * gaps but does not check values; the validating setters write an entry first, check the map and
 * undo the write on failure. Every change that stays must end in `encodeRawValue`, since the hash
 * reads the text and not the map. Reverse lookups scan in key order, which settles ties.
 */
#include "core/markup/PrefixMapping.h"

#include <algorithm>
#include <array>

#include "core/markup/MarkupText.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::markup {

namespace {

// `isValid` walks this list and wants a distinct character for each type, so a type added here
// needs a default prefix that no other has. With a clash, `setPrefixForType` on an unrelated type
// of the default mapping would return false.
constexpr std::array<ItemType, 20> configurable{
    ItemType::heading,        ItemType::task,
    ItemType::completion,     ItemType::removal,
    ItemType::highlight,      ItemType::quotation,
    ItemType::bullet,         ItemType::numbered,
    ItemType::code,           ItemType::media,
    ItemType::math,           ItemType::timer,
    ItemType::table,          ItemType::move,
    ItemType::writeTo,        ItemType::comment,
    ItemType::horizontalRule, ItemType::find,
    ItemType::metadata,       ItemType::footnoteDefinition,
};

bool startsWithCalloutKey(kf::TextView key) { return key.starts_with(calloutKeyPrefix); }

// The id "tip" gives the key "callout:tip"; `calloutIdForPrefix` cuts the same lead off again.
kf::Text calloutKey(kf::TextView calloutId) {
  kf::Text key(calloutKeyPrefix);
  key += calloutId;
  return key;
}

bool isConfigurableKey(kf::TextView key) {
  return std::ranges::any_of(configurable, [key](ItemType type) { return rawValue(type) == key; });
}

std::optional<kf::Text> firstCharacter(const kf::Text& value) {
  if (value.empty()) return std::nullopt;
  return kf::Text(text::clusterAt(value, 0));
}

// Every entry's first character except "escape" and the one key left out.
std::set<kf::Text> firstCharactersExcept(const PrefixMapping::Entries& mapping,
                                         kf::TextView excludedKey) {
  std::set<kf::Text> result;
  for (const auto& [key, value] : mapping) {
    // Entries with an empty value add nothing either, and an excluded key that is not in the map
    // leaves the result complete.
    if (key == escapeKey || key == excludedKey) continue;
    if (auto first = firstCharacter(value)) result.insert(std::move(*first));
  }
  return result;
}

// Nothing unless `text` is a JSON object whose values are all strings.
std::optional<PrefixMapping::Entries> decodeStringObject(kf::TextView text) {
  const kf::JsonResult<kf::Json> parsed = kf::parseJson(kf::toUtf8(text));
  if (!parsed) return std::nullopt;
  const kf::JsonObject* object = parsed->ifObject();
  if (object == nullptr) return std::nullopt;
  PrefixMapping::Entries entries;
  for (const kf::JsonMember& member : object->members()) {
    const std::string* value = member.value.ifString();
    // One value of another kind rejects the whole text: {"a":"-","b":3} gives nothing, not a
    // mapping with "a" alone.
    if (value == nullptr) return std::nullopt;
    entries.insert_or_assign(kf::toUtf16(member.key), kf::toUtf16(*value));
  }
  return entries;
}

}  // namespace

const PrefixMapping& PrefixMapping::defaultMapping() {
  static const PrefixMapping mapping = [] {
    Entries entries;
    for (ItemType type : configurable) entries.emplace(markup::rawValue(type), defaultPrefix(type));
    entries.emplace(escapeKey, defaultPrefix(ItemType::escape));
    return PrefixMapping(std::move(entries));
  }();
  return mapping;
}

std::span<const ItemType> PrefixMapping::configurableTypes() { return configurable; }

std::optional<PrefixMapping> PrefixMapping::fromRawValue(kf::TextView rawValue) {
  auto decoded = decodeStringObject(rawValue);
  if (!decoded) return std::nullopt;
  Entries entries = std::move(*decoded);

  // Must run before the filter below, which would drop "__escape". When "escape" is present too,
  // `try_emplace` keeps it and the value under the other key is discarded.
  if (auto legacy = entries.extract(kf::Text(u"__escape"))) {
    entries.try_emplace(kf::Text(escapeKey), std::move(legacy.mapped()));
  }
  std::erase_if(entries, [](const auto& entry) {
    const kf::Text& key = entry.first;
    return !(isConfigurableKey(key) || key == escapeKey || startsWithCalloutKey(key));
  });
  // Decoded values stay, even empty ones. A default filled in here may equal a character that the
  // text gave to another type, so a caller that needs distinct prefixes has to ask `isValid`.
  for (ItemType type : configurable) {
    entries.try_emplace(kf::Text(markup::rawValue(type)), defaultPrefix(type));
  }
  return PrefixMapping(std::move(entries));
}

PrefixMapping::PrefixMapping() : rawValue_(u"{}") {}

PrefixMapping::PrefixMapping(Entries mapping) : mapping_(std::move(mapping)) { encodeRawValue(); }

// The text depends on the entries alone, so equal maps get equal texts and therefore equal hashes.
void PrefixMapping::encodeRawValue() {
  kf::JsonObject object;
  object.reserve(mapping_.size());
  for (const auto& [key, value] : mapping_) object.append(kf::toUtf8(key), kf::Json(value));
  const auto written =
      kf::writeJson(kf::Json(std::move(object)), {.keyOrder = kf::JsonKeyOrder::sorted});
  rawValue_ = written ? kf::toUtf16(*written) : kf::Text(u"{}");
}

kf::Text PrefixMapping::prefixForType(ItemType type) const {
  auto found = mapping_.find(kf::Text(markup::rawValue(type)));
  return found == mapping_.end() ? kf::Text{} : found->second;
}

std::optional<kf::Text> PrefixMapping::prefixCharacterForType(ItemType type) const {
  return firstCharacter(prefixForType(type));
}

std::optional<kf::Text> PrefixMapping::escapeCharacter() const {
  auto found = mapping_.find(kf::Text(escapeKey));
  if (found == mapping_.end()) return std::nullopt;
  // An entry with an empty value reads like a missing one.
  return firstCharacter(found->second);
}

void PrefixMapping::setEscapeCharacter(std::optional<kf::TextView> character) {
  if (character) {
    mapping_.insert_or_assign(kf::Text(escapeKey), kf::Text(*character));
  } else {
    mapping_.erase(kf::Text(escapeKey));
  }
  encodeRawValue();
}

std::optional<kf::Text> PrefixMapping::calloutPrefix(kf::TextView calloutId) const {
  auto found = mapping_.find(calloutKey(calloutId));
  if (found == mapping_.end()) return std::nullopt;
  return found->second;
}

// When several callouts share the prefix, the smallest key wins. Type entries with the same value
// are passed over.
std::optional<kf::Text> PrefixMapping::calloutIdForPrefix(kf::TextView prefix) const {
  for (const auto& [key, value] : mapping_) {
    if (value == prefix && startsWithCalloutKey(key)) return key.substr(calloutKeyPrefix.size());
  }
  return std::nullopt;
}

std::optional<ItemType> PrefixMapping::itemTypeForPrefix(kf::TextView prefix) const {
  for (const auto& [key, value] : mapping_) {
    if (value != prefix) continue;
    if (startsWithCalloutKey(key)) return ItemType::callout;
    // A key that names no type does not end the search; a later entry with the same value can
    // still match.
    if (auto type = itemTypeFromRawValue(key)) return type;
  }
  return std::nullopt;
}

// The checks read the map as a whole, so the new value has to be in place before they run. On
// failure the old value is put back, or the key erased if it was new, and `rawValue_` still fits
// because it was not rewritten. Two types cannot swap characters directly: the first step would be
// a duplicate, so one of them must pass through a free third character.
bool PrefixMapping::setValidated(const kf::Text& key, kf::TextView prefix,
                                 bool (PrefixMapping::*check)() const) {
  auto found = mapping_.find(key);
  std::optional<kf::Text> previous;
  if (found != mapping_.end()) previous = found->second;
  mapping_.insert_or_assign(key, kf::Text(prefix));
  if ((this->*check)()) {
    encodeRawValue();
    return true;
  }
  if (previous) {
    mapping_.insert_or_assign(key, std::move(*previous));
  } else {
    mapping_.erase(key);
  }
  return false;
}

// The check covers all configurable types, not just this one. On an empty mapping every call
// fails, because the other types still have no entry.
bool PrefixMapping::setPrefixForType(kf::TextView prefix, ItemType type) {
  if (type == ItemType::escape || type == ItemType::plainText) return false;
  return setValidated(kf::Text(markup::rawValue(type)), prefix, &PrefixMapping::isValid);
}

bool PrefixMapping::setCalloutPrefix(kf::TextView prefix, kf::TextView calloutId) {
  // Types and callouts are checked together, so a character that a type holds is refused for a
  // callout.
  return setValidated(calloutKey(calloutId), prefix, &PrefixMapping::isValidIncludingCallouts);
}

// Needs no check, since taking a callout away cannot create a duplicate. An unknown id changes
// nothing.
void PrefixMapping::removeCalloutPrefix(kf::TextView calloutId) {
  mapping_.erase(calloutKey(calloutId));
  encodeRawValue();
}

bool PrefixMapping::isValidPrefixCharacter(kf::TextView character) {
  // One printable ASCII unit is one scalar and one character; anything longer is not ASCII.
  if (character.size() != 1) return false;
  const char16_t unit = character[0];
  // The range leaves out the space (32) and the delete character (127). '#' (35) passes here and
  // below, while 'a' (97) passes here and is refused as a letter.
  if (unit < 33 || unit > 126 || unit == u'\\') return false;
  const bool isLetterOrDigit = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                               (unit >= u'0' && unit <= u'9');
  return !isLetterOrDigit;
}

bool PrefixMapping::isValid() const {
  if (mapping_.empty()) return false;
  std::set<kf::Text> seen;
  for (ItemType type : configurable) {
    auto found = mapping_.find(kf::Text(markup::rawValue(type)));
    if (found == mapping_.end() || !isValidPrefixCharacter(found->second)) return false;
    // `insert` reports false when an earlier type already has this character.
    if (!seen.insert(found->second).second) return false;
  }
  return true;
}

bool PrefixMapping::isValidIncludingCallouts() const {
  // The loop below sees only entries that exist, so a missing type has to be caught here first.
  if (!isValid()) return false;
  // Starts empty because the loop goes over the type entries again along with the callouts.
  std::set<kf::Text> seen;
  for (const auto& [key, value] : mapping_) {
    if (key == escapeKey) continue;
    if (!isValidPrefixCharacter(value) || !seen.insert(value).second) return false;
  }
  return true;
}

std::set<kf::Text> PrefixMapping::prefixesInUseExcludingType(ItemType type) const {
  return firstCharactersExcept(mapping_, markup::rawValue(type));
}

std::set<kf::Text> PrefixMapping::prefixesInUseExcludingCallout(kf::TextView calloutId) const {
  return firstCharactersExcept(mapping_, calloutKey(calloutId));
}

std::vector<kf::Text> PrefixMapping::calloutKeys() const {
  std::vector<kf::Text> keys;
  for (const auto& [key, value] : mapping_) {
    if (startsWithCalloutKey(key)) keys.push_back(key);
  }
  return keys;
}

}  // namespace kestrow::markup
