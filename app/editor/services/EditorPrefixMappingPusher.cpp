#include "app/editor/services/EditorPrefixMappingPusher.h"

#include <utility>

#include "core/markup/ItemType.h"
#include "platform/base/Defaults.h"

namespace kestrow::editor {

using markup::ItemType;
using markup::PrefixMapping;

std::vector<PrefixMappingEntry> EditorPrefixMappingPusher::entries(const PrefixMapping& mapping) {
  std::vector<PrefixMappingEntry> result;
  // The prefix-bearing types are the first 20 in declaration order; callout, escape and
  // plainText follow them. The escape character travels on its own.
  for (ItemType type : markup::allItemTypes()) {
    if (type == ItemType::callout) break;
    if (auto character = mapping.prefixCharacterForType(type)) {
      result.push_back(
          {.character = kf::toUtf8(*character), .type = std::string(markup::rawValueUtf8(type))});
    }
  }
  // The user's own callouts follow, one "callout" entry per prefix (in key order), so that the
  // page colours their lines as it colours the other types'.
  const std::string callout(markup::rawValueUtf8(ItemType::callout));
  for (const kf::Text& key : mapping.calloutKeys()) {
    const kf::Text& prefix = mapping.mapping().at(key);
    if (prefix.empty()) continue;
    result.push_back({.character = kf::toUtf8(prefix.substr(0, 1)), .type = callout});
  }
  return result;
}

EditorPrefixMappingPusher::Payload EditorPrefixMappingPusher::payload(
    const PrefixMapping& mapping) {
  Payload result{.entries = entries(mapping), .escape = std::nullopt};
  if (auto escape = mapping.escapeCharacter()) result.escape = kf::toUtf8(*escape);
  return result;
}

void sendPrefixMapping(EditorBridgeCommands& bridge, const PrefixMapping& mapping) {
  EditorPrefixMappingPusher::Payload sent = EditorPrefixMappingPusher::payload(mapping);
  bridge.setPrefixMapping(sent.entries, sent.escape);
}

}  // namespace kestrow::editor
