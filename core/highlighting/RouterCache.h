#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/highlighting/Plan.h"
#include "platform/base/Text.h"

namespace kestrow::highlighting {

// The key of a routed block: the hash of its beginning and its normalised hint.
struct RouteKey {
  uint64_t contentHash = 0;
  std::optional<kf::Text> hint;

  bool operator==(const RouteKey&) const = default;
};

struct RouteKeyHash {
  size_t operator()(const RouteKey& key) const;
};

// The process-wide memory of which plan a block was given, so that an unchanged block skips
// language detection. Bounded by emptying: an insertion that finds 257 or more entries clears
// the table first. Thread-safe; each operation holds the lock for itself alone.
class RouterCache {
 public:
  static constexpr size_t maximumEntries = 256;
  // Only this many bytes of the code's UTF-8 form reach the hash.
  static constexpr size_t hashedPrefixBytes = 2048;

  RouterCache() = default;
  RouterCache(const RouterCache&) = delete;
  RouterCache& operator=(const RouterCache&) = delete;

  [[nodiscard]] static RouterCache& shared();

  // 64-bit FNV-1a over the first 2048 bytes of the code's UTF-8 encoding.
  [[nodiscard]] static uint64_t contentHash(kf::TextView code);

  [[nodiscard]] std::optional<Plan> plan(const RouteKey& key) const;
  void setPlan(Plan plan, const RouteKey& key);
  void reset();
  [[nodiscard]] size_t count() const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<RouteKey, Plan, RouteKeyHash> storage_;
};

}  // namespace kestrow::highlighting
