/*
 * Turns display preferences into JSON and back, and builds them from the built-in lists or the
 * user's settings. Encoding and decoding share the same five key names, so renaming one makes
 * values stored under the old name read as missing. The readers tell an absent or malformed list
 * (no value) from an empty one (a value with no elements). Settings that can't be read fall back
 * quietly, while malformed JSON given to the decoder is an error.
 */
#include "app/rendered/DisplayPreference.h"

#include <optional>

#include "core/markup/DisplayDefaults.h"
#include "platform/base/Defaults.h"
#include "platform/base/Hasher.h"
#include "platform/base/PlistValue.h"

namespace kestrow::rendered {

namespace {

namespace Defaults = markup::DisplayDefaults;

constexpr std::string_view kCollapsed = "collapsedSections";
constexpr std::string_view kHidden = "hiddenCategories";
constexpr std::string_view kOrder = "categoryOrder";
constexpr std::string_view kUplifted = "upliftedCategories";
constexpr std::string_view kDowncasted = "downcastedCategories";

kf::JsonArray toJson(const std::vector<kf::Text>& list) {
  kf::JsonArray array;
  array.reserve(list.size());
  for (const auto& text : list) array.emplace_back(kf::TextView(text));
  return array;
}

// One element that isn't a string rejects the whole list, so a partly read list is never returned.
// An empty array gives an empty list, not nullopt.
std::optional<std::vector<kf::Text>> stringList(const kf::Json& value) {
  const auto* array = value.ifArray();
  if (array == nullptr) return std::nullopt;
  std::vector<kf::Text> list;
  list.reserve(array->size());
  for (const auto& element : *array) {
    const auto* text = element.ifString();
    if (text == nullptr) return std::nullopt;
    list.push_back(kf::toUtf16(*text));
  }
  return list;
}

// Returns a pointer to the entry's value rather than a copy, so it must not outlive the object.
// The first entry with the key wins. Null means the key is missing; a JSON null comes back as a
// non-null pointer, which the caller checks separately.
const kf::Json* member(const kf::JsonObject& object, std::string_view key) {
  for (const auto& entry : object.members()) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

// The settings panel stores these lists as the JSON text of an array; older settings may hold
// a real array. Both are accepted, anything else counts as absent.
std::optional<std::vector<kf::Text>> settingList(const kf::Defaults& settings,
                                                 std::string_view key) {
  const auto value = settings.object(key);
  if (!value) return std::nullopt;
  if (const auto* array = value->getIf<kf::PlistArray>()) {
    std::vector<kf::Text> list;
    for (const auto& element : *array) {
      const auto* text = element.getIf<std::string>();
      if (text == nullptr) return std::nullopt;
      list.push_back(kf::toUtf16(*text));
    }
    return list;
  }
  if (const auto* text = value->getIf<std::string>()) {
    // The text "[]" parses to an empty list, which counts as a setting; text that doesn't parse
    // counts as absent.
    auto parsed = kf::parseJson(*text);
    if (!parsed) return std::nullopt;
    return stringList(*parsed);
  }
  return std::nullopt;
}

}  // namespace

void DisplayPreference::hash(kf::Hasher& hasher) const {
  for (const auto* list : {&collapsedSections, &hiddenCategories, &categoryOrder,
                           &upliftedCategories, &downcastedCategories}) {
    // The count marks where one list ends. Without it, {"a"} followed by {} would feed the same as
    // {} followed by {"a"}; with it they feed 1, "a", 0 and 0, 1, "a".
    hasher.combineInt(static_cast<int64_t>(list->size()));
    for (const auto& text : *list) hasher.combineText(text);
  }
}

DisplayPreference DisplayPreference::builtIn() {
  return {.collapsedSections = {},
          .hiddenCategories = Defaults::hiddenCategories(),
          .categoryOrder = Defaults::categoryOrder(),
          .upliftedCategories = Defaults::upliftedCategories(),
          .downcastedCategories = Defaults::downcastCategories()};
}

DisplayPreference DisplayPreference::userDefault(const kf::Defaults& settings) {
  // No setting is read for collapsedSections, so it stays empty here.
  DisplayPreference preference;
  // The fallback replaces only an absent list: a stored "[]" hides no category instead of bringing
  // the built-in ones back.
  preference.hiddenCategories =
      settingList(settings, Defaults::hiddenCategoriesKey).value_or(Defaults::hiddenCategories());
  preference.upliftedCategories = settingList(settings, Defaults::upliftedCategoriesKey)
                                      .value_or(Defaults::upliftedCategories());
  preference.downcastedCategories = settingList(settings, Defaults::downcastCategoriesKey)
                                        .value_or(Defaults::downcastCategories());
  preference.categoryOrder =
      settingList(settings, Defaults::categoryOrderKey).value_or(Defaults::categoryOrder());
  return preference;
}

// Empty lists have to be written too: if an empty upliftedCategories were left out, decoding would
// put the built-in list in its place.
kf::Json encodeDisplayPreference(const DisplayPreference& preference) {
  kf::JsonObject object;
  object.set(std::string(kCollapsed), toJson(preference.collapsedSections));
  object.set(std::string(kHidden), toJson(preference.hiddenCategories));
  object.set(std::string(kOrder), toJson(preference.categoryOrder));
  object.set(std::string(kUplifted), toJson(preference.upliftedCategories));
  object.set(std::string(kDowncasted), toJson(preference.downcastedCategories));
  return object;
}

kf::JsonResult<DisplayPreference> decodeDisplayPreference(const kf::Json& json) {
  const auto* object = json.ifObject();
  if (object == nullptr) {
    return kf::unexpected(kf::JsonError{
        .code = kf::JsonError::Code::wrongType,
        .path = {},
        .message = "expected an object, found " + std::string(json.kindDescription())});
  }
  DisplayPreference preference;
  // Pairs each key with the field it fills and the list used when the key is missing or null. A
  // null fallback leaves the field empty, as it was default-constructed.
  const struct {
    std::string_view key;
    std::vector<kf::Text>* target;
    const std::vector<kf::Text>* fallback;
  } fields[] = {
      {kCollapsed, &preference.collapsedSections, nullptr},
      {kHidden, &preference.hiddenCategories, nullptr},
      {kOrder, &preference.categoryOrder, nullptr},
      {kUplifted, &preference.upliftedCategories, &Defaults::upliftedCategories()},
      {kDowncasted, &preference.downcastedCategories, &Defaults::downcastCategories()},
  };
  for (const auto& field : fields) {
    const auto* value = member(*object, field.key);
    if (value == nullptr || value->isNull()) {
      if (field.fallback != nullptr) *field.target = *field.fallback;
      continue;
    }
    auto list = stringList(*value);
    // The first bad field in table order ends decoding, and the fields filled so far are
    // discarded. For example, {"hiddenCategories": "x"} fails with the path hiddenCategories.
    if (!list) {
      return kf::unexpected(kf::JsonError{.code = kf::JsonError::Code::wrongType,
                                          .path = std::string(field.key),
                                          .message = "expected an array of strings"});
    }
    *field.target = std::move(*list);
  }
  return preference;
}

}  // namespace kestrow::rendered
