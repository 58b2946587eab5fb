#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/services/EditorConfigPushers.h"
#include "core/markup/PrefixMapping.h"

namespace kf {
class Defaults;
}

namespace kestrow::editor {

// Sends `mapping` whole with "setPrefixMapping" (the entries and escape of
// `EditorPrefixMappingPusher::payload`).
void sendPrefixMapping(EditorBridgeCommands& bridge, const markup::PrefixMapping& mapping);

// Keeps the page's copy of the prefix characters current. The host sends the first copy in the
// initial configuration (`initialPayload`); once started, every change of the settings store,
// whichever key changed, sends the whole mapping again with "setPrefixMapping". Main thread.
class EditorPrefixMappingPusher final
    : public SettingsPusher<markup::PrefixMapping, &sendPrefixMapping> {
 public:
  using MappingProvider = Provider;

  struct Payload {
    std::vector<PrefixMappingEntry> entries;
    std::optional<std::string> escape;
    bool operator==(const Payload&) const = default;
  };

  using SettingsPusher::SettingsPusher;

  // One entry per prefix-bearing type in item-type order, with the first character of the
  // type's prefix, then one entry of type "callout" per custom callout prefix; types without a
  // prefix are left out.
  [[nodiscard]] static std::vector<PrefixMappingEntry> entries(
      const markup::PrefixMapping& mapping);
  [[nodiscard]] static Payload payload(const markup::PrefixMapping& mapping);

  [[nodiscard]] Payload initialPayload() const { return payload(currentValue()); }
};

}  // namespace kestrow::editor
