#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/KeyCombo.h"
#include "platform/base/Expected.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::shortcuts {

// The user's bindings: an entry holding nullopt means "explicitly no shortcut"; an action
// without an entry is on its default.
using ShortcutBindings = std::map<AppAction, std::optional<KeyCombo>>;

// A default binding taken away at launch because the user had given its combination to
// another action.
struct UpgradeResolution {
  AppAction kept;     // the action whose user binding stayed
  AppAction cleared;  // the action set to explicitly no shortcut
  KeyCombo combo;     // the combination both wanted

  bool operator==(const UpgradeResolution&) const = default;
};

// Keyed by the cleared action.
using UpgradeClears = std::map<AppAction, UpgradeResolution>;

// The stored forms, UTF-8 JSON objects keyed by action raw values:
//   bindings: {"newNote": {"keyCode": 35, "modifiers": 256}, "zoomIn": null}
//   clears:   {"selectLine": {"kept": "newNote", "cleared": "selectLine", "combo": {...}}}
// Decoding reads the whole object first: one value that is not valid fails it all (a binding
// neither null nor a combination, an unknown action inside a resolution). Keys that name no
// action are then skipped, so bindings of a removed action are dropped without harm.
[[nodiscard]] kf::JsonResult<ShortcutBindings> decodeShortcutBindings(std::string_view text);
[[nodiscard]] kf::Expected<std::string, kf::JsonWriteError> encodeShortcutBindings(
    const ShortcutBindings& bindings);
[[nodiscard]] kf::JsonResult<UpgradeClears> decodeUpgradeClears(std::string_view text);
[[nodiscard]] kf::Expected<std::string, kf::JsonWriteError> encodeUpgradeClears(
    const UpgradeClears& clears);

}  // namespace kestrow::shortcuts
