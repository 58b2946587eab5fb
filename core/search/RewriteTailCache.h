#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Text.h"

namespace kestrow::search::FindReplaceEngine {

// The display texts that the tail of one directive list makes of an item, by the state the item
// is in when a replacing directive matches it: the rest of the resolution depends on nothing
// else (see `resolveItemDisplay`). The items of a long note pass through the same states (equal
// lines, and lines that earlier rewrites made equal), so each tail is resolved once rather than
// once per item. Borrows `directives` and `settings` for its lifetime; one thread at a time.
class RewriteTailCache {
 public:
  // At most `capacity` states are kept; past it the cache starts over empty.
  RewriteTailCache(const std::vector<markup::FindDirective>& directives,
                   const EngineSettings& settings, std::size_t capacity = defaultCapacity);

  RewriteTailCache(const RewriteTailCache&) = delete;
  RewriteTailCache& operator=(const RewriteTailCache&) = delete;

  // Where an item stands when the directive at `position` has matched it and is about to
  // replace: its text, whether that text is display text alone (a rewrite could not be written
  // back into the source) or the source, its type, and which directives from `position` on
  // reach it.
  struct State {
    kf::Text text;
    bool displayOnly = false;
    int type = -1;  // the item type's value, or -1 for an untyped item
    uint32_t position = 0;
    // The reaching bits (bit i % 64 of word i / 64 for directive i) from word position / 64 on,
    // the bits below `position` cleared.
    std::vector<uint64_t> reachingFrom;

    bool operator==(const State&) const = default;

    [[nodiscard]] static State of(kf::TextView text, bool displayOnly,
                                  std::optional<markup::ItemType> type, uint32_t position,
                                  std::span<const uint64_t> reaching);
  };

  // Whether the cache was made for exactly these directives and settings (by address).
  [[nodiscard]] bool serves(const std::vector<markup::FindDirective>& directives,
                            const EngineSettings& settings) const {
    return &directives == &directives_ && &settings == &settings_;
  }

  // The display text the item ends with from `state`, or null when it is not known yet.
  [[nodiscard]] std::shared_ptr<const kf::Text> find(const State& state);
  // Records that every one of `states` ends with `display`.
  void store(std::vector<State> states, const std::shared_ptr<const kf::Text>& display);

  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  // How many `find` calls were answered.
  [[nodiscard]] std::size_t hits() const { return hits_; }

  static constexpr std::size_t defaultCapacity = 65536;

 private:
  struct StateHash {
    std::size_t operator()(const State& state) const;
  };

  const std::vector<markup::FindDirective>& directives_;
  const EngineSettings& settings_;
  std::size_t capacity_;
  std::size_t hits_ = 0;
  std::unordered_map<State, std::shared_ptr<const kf::Text>, StateHash> entries_;
};

}  // namespace kestrow::search::FindReplaceEngine
