#pragma once

#include <optional>
#include <vector>

#include "core/markup/ReservedMetadataKey.h"
#include "platform/base/Text.h"

namespace kestrow::interchange {

// What an emitter did with a note's metadata, each list in the order the emitter produced it.
struct EmitResult {
  struct Entry {
    // The reserved meaning; absent for a user's own or scoped key.
    std::optional<markup::ReservedMetadataKey::Semantic> semantic;
    // The user's key as written, for keys that are not reserved.
    std::optional<kf::Text> rawKey;
    // Where the value went, as a short text: "YAML key tags".
    kf::Text target;
    // Empty for applied entries; why the value was dropped or changed otherwise.
    kf::Text reason;

    bool operator==(const Entry&) const = default;
  };

  std::vector<Entry> applied;
  std::vector<Entry> dropped;
  std::vector<Entry> coerced;

  bool operator==(const EmitResult&) const = default;

  // Nothing to report.
  static const EmitResult& empty();

  [[nodiscard]] bool isEmpty() const {
    return applied.empty() && dropped.empty() && coerced.empty();
  }
  // Appends the other result's entries, list by list and in order.
  void merge(const EmitResult& other);
};

}  // namespace kestrow::interchange
