#include "core/markup/ParseCache.h"

#include <bit>
#include <cassert>

namespace kestrow::markup {

namespace {

std::size_t tableSizeFor(std::size_t countLimit) {
  return std::bit_ceil(std::max<std::size_t>(2 * countLimit, 8));
}

}  // namespace

ParseCache::ParseCache(std::size_t countLimit, std::function<void()> willEvict)
    : countLimit_(std::max<std::size_t>(countLimit, 1)),
      willEvict_(std::move(willEvict)),
      table_(tableSizeFor(countLimit_)) {
  // The low half of a hash must be able to pick any table position.
  assert(countLimit_ < none && table_.size() <= (std::size_t{1} << 32));
}

std::size_t ParseCache::hashOf(ParseCacheKey key) {
  const std::size_t prefixHash = std::hash<kf::TextView>{}(key.prefix);
  const std::size_t lineHash = std::hash<kf::TextView>{}(key.line);
  // Mixed so that the two halves are not interchangeable and the low bits, which pick the table
  // position, depend on every bit of both.
  uint64_t mixed = lineHash ^ (prefixHash * 0x9e3779b97f4a7c15ULL);
  mixed ^= mixed >> 32;
  mixed *= 0xd6e8feb86659fd93ULL;
  mixed ^= mixed >> 32;
  return static_cast<std::size_t>(mixed);
}

std::size_t ParseCache::probe(ParseCacheKey key, std::size_t hash) const {
  const std::size_t mask = table_.size() - 1;
  const auto hashLow = static_cast<uint32_t>(hash);
  for (std::size_t position = hash & mask;; position = (position + 1) & mask) {
    const Cell cell = table_[position];
    if (cell.slot == none) return position;
    if (cell.hashLow == hashLow && slots_[cell.slot].hash == hash &&
        key.equals(slots_[cell.slot].key)) {
      return position;
    }
  }
}

std::size_t ParseCache::positionOf(SlotIndex slot) const {
  const std::size_t mask = table_.size() - 1;
  std::size_t position = slots_[slot].hash & mask;
  while (table_[position].slot != slot) position = (position + 1) & mask;
  return position;
}

// Linear probing with backward-shift deletion: later members of the run move up into the gap
// when their home position allows, so no tombstones pile up over a long session.
void ParseCache::eraseFromTable(std::size_t position) {
  const std::size_t mask = table_.size() - 1;
  std::size_t gap = position;
  for (std::size_t next = (gap + 1) & mask; table_[next].slot != none; next = (next + 1) & mask) {
    const std::size_t home = table_[next].hashLow & mask;
    // Move `next` into the gap unless its home lies cyclically in (gap, next].
    const bool homeAfterGap =
        gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
    if (homeAfterGap) continue;
    table_[gap] = table_[next];
    gap = next;
  }
  table_[gap] = Cell{};
}

void ParseCache::unlink(SlotIndex slot) {
  Slot& entry = slots_[slot];
  if (entry.newer != none)
    slots_[entry.newer].older = entry.older;
  else
    newest_ = entry.older;
  if (entry.older != none)
    slots_[entry.older].newer = entry.newer;
  else
    oldest_ = entry.newer;
  entry.newer = entry.older = none;
}

void ParseCache::pushNewest(SlotIndex slot) {
  Slot& entry = slots_[slot];
  entry.newer = none;
  entry.older = newest_;
  if (newest_ != none) slots_[newest_].newer = slot;
  newest_ = slot;
  if (oldest_ == none) oldest_ = slot;
}

std::optional<ParsedLine> ParseCache::find(ParseCacheKey key, std::size_t hash) {
  const std::lock_guard guard(lock_);
  const SlotIndex slot = table_[probe(key, hash)].slot;
  if (slot == none) return std::nullopt;
  if (slot != newest_) {
    unlink(slot);
    pushNewest(slot);
  }
  return slots_[slot].value;
}

void ParseCache::store(ParseCacheKey key, std::size_t hash, const ParsedLine& line) {
  bool evicted = false;
  {
    const std::lock_guard guard(lock_);
    std::size_t position = probe(key, hash);
    SlotIndex slot = table_[position].slot;
    if (slot != none) {
      unlink(slot);
    } else {
      if (used_ < countLimit_) {
        // Slots are made as the cache fills: many parsers only ever see a few lines.
        if (used_ == slots_.size()) slots_.emplace_back();
        slot = static_cast<SlotIndex>(used_++);
      } else {
        slot = oldest_;
        unlink(slot);
        eraseFromTable(positionOf(slot));
        evicted = true;
        // The erase may have shifted the run `position` belonged to.
        position = probe(key, hash);
      }
      Slot& entry = slots_[slot];
      // Assigning into the slot's own buffers reuses their storage.
      entry.key.assign(key.prefix);
      entry.key.append(key.line);
      entry.hash = hash;
      table_[position] = Cell{.slot = slot, .hashLow = static_cast<uint32_t>(hash)};
    }
    slots_[slot].value = line;
    slots_[slot].value.lineNumber = -1;
    pushNewest(slot);
  }
  if (evicted && willEvict_) willEvict_();
}

void ParseCache::removeAll() {
  const std::lock_guard guard(lock_);
  std::fill(table_.begin(), table_.end(), Cell{});
  for (std::size_t slot = 0; slot < used_; ++slot) slots_[slot].newer = slots_[slot].older = none;
  used_ = 0;
  newest_ = oldest_ = none;
}

std::size_t ParseCache::size() const {
  const std::lock_guard guard(lock_);
  return used_;
}

}  // namespace kestrow::markup
