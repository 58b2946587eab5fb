#pragma once

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/resolution/values/ResolutionIdentity.h"

namespace kestrow::resolution {

// What one directive resolved to: one target (a block's first entry for a block target),
// several equally good ones in the order the handler found them, or none.
template <ResolutionIdentity ID>
struct CoreResolution {
  struct Resolved {
    ID target{};
    bool operator==(const Resolved&) const = default;
  };
  struct Ambiguous {
    std::vector<ID> targets;
    bool operator==(const Ambiguous&) const = default;
  };
  struct Orphan {
    bool operator==(const Orphan&) const = default;
  };

  std::variant<Resolved, Ambiguous, Orphan> value = Orphan{};

  static CoreResolution resolved(ID target) { return {.value = Resolved{std::move(target)}}; }
  static CoreResolution ambiguous(std::vector<ID> targets) {
    return {.value = Ambiguous{std::move(targets)}};
  }
  static CoreResolution orphan() { return {}; }

  // The single target of a resolved reference; nothing for ambiguous and orphan.
  [[nodiscard]] std::optional<ID> resolvedTarget() const {
    if (const auto* hit = std::get_if<Resolved>(&value)) return hit->target;
    return std::nullopt;
  }

  bool operator==(const CoreResolution&) const = default;
};

}  // namespace kestrow::resolution
