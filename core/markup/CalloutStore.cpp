/*
 * Keeps an ordered list of callout definitions and turns it into one JSON text and back. Decoding
 * runs from text to JSON to definitions and fails as a whole if any step does; encoding runs the
 * other way. Lookups and edits are linear searches by id over the one vector, whose order is both
 * the display order and the stored order. Equality and the nested-record form both go through the
 * raw value, so a change to that format reaches them too.
 */
#include "core/markup/CalloutStore.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/base/JsonWriter.h"

namespace kestrow::markup {

namespace {

// The flag is tested as well as the id because the question migration creates a custom callout
// with this same id, and that one must survive decoding.
bool isRetired(const CalloutDefinition& definition) {
  return definition.isBuiltIn && definition.id == u"question";
}

}  // namespace

const CalloutStore& CalloutStore::defaultStore() {
  static const CalloutStore store(builtInDefinitions());
  return store;
}

const std::vector<CalloutDefinition>& CalloutStore::builtInDefinitions() {
  static const std::vector<CalloutDefinition> definitions{CalloutDefinition::highlight(),
                                                          CalloutDefinition::quotation()};
  return definitions;
}

std::optional<CalloutStore> CalloutStore::fromRawValue(kf::TextView rawValue) {
  const auto json = kf::parseJson(kf::toUtf8(rawValue));
  if (!json) return std::nullopt;
  auto definitions = kf::JsonDecode<std::vector<CalloutDefinition>>::decode(*json, "");
  if (!definitions) return std::nullopt;
  // Runs after the whole array has decoded, so a retired entry with a missing field still makes
  // the text fail.
  std::erase_if(*definitions, isRetired);
  return CalloutStore(std::move(*definitions));
}

kf::Text CalloutStore::rawValue() const {
  kf::JsonArray array;
  array.reserve(definitions_.size());
  for (const CalloutDefinition& definition : definitions_) array.push_back(toJson(definition));
  // Fixed key order and spacing make the text depend on the definitions alone, which `operator==`
  // needs since it compares these texts. The array order counts too: the same callouts in another
  // order are unequal.
  const auto written = kf::writeJson(
      kf::Json(std::move(array)),
      kf::JsonWriteOptions{.style = kf::JsonStyle::compact, .keyOrder = kf::JsonKeyOrder::sorted});
  if (!written) return u"[]";
  return kf::toUtf16(*written);
}

std::optional<CalloutDefinition> CalloutStore::definitionForId(kf::TextView calloutId) const {
  const auto found = std::find_if(definitions_.begin(), definitions_.end(),
                                  [&](const CalloutDefinition& d) { return d.id == calloutId; });
  if (found == definitions_.end()) return std::nullopt;
  // Hands out a copy, so the caller's definition stays valid after later edits to the store.
  return *found;
}

std::vector<CalloutDefinition> CalloutStore::customDefinitions() const {
  std::vector<CalloutDefinition> custom;
  std::copy_if(definitions_.begin(), definitions_.end(), std::back_inserter(custom),
               [](const CalloutDefinition& d) { return !d.isBuiltIn; });
  return custom;
}

void CalloutStore::add(CalloutDefinition definition) {
  if (definitionForId(definition.id)) return;
  definitions_.push_back(std::move(definition));
}

void CalloutStore::update(CalloutDefinition definition) {
  const auto found =
      std::find_if(definitions_.begin(), definitions_.end(),
                   [&](const CalloutDefinition& d) { return d.id == definition.id; });
  // Assigning in place keeps the callout's position in the display order, which removing and
  // adding again would lose.
  if (found != definitions_.end()) *found = std::move(definition);
}

void CalloutStore::remove(kf::TextView calloutId) {
  std::erase_if(definitions_, [&](const CalloutDefinition& d) { return d.id == calloutId; });
}

void CalloutStore::ensureBuiltIns() {
  for (const CalloutDefinition& builtIn : builtInDefinitions()) {
    // Only the id is compared, so a custom callout with a built-in's id counts as present. A store
    // of custom a and b becomes a, b, highlight, quotation.
    if (!definitionForId(builtIn.id)) definitions_.push_back(builtIn);
  }
}

kf::Json toJson(const CalloutStore& store) { return kf::Json(kf::TextView(store.rawValue())); }

}  // namespace kestrow::markup

kf::JsonResult<kestrow::markup::CalloutStore> kf::JsonDecode<kestrow::markup::CalloutStore>::decode(
    const kf::Json& value, const std::string& path) {
  const std::string* text = value.ifString();
  if (text == nullptr) return kf::unexpected(kf::jsonTypeError(value, "a string", path));
  auto store = kestrow::markup::CalloutStore::fromRawValue(kf::toUtf16(*text));
  // `fromRawValue` gives no reason for a failure, so the error carries the path of the whole
  // string, not of the element inside it.
  if (!store) {
    return kf::unexpected(kf::JsonError{.code = kf::JsonError::Code::invalidValue,
                                        .path = path,
                                        .message = "not a stored list of callout definitions"});
  }
  return std::move(*store);
}
