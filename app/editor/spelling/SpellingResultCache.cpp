#include "app/editor/spelling/SpellingResultCache.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <functional>
#include <utility>

namespace kestrow::editor {

namespace {

constexpr std::size_t minimumSlots = 16;
// What `relay` is told for an entry that goes.
constexpr std::size_t dropped = SIZE_MAX;

constexpr uint64_t slotOf(uint32_t hash, std::size_t position) {
  return (uint64_t{hash} << 32) | (position + 1);
}
constexpr uint32_t hashOfSlot(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }
constexpr std::size_t positionOfSlot(uint64_t slot) {
  return static_cast<std::size_t>(static_cast<uint32_t>(slot)) - 1;
}

// The table for `count` entries: a power of two, at least twice as many slots.
std::size_t slotCountFor(std::size_t count) {
  return std::max(minimumSlots, std::bit_ceil(2 * count));
}

}  // namespace

uint32_t SpellingResultCache::hashOf(kf::TextView text) {
  return static_cast<uint32_t>(std::hash<kf::TextView>{}(text));
}

std::optional<std::size_t> SpellingResultCache::positionOf(kf::TextView text, uint32_t hash) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint64_t slot = slots_[at];
    if (slot == 0) return std::nullopt;
    if (hashOfSlot(slot) != hash) continue;
    const std::size_t position = positionOfSlot(slot);
    if (kf::TextView(entries_[position].text) == text) return position;
  }
}

std::optional<std::span<const kf::Range>> SpellingResultCache::find(kf::TextView text,
                                                                    int64_t generation) {
  const std::optional<std::size_t> position = positionOf(text, hashOf(text));
  if (!position) return std::nullopt;
  Entry& entry = entries_[*position];
  entry.generation = stampOf(generation);
  return marksOf(entry);
}

std::span<const kf::Range> SpellingResultCache::marksOf(const Entry& entry) const {
  if (entry.marks == 0) return {};
  const std::size_t start = markStarts_[entry.marks - 1];
  const std::size_t end =
      entry.marks < markStarts_.size() ? markStarts_[entry.marks] : markRanges_.size();
  return std::span<const kf::Range>(markRanges_).subspan(start, end - start);
}

uint32_t SpellingResultCache::addMarks(std::span<const kf::Range> ranges) {
  if (ranges.empty()) return 0;
  assert(markRanges_.size() + ranges.size() <= UINT32_MAX && "a run starts within 32 bits");
  markStarts_.push_back(static_cast<uint32_t>(markRanges_.size()));
  markRanges_.insert(markRanges_.end(), ranges.begin(), ranges.end());
  return static_cast<uint32_t>(markStarts_.size());
}

std::span<const kf::Range> SpellingResultCache::store(kf::SharedText text,
                                                      std::span<const kf::Range> ranges,
                                                      int64_t generation) {
  const uint32_t hash = hashOf(text);
  assert(!positionOf(text, hash) && "a text is stored once");
  assert(entries_.size() < UINT32_MAX && "a slot names its entry in 32 bits");
  if (2 * (entries_.size() + 1) > slots_.size()) {
    relay(slotCountFor(entries_.size() + 1), [](std::size_t position) { return position; });
  }
  entries_.push_back(
      {.text = std::move(text), .generation = stampOf(generation), .marks = addMarks(ranges)});
  place(hash, entries_.size() - 1);
  return marksOf(entries_.back());
}

void SpellingResultCache::keepGeneration(int64_t generation) {
  const uint32_t stamp = stampOf(generation);
  std::vector<std::size_t> moved(entries_.size());
  // The kept runs, laid out afresh in the order of their entries.
  std::vector<kf::Range> keptRanges;
  std::vector<uint32_t> keptStarts;
  std::size_t kept = 0;
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    Entry& entry = entries_[position];
    if (entry.generation != stamp) {
      moved[position] = dropped;
      continue;
    }
    if (entry.marks != 0) {
      const std::span<const kf::Range> marks = marksOf(entry);
      keptStarts.push_back(static_cast<uint32_t>(keptRanges.size()));
      keptRanges.insert(keptRanges.end(), marks.begin(), marks.end());
      entry.marks = static_cast<uint32_t>(keptStarts.size());
    }
    if (position != kept) entries_[kept] = std::move(entry);
    moved[position] = kept++;
  }
  entries_.resize(kept);
  entries_.shrink_to_fit();
  keptRanges.shrink_to_fit();
  keptStarts.shrink_to_fit();
  markRanges_ = std::move(keptRanges);
  markStarts_ = std::move(keptStarts);
  relay(slotCountFor(kept), [&moved](std::size_t position) { return moved[position]; });
}

void SpellingResultCache::clear() {
  entries_.clear();
  markRanges_.clear();
  markStarts_.clear();
  slots_.clear();
}

void SpellingResultCache::place(uint32_t hash, std::size_t position) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = slotOf(hash, position);
}

template <class Moved>
void SpellingResultCache::relay(std::size_t slotCount, Moved&& moved) {
  const std::vector<uint64_t> old = std::exchange(slots_, std::vector<uint64_t>(slotCount, 0));
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    const std::size_t position = moved(positionOfSlot(slot));
    if (position != dropped) place(hashOfSlot(slot), position);
  }
}

}  // namespace kestrow::editor
