/*
 * Keeps entries in a dense array and finds them by probing a separate table whose slots pack an
 * entry's position with part of its text's hash. `store` appends an entry and its run of marks,
 * and `find` renews the entry's generation stamp. `keepGeneration` then drops what was not met in
 * the given generation and packs the rest. Slots name entries by position, so whatever moves
 * entries must lay the table out again before the next lookup.
 */
#include "app/editor/spelling/SpellingResultCache.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <functional>
#include <utility>

namespace kestrow::editor {

namespace {

// Also the size of the table when no entry is kept, as `bit_ceil(0)` is only 1.
constexpr std::size_t minimumSlots = 16;

// The hash's bits above the position's, in their place in a slot.
constexpr uint32_t hashBitsOf(uint32_t hash, unsigned positionBits) {
  // Shifting a 32-bit value by 32 is undefined, hence the test. With 4 position bits, 0xABCD1234
  // becomes 0xABCD1230.
  return positionBits < 32 ? hash >> positionBits << positionBits : 0;
}
constexpr uint32_t slotOf(uint32_t hash, std::size_t position, unsigned positionBits) {
  // The added one keeps the slot of position 0 from looking empty. Position 5 under the hash
  // 0xABCD1234 with 4 position bits gives 0xABCD1236, from which `positionOfSlot` takes the low 6
  // and returns 5.
  return hashBitsOf(hash, positionBits) | static_cast<uint32_t>(position + 1);
}
constexpr std::size_t positionOfSlot(uint32_t slot, unsigned positionBits) {
  return static_cast<std::size_t>(slot & ~hashBitsOf(UINT32_MAX, positionBits)) - 1;
}

// The table for `count` entries: a power of two, at least twice as many slots.
std::size_t slotCountFor(std::size_t count) {
  // Eight entries fit in 16 slots; nine need `bit_ceil(18)`, which is 32.
  return std::max(minimumSlots, std::bit_ceil(2 * count));
}

}  // namespace

uint32_t SpellingResultCache::hashOf(kf::TextView text) {
  return static_cast<uint32_t>(std::hash<kf::TextView>{}(text));
}

unsigned SpellingResultCache::positionBits() const {
  // For a power of two this is its logarithm: 16 slots give 4 bits. The table must not be empty.
  return static_cast<unsigned>(std::countr_zero(slots_.size()));
}

std::optional<std::size_t> SpellingResultCache::positionOf(kf::TextView text, uint32_t hash) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  const unsigned bits = positionBits();
  const uint32_t hashBits = hashBitsOf(hash, bits);
  // The hash's low bits pick the first slot and the walk wraps at the end. It stops because a
  // table at most half full has an empty slot.
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint32_t slot = slots_[at];
    if (slot == 0) return std::nullopt;
    if (hashBitsOf(slot, bits) != hashBits) continue;
    const std::size_t position = positionOfSlot(slot, bits);
    // Different texts can share these hash bits, so only comparing the texts settles it.
    if (kf::TextView(entries_[position].text) == text) return position;
  }
}

std::optional<std::span<const kf::Range>> SpellingResultCache::find(kf::TextView text,
                                                                    int64_t generation) {
  const std::optional<std::size_t> position = positionOf(text, hashOf(text));
  // No value means the text is unknown; an empty span means it is kept and has no marks.
  if (!position) return std::nullopt;
  Entry& entry = entries_[*position];
  entry.generation = stampOf(generation);
  return marksOf(entry);
}

std::span<const kf::Range> SpellingResultCache::marksOf(const Entry& entry) const {
  if (entry.marks == 0) return {};
  const std::size_t start = markStarts_[entry.marks - 1];
  // With starts {0, 2} and three ranges, `marks` 1 covers ranges 0 and 1, and `marks` 2 runs from
  // 2 to the end.
  const std::size_t end =
      entry.marks < markStarts_.size() ? markStarts_[entry.marks] : markRanges_.size();
  return std::span<const kf::Range>(markRanges_).subspan(start, end - start);
}

uint32_t SpellingResultCache::addMarks(std::span<const kf::Range> ranges) {
  if (ranges.empty()) return 0;
  assert(markRanges_.size() + ranges.size() <= UINT32_MAX && "a run starts within 32 bits");
  markStarts_.push_back(static_cast<uint32_t>(markRanges_.size()));
  // `ranges` must not point into this same array, as a vector cannot insert its own elements this
  // way.
  markRanges_.insert(markRanges_.end(), ranges.begin(), ranges.end());
  return static_cast<uint32_t>(markStarts_.size());
}

std::span<const kf::Range> SpellingResultCache::store(kf::SharedText text,
                                                      std::span<const kf::Range> ranges,
                                                      int64_t generation) {
  // Taken before `text` is moved into its entry.
  const uint32_t hash = hashOf(text);
  assert(!positionOf(text, hash) && "a text is stored once");
  assert(entries_.size() < (std::size_t{1} << 31) && "a slot names its entry in 32 bits");
  // Grows before the entry is added: `relay` files every entry present, so one added earlier would
  // be filed twice.
  if (2 * (entries_.size() + 1) > slots_.size()) relay(slotCountFor(entries_.size() + 1));
  entries_.push_back(
      {.text = std::move(text), .generation = stampOf(generation), .marks = addMarks(ranges)});
  place(hash, entries_.size() - 1);
  return marksOf(entries_.back());
}

void SpellingResultCache::keepGeneration(int64_t generation) {
  const uint32_t stamp = stampOf(generation);
  // The kept runs, laid out afresh in the order of their entries.
  std::vector<kf::Range> keptRanges;
  std::vector<uint32_t> keptStarts;
  std::size_t kept = 0;
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    Entry& entry = entries_[position];
    if (entry.generation != stamp) continue;
    if (entry.marks != 0) {
      // Read through the old arrays, which must stay whole until the loop ends; only then is
      // `marks` pointed at the new run.
      const std::span<const kf::Range> marks = marksOf(entry);
      keptStarts.push_back(static_cast<uint32_t>(keptRanges.size()));
      keptRanges.insert(keptRanges.end(), marks.begin(), marks.end());
      entry.marks = static_cast<uint32_t>(keptStarts.size());
    }
    // Kept entries slide down over dropped ones in their order. The test avoids moving an entry
    // onto itself, which could empty its text.
    if (position != kept) entries_[kept] = std::move(entry);
    ++kept;
  }
  entries_.resize(kept);
  entries_.shrink_to_fit();
  keptRanges.shrink_to_fit();
  keptStarts.shrink_to_fit();
  markRanges_ = std::move(keptRanges);
  markStarts_ = std::move(keptStarts);
  // Positions have changed, so the old slots are void: when the second of three entries is
  // dropped, the third now stands at position 1.
  relay(slotCountFor(kept));
}

void SpellingResultCache::clear() {
  entries_.clear();
  markRanges_.clear();
  markStarts_.clear();
  // Must be emptied along with the entries its slots name; the next `store` lays out a new table.
  slots_.clear();
}

void SpellingResultCache::place(uint32_t hash, std::size_t position) {
  const std::size_t mask = slots_.size() - 1;
  // Takes the same walk as `positionOf`, or the entry would not be found again.
  std::size_t at = hash & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = slotOf(hash, position, positionBits());
}

void SpellingResultCache::relay(std::size_t slotCount) {
  // A slot keeps only part of its entry's hash: every entry's is worked out again.
  slots_ = std::vector<uint32_t>(slotCount, 0);
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    place(hashOf(entries_[position].text), position);
  }
}

}  // namespace kestrow::editor
