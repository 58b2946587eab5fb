/*
 * Converts the two shortcut maps to and from their stored JSON objects. Both decoders run through
 * one template that parses the text, decodes every member with a function given by the caller, and
 * then matches the keys to actions; the first error met ends the decoding and is returned. The
 * encoders walk the maps in key order, so equal maps give members in the same order.
 */
#include "app/shortcuts/ShortcutBindings.h"

#include <utility>
#include <vector>

namespace kestrow::shortcuts {
namespace {

// Unlike an unknown key of the outer object, which is skipped, an unknown name here is an error,
// because a resolution that lacks one of its actions has no meaning.
kf::JsonResult<AppAction> decodeAction(const kf::Json& value, const std::string& path) {
  auto raw = kf::JsonDecode<std::string>::decode(value, path);
  if (!raw) return kf::unexpected(raw.error());
  auto action = appActionFromRawValue(*raw);
  if (!action) {
    return kf::unexpected(kf::JsonError{.code = kf::JsonError::Code::invalidValue,
                                        .path = path,
                                        .message = "expected an action name"});
  }
  return *action;
}

kf::JsonResult<UpgradeResolution> decodeResolution(const kf::Json& value, const std::string& path) {
  auto reader = kf::JsonReader::object(value, path);
  if (!reader) return kf::unexpected(reader.error());
  std::vector<AppAction> actions;
  // The order of the names matters: "kept" lands in actions[0] and "cleared" in actions[1], which
  // the return below relies on.
  for (const char* key : {"kept", "cleared"}) {
    const kf::Json* field = reader->members().find(key);
    // A null counts as missing, so {"kept": null} reports the same error as an object without
    // "kept".
    if (field == nullptr || field->isNull()) {
      return kf::unexpected(kf::JsonError{.code = kf::JsonError::Code::missing,
                                          .path = reader->childPath(key),
                                          .message = "expected an action name"});
    }
    auto action = decodeAction(*field, reader->childPath(key));
    if (!action) return kf::unexpected(action.error());
    actions.push_back(*action);
  }
  auto combo = reader->req<KeyCombo>("combo");
  if (!combo) return kf::unexpected(combo.error());
  return UpgradeResolution{.kept = actions[0], .cleared = actions[1], .combo = *combo};
}

// Decodes every member of a JSON object with `decodeValue`, then keeps those whose key names
// an action.
template <class T, class DecodeValue>
kf::JsonResult<std::map<AppAction, T>> decodeActionMap(std::string_view text,
                                                       DecodeValue decodeValue) {
  auto json = kf::parseJson(text);
  if (!json) return kf::unexpected(json.error());
  auto reader = kf::JsonReader::object(*json);
  if (!reader) return kf::unexpected(reader.error());
  // The keys are views into the parsed document, so `json` has to stay alive until the second loop
  // has matched them.
  std::vector<std::pair<std::string_view, T>> decoded;
  for (const kf::JsonMember& member : reader->members().members()) {
    auto value = decodeValue(member.value, reader->childPath(member.key));
    if (!value) return kf::unexpected(value.error());
    decoded.emplace_back(member.key, std::move(*value));
  }
  // Matching starts only once every value has decoded, so a bad value fails the whole text even
  // under a key that names no action.
  std::map<AppAction, T> result;
  for (auto& [key, value] : decoded) {
    // A later duplicate key wins, as it does for the JSON parser.
    if (auto action = appActionFromRawValue(key))
      result.insert_or_assign(*action, std::move(value));
  }
  return result;
}

}  // namespace

kf::JsonResult<ShortcutBindings> decodeShortcutBindings(std::string_view text) {
  return decodeActionMap<std::optional<KeyCombo>>(
      text,
      [](const kf::Json& value,
         const std::string& path) -> kf::JsonResult<std::optional<KeyCombo>> {
        // A null becomes a successful result that holds an empty optional, not an error; the entry
        // therefore stays in the map and means "no shortcut".
        if (value.isNull()) return std::optional<KeyCombo>();
        auto combo = kf::JsonDecode<KeyCombo>::decode(value, path);
        if (!combo) return kf::unexpected(combo.error());
        return std::optional<KeyCombo>(*combo);
      });
}

kf::Expected<std::string, kf::JsonWriteError> encodeShortcutBindings(
    const ShortcutBindings& bindings) {
  kf::JsonObject object;
  for (const auto& [action, combo] : bindings) {
    // An empty binding has to be written as null. Left out, it would read back as an action
    // without an entry, and the action's default would return.
    object.append(std::string(rawValue(action)), combo ? combo->toJson() : kf::Json(nullptr));
  }
  return kf::writeJson(kf::Json(std::move(object)));
}

kf::JsonResult<UpgradeClears> decodeUpgradeClears(std::string_view text) {
  return decodeActionMap<UpgradeResolution>(text, decodeResolution);
}

kf::Expected<std::string, kf::JsonWriteError> encodeUpgradeClears(const UpgradeClears& clears) {
  kf::JsonObject object;
  for (const auto& [action, resolution] : clears) {
    object.append(std::string(rawValue(action)),
                  kf::JsonObject{{"kept", rawValue(resolution.kept)},
                                 {"cleared", rawValue(resolution.cleared)},
                                 {"combo", resolution.combo.toJson()}});
  }
  return kf::writeJson(kf::Json(std::move(object)));
}

}  // namespace kestrow::shortcuts
