#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/run/ExactNameKey.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/RunFunctions.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {

// From an exact-name key to the ascending positions of the candidates carrying it.
using ExactNameIndex = std::unordered_map<kf::Text, std::vector<int64_t>>;

// Candidate positions filed by the hash of their exact-name key (`exactNameKeyHash`) in one
// array sorted by hash, then position; the keys themselves are not kept. The positions a hash
// names are those whose key may be the wanted one: a caller confirms the key of a position
// before taking it, since unequal keys can hash alike.
class ExactNameTable {
 public:
  struct Slot {
    uint64_t hash = 0;
    int64_t position = 0;

    auto operator<=>(const Slot&) const = default;
  };

  ExactNameTable() = default;
  // `slots` in any order; no two of them equal.
  explicit ExactNameTable(std::vector<Slot> slots);

  // The slots with `hash`, positions ascending.
  [[nodiscard]] std::span<const Slot> withHash(uint64_t hash) const {
    const auto [first, last] =
        std::equal_range(slots_.begin(), slots_.end(), Slot{.hash = hash},
                         [](const Slot& a, const Slot& b) { return a.hash < b.hash; });
    return {first, last};
  }

  // The positions filed under the hash of `key`, ascending.
  [[nodiscard]] std::vector<int64_t> positions(kf::TextView key) const {
    std::vector<int64_t> found;
    for (const Slot& slot : withHash(exactNameKeyHash(key))) found.push_back(slot.position);
    return found;
  }

  [[nodiscard]] std::size_t size() const { return slots_.size(); }

 private:
  std::vector<Slot> slots_;
};

// One run's exact-name indexes, one per item type, built on first demand and shared by every
// later directive of the run, so a candidate's key is computed once per run rather than once
// per directive. Per run, on the run's thread only.
//
// Building an index keys every candidate of its type, which a run that resolves a few
// directives with narrow windows (a segment of a long note) never repays. So a lookup whose
// window holds few candidates scans that window instead, and the keys such scans compute are
// counted: once a scan would take the count past the number of candidates the index would
// cover, or a window holds more than half of them, the index is built. A run thus keys at most
// about twice what the index alone would have.
class ExactNameIndexCache {
 public:
  // The key hashes of one candidate: of its content and, when its entry has one, of its display
  // content.
  struct KeyHashes {
    uint64_t content = 0;
    uint64_t display = 0;
    bool hasDisplay = false;
    bool known = false;  // false until worked out

    [[nodiscard]] bool mayBe(uint64_t hash) const {
      return content == hash || (hasDisplay && display == hash);
    }
  };

  // Key hashes by candidate position, in pages made when a position in them is first asked
  // for: a run that scans a few windows of a long list makes the pages of those windows, not a
  // slot for every candidate.
  class KeyHashPages {
   public:
    KeyHashes& operator[](std::size_t position) {
      const std::size_t page = position / pageSize;
      if (page >= pages_.size()) pages_.resize(page + 1);
      if (!pages_[page]) pages_[page] = std::make_unique<Page>();
      return (*pages_[page])[position % pageSize];
    }

   private:
    static constexpr std::size_t pageSize = 256;
    using Page = std::array<KeyHashes, pageSize>;
    std::vector<std::unique_ptr<Page>> pages_;
  };

  std::unordered_map<markup::ItemType, ExactNameTable> byType;
  // Candidates keyed by window scans so far, per type (only before its index exists).
  std::unordered_map<markup::ItemType, int64_t> scannedByType;
  // The key hashes worked out so far, per type by position among the covered candidates:
  // overlapping window scans and the index each take a candidate's from here after the first.
  std::unordered_map<markup::ItemType, KeyHashPages> hashesByType;

  // The key hashes of `type`'s candidates.
  KeyHashPages& hashesOf(markup::ItemType type) { return hashesByType[type]; }

  // Takes the key hashes of texts from `kept` (and keeps those worked out there) from now on.
  // Only for a run whose transform is the display text `kept` is for.
  void keepHashesIn(KeptExactKeyHashes& kept) { kept_ = &kept; }

  // The key hashes of `candidate`, from `slot` when known, else worked out into it.
  template <ResolutionIdentity ID>
  const KeyHashes& keyHashes(KeyHashes& slot, const Candidate& candidate,
                             const std::vector<ResolutionEntry<ID>>& entries,
                             const TextTransform& transform) {
    if (slot.known) return slot;
    const auto& entry = entries[static_cast<std::size_t>(candidate.entryIndex)];
    slot.content = hashOf(entry.content, transform);
    const auto& display = entry.displayContent();
    slot.hasDisplay = display.has_value();
    if (display) slot.display = hashOf(*display, transform);
    slot.known = true;
    return slot;
  }

  // Whether a lookup of `type` over `inWindow` candidates of the `covered` ones should scan the
  // window rather than build (or use) the index.
  [[nodiscard]] bool scansWindow(markup::ItemType type, int64_t inWindow, int64_t covered) const {
    if (byType.contains(type) || inWindow * 2 > covered) return false;
    const auto scanned = scannedByType.find(type);
    return (scanned == scannedByType.end() ? 0 : scanned->second) + inWindow <= covered;
  }

  // The index of `type` over the first `count` candidates, filed by the key hash of each
  // candidate's content and, when its entry has one that hashes differently, of its display
  // content: a position is filed at most once under a hash and under at most two hashes. As
  // with the fuzzy cache, the first call for a type decides what is covered.
  template <ResolutionIdentity ID>
  const ExactNameTable& index(markup::ItemType type, const std::vector<Candidate>& candidates,
                              int64_t count, const std::vector<ResolutionEntry<ID>>& entries,
                              const TextTransform& transform) {
    if (const auto found = byType.find(type); found != byType.end()) return found->second;
    assert(count >= 0 && static_cast<std::size_t>(count) <= candidates.size());
    KeyHashPages& hashes = hashesOf(type);
    std::vector<ExactNameTable::Slot> slots;
    slots.reserve(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
      const KeyHashes& keys =
          keyHashes(hashes[static_cast<std::size_t>(i)], candidates[static_cast<std::size_t>(i)],
                    entries, transform);
      slots.push_back({keys.content, i});
      if (keys.hasDisplay && keys.display != keys.content) slots.push_back({keys.display, i});
    }
    // The index answers every later lookup of the type: the hashes are not needed again.
    hashesByType.erase(type);
    return byType.emplace(type, ExactNameTable(std::move(slots))).first->second;
  }

 private:
  [[nodiscard]] uint64_t hashOf(kf::TextView text, const TextTransform& transform) {
    return kept_ ? kept_->hashOf(text, transform) : exactNameKeyHashOf(text, transform);
  }

  KeptExactKeyHashes* kept_ = nullptr;
};

}  // namespace kestrow::resolution::ResolutionCore
