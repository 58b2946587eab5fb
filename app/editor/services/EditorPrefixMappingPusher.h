#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/services/SettingsObserver.h"
#include "core/markup/PrefixMapping.h"

namespace kf {
class Defaults;
}

namespace kestrow::editor {

// The user's prefix mapping: the JSON text under "prefixMapping" in `settings`, or the default
// mapping when that is missing, empty or not a mapping. Never fails.
[[nodiscard]] markup::PrefixMapping currentPrefixMapping(const kf::Defaults& settings);

// Keeps the page's copy of the prefix characters current. The host sends the first copy in the
// initial configuration (`initialPayload`); once started, every change of the settings store,
// whichever key changed, sends the whole mapping again with "setPrefixMapping". Main thread.
class EditorPrefixMappingPusher {
 public:
  using MappingProvider = std::function<markup::PrefixMapping()>;

  struct Payload {
    std::vector<PrefixMappingEntry> entries;
    std::optional<std::string> escape;
    bool operator==(const Payload&) const = default;
  };

  EditorPrefixMappingPusher(std::shared_ptr<EditorBridgeCommands> bridge,
                            MappingProvider mappingProvider, kf::Defaults& settings);
  EditorPrefixMappingPusher(const EditorPrefixMappingPusher&) = delete;
  EditorPrefixMappingPusher& operator=(const EditorPrefixMappingPusher&) = delete;

  // One entry per prefix-bearing type in item-type order, with the first character of the
  // type's prefix; types without a prefix are left out and callout prefixes are never sent.
  [[nodiscard]] static std::vector<PrefixMappingEntry> entries(
      const markup::PrefixMapping& mapping);
  [[nodiscard]] static Payload payload(const markup::PrefixMapping& mapping);

  [[nodiscard]] Payload initialPayload() const;
  // Subscribes to the settings store once; sends nothing.
  void start();
  void push(const markup::PrefixMapping& mapping);

  [[nodiscard]] int64_t pushCount() const { return pushCount_; }
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }

 private:
  std::shared_ptr<EditorBridgeCommands> bridge_;
  MappingProvider mappingProvider_;
  kf::Defaults& settings_;
  SettingsObserver observer_;
  int64_t pushCount_ = 0;
  bool hasStarted_ = false;
};

}  // namespace kestrow::editor
