#include "app/editor/services/EditorPrefixMappingPusher.h"

#include <utility>

#include "core/markup/ItemType.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

using markup::ItemType;
using markup::PrefixMapping;

PrefixMapping currentPrefixMapping(const kf::Defaults& settings) {
  const std::string stored = settings.stringForKey("prefixMapping").value_or("");
  if (auto mapping = PrefixMapping::fromRawValue(kf::toUtf16(stored))) return std::move(*mapping);
  return PrefixMapping::defaultMapping();
}

EditorPrefixMappingPusher::EditorPrefixMappingPusher(std::shared_ptr<EditorBridgeCommands> bridge,
                                                     MappingProvider mappingProvider,
                                                     kf::Defaults& settings)
    : bridge_(std::move(bridge)),
      mappingProvider_(std::move(mappingProvider)),
      settings_(settings) {}

std::vector<PrefixMappingEntry> EditorPrefixMappingPusher::entries(const PrefixMapping& mapping) {
  std::vector<PrefixMappingEntry> result;
  // The prefix-bearing types are the first 20 in declaration order; callout, escape and
  // plainText follow them and are never sent.
  for (ItemType type : markup::allItemTypes()) {
    if (type == ItemType::callout) break;
    if (auto character = mapping.prefixCharacterForType(type)) {
      result.push_back(
          {.character = kf::toUtf8(*character), .type = std::string(markup::rawValueUtf8(type))});
    }
  }
  return result;
}

EditorPrefixMappingPusher::Payload EditorPrefixMappingPusher::payload(
    const PrefixMapping& mapping) {
  Payload result{.entries = entries(mapping), .escape = std::nullopt};
  if (auto escape = mapping.escapeCharacter()) result.escape = kf::toUtf8(*escape);
  return result;
}

EditorPrefixMappingPusher::Payload EditorPrefixMappingPusher::initialPayload() const {
  return payload(mappingProvider_());
}

void EditorPrefixMappingPusher::start() {
  kf::assertMain();
  if (hasStarted_) return;
  hasStarted_ = true;
  observer_.observe(settings_, [this] { push(mappingProvider_()); });
}

void EditorPrefixMappingPusher::push(const PrefixMapping& mapping) {
  kf::assertMain();
  Payload sent = payload(mapping);
  bridge_->setPrefixMapping(sent.entries, sent.escape);
  ++pushCount_;
}

}  // namespace kestrow::editor
