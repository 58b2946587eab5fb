#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/markup/ItemType.h"
#include "core/search/DisplayDerivation.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Text.h"

namespace kestrow::search::FindReplaceEngine {

// An item's source and type, as far as its display depends on them, as a key of a table of
// derivations; the source is borrowed.
struct SourceOfType {
  std::u16string_view source;
  int type = -1;  // the item type's value, or -1 for an untyped item

  static SourceOfType of(kf::TextView source, std::optional<markup::ItemType> type) {
    return {.source = source, .type = type ? static_cast<int>(*type) : -1};
  }
  bool operator==(const SourceOfType&) const = default;
};
struct SourceOfTypeHash {
  std::size_t operator()(const SourceOfType& key) const;
};

// The derivations one engine configuration has made, by item type and source, so that a source
// met again (an item whose rewrites pass through a text another item also passes through, or
// repeats a text of its own) is derived once. Deriving is pure: a stored derivation is exactly
// what `deriveDisplay` would make again. Borrows `settings` for its lifetime; one thread at a
// time.
class DisplayDerivationCache {
 public:
  // At most `capacity` derivations are kept. Past it the cache keeps the ones met again since it
  // last made room and drops the others; it starts over empty when those kept would fill more
  // than half of it. A long note repeats many of its lines far apart (recurring tasks, equal
  // rows), and their sources are met again and again, while most others are met once.
  explicit DisplayDerivationCache(const EngineSettings& settings,
                                  std::size_t capacity = defaultCapacity);

  DisplayDerivationCache(const DisplayDerivationCache&) = delete;
  DisplayDerivationCache& operator=(const DisplayDerivationCache&) = delete;

  // deriveDisplay(source, type, settings()). The derivation is shared, so it outlives the cache
  // dropping it.
  [[nodiscard]] std::shared_ptr<const DisplayDerivation> derive(
      kf::TextView source, std::optional<markup::ItemType> type);

  // The configuration every derivation is made with.
  [[nodiscard]] const EngineSettings& settings() const { return settings_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

  // A derivation kept takes about 700 bytes in a handful of small blocks, and what a pass keeps
  // meanwhile (its items' results) lands in the allocator's slabs among them: once the table
  // goes, those slabs stay resident, mostly empty. A table of 2048 that keeps what is met again
  // serves a 50,000-line note's pass as fast as one of 16384, which left ~9 MB so behind.
  static constexpr std::size_t defaultCapacity = 2048;

 private:
  struct Entry {
    kf::Text source;
    std::shared_ptr<const DisplayDerivation> derivation;
    bool metAgain = false;  // since room was last made
  };

  void makeRoom();

  const EngineSettings& settings_;
  std::size_t capacity_;
  // A key views the source owned by its entry, so that a lookup copies nothing.
  std::unordered_map<SourceOfType, std::unique_ptr<Entry>, SourceOfTypeHash> entries_;
};

}  // namespace kestrow::search::FindReplaceEngine
