#include "core/search/RewriteTailCache.h"

#include <algorithm>
#include <cstring>

namespace kestrow::search::FindReplaceEngine {

namespace {

constexpr uint64_t multiplier = 0x9e3779b97f4a7c15ULL;

// Stirs `value` into `hash`: one multiply, with the high bits folded down so that the low bits,
// which pick a slot, depend on every bit of both.
uint64_t mix(uint64_t hash, uint64_t value) {
  hash = (hash ^ value) * multiplier;
  return hash ^ (hash >> 32);
}

// The end of a hash: every bit of the result depends on every bit of `hash`.
uint64_t settle(uint64_t hash) {
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ULL;
  return hash ^ (hash >> 33);
}

}  // namespace

RewriteTailCache::RewriteTailCache(const std::vector<markup::FindDirective>& directives,
                                   const EngineSettings& settings, std::size_t capacity)
    : directives_(directives), settings_(settings), capacity_(capacity) {}

void RewriteTailCache::clear() {
  tails_.clear();
  tailWords_.clear();
  tailSlots_.clear();
  pool_.clear();
  endings_.clear();
  states_.clear();
  slots_.clear();
  held_.clear();
}

void RewriteTailCache::startItem(std::optional<markup::ItemType> type,
                                 std::span<const uint64_t> reaching) {
  remembered_.clear();
  if (states_.size() >= capacity_ || tails_.size() >= capacity_ || pool_.size() >= maxBlocks) {
    clear();
  }
  type_ = type;
  reaching_ = reaching;
  wordHashes_.resize(reaching.size() + 1);
  wordHashes_[reaching.size()] = reaching.size();
  wordsHashedFrom_ = reaching.size();
}

uint64_t RewriteTailCache::hashOfWordsFrom(std::size_t word) {
  for (; wordsHashedFrom_ > word; --wordsHashedFrom_) {
    wordHashes_[wordsHashedFrom_ - 1] =
        mix(wordHashes_[wordsHashedFrom_], reaching_[wordsHashedFrom_ - 1]);
  }
  return wordHashes_[word];
}

void RewriteTailCache::place(std::vector<Slot>& slots, uint64_t hash, uint32_t entry) {
  const std::size_t mask = slots.size() - 1;
  std::size_t at = std::size_t(hash) & mask;
  while (slots[at].entry != 0) at = (at + 1) & mask;
  slots[at] = {.check = uint32_t(hash >> 32), .entry = entry};
}

void RewriteTailCache::grow(std::vector<Slot>& slots, const std::vector<TailKey>& tails) {
  slots.assign(std::max<std::size_t>(64, slots.size() * 2), Slot{});
  for (std::size_t index = 0; index < tails.size(); ++index) {
    place(slots, tails[index].hash, uint32_t(index + 1));
  }
}

bool RewriteTailCache::mayHold(uint64_t hash) const {
  if (held_.empty()) return false;
  const std::size_t bit = std::size_t(hash >> 32) & (held_.size() * 64 - 1);
  return (held_[bit / 64] >> (bit % 64) & 1) != 0;
}

void RewriteTailCache::markHeld(uint64_t hash) {
  const std::size_t bit = std::size_t(hash >> 32) & (held_.size() * 64 - 1);
  held_[bit / 64] |= uint64_t{1} << (bit % 64);
}

void RewriteTailCache::growStates() {
  slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), Slot{});
  held_.assign(slots_.size() * 4 / 64, 0);
  for (const Kept& state : states_) {
    place(slots_, state.hash, state.record + 1);
    markHeld(state.hash);
  }
}

uint32_t RewriteTailCache::tail(uint32_t position, bool displayOnly) {
  const int typeValue = type_ ? static_cast<int>(*type_) : -1;
  const uint64_t head =
      uint64_t(position) << 16 | uint64_t(typeValue + 1) << 1 | uint64_t(displayOnly);
  // The key is `head`, then, when the position lies within the reaching words, its own word
  // masked and the words above it. Those are the same for every tail of the item, so their hash
  // is made once an item (see `hashOfWordsFrom`) and only the position's word is masked here.
  const std::size_t word = position / 64;
  const bool within = word < reaching_.size();
  const uint64_t masked = within ? reaching_[word] & (~uint64_t{0} << (position % 64)) : 0;
  const std::span<const uint64_t> above =
      within ? reaching_.subspan(word + 1) : std::span<const uint64_t>{};
  const auto count = static_cast<uint32_t>(within ? 2 + above.size() : 1);
  const uint64_t hash =
      settle(mix(mix(mix(head, count), masked), within ? hashOfWordsFrom(word + 1) : 0));
  const auto equalsKey = [&](const TailKey& key) {
    if (key.hash != hash || key.count != count) return false;
    const uint64_t* words = tailWords_.data() + key.offset;
    return words[0] == head &&
           (!within || (words[1] == masked && std::equal(above.begin(), above.end(), words + 2)));
  };
  if (!tailSlots_.empty()) {
    const std::size_t mask = tailSlots_.size() - 1;
    for (std::size_t at = std::size_t(hash) & mask; tailSlots_[at].entry != 0;
         at = (at + 1) & mask) {
      const Slot slot = tailSlots_[at];
      if (slot.check == uint32_t(hash >> 32) && equalsKey(tails_[slot.entry - 1])) {
        return slot.entry - 1;
      }
    }
  }
  if (2 * (tails_.size() + 1) > tailSlots_.size()) grow(tailSlots_, tails_);
  const auto number = static_cast<uint32_t>(tails_.size());
  tails_.push_back(
      {.hash = hash, .offset = static_cast<uint32_t>(tailWords_.size()), .count = count});
  tailWords_.push_back(head);
  if (within) {
    tailWords_.push_back(masked);
    tailWords_.insert(tailWords_.end(), above.begin(), above.end());
  }
  place(tailSlots_, hash, number + 1);
  return number;
}

uint64_t RewriteTailCache::hashOf(kf::TextView text, uint32_t tail) {
  // Four units a step: the texts are short, and a state is hashed once.
  uint64_t hash = mix(uint64_t(tail) << 32 | text.size(), multiplier);
  const char16_t* units = text.data();
  std::size_t left = text.size();
  for (; left >= 4; left -= 4, units += 4) {
    uint64_t chunk = 0;
    std::memcpy(&chunk, units, sizeof chunk);
    hash = mix(hash, chunk);
  }
  if (left > 0) {
    uint64_t chunk = 0;
    std::memcpy(&chunk, units, left * sizeof(char16_t));
    hash = mix(hash, chunk);
  }
  return settle(hash);
}

kf::TextView RewriteTailCache::view(Stretch stretch) const {
  const std::vector<char16_t>& block = pool_[stretch.offset / blockUnits];
  return {block.data() + stretch.offset % blockUnits, stretch.length};
}

std::optional<RewriteTailCache::Stretch> RewriteTailCache::keep(kf::TextView text,
                                                                std::size_t reserved) {
  const std::size_t units = reserved + text.size();
  if (units > blockUnits) return std::nullopt;
  if (pool_.empty() || pool_.back().size() + units > blockUnits) {
    if (pool_.size() >= maxBlocks) return std::nullopt;
    // The first block grows as it fills, which a pass over a few items keeps small; the later
    // ones are made whole at once.
    pool_.emplace_back();
    if (pool_.size() > 1) pool_.back().reserve(blockUnits);
  }
  std::vector<char16_t>& block = pool_.back();
  block.resize(block.size() + reserved);
  const Stretch stretch{
      .offset = static_cast<uint32_t>((pool_.size() - 1) * blockUnits + block.size()),
      .length = static_cast<uint32_t>(text.size())};
  block.insert(block.end(), text.begin(), text.end());
  return stretch;
}

RewriteTailCache::Header RewriteTailCache::header(uint32_t record) const {
  Header header;
  std::memcpy(static_cast<void*>(&header), pool_[record / blockUnits].data() + record % blockUnits,
              sizeof header);
  return header;
}

void RewriteTailCache::writeHeader(uint32_t record, const Header& header) {
  std::memcpy(pool_[record / blockUnits].data() + record % blockUnits, &header, sizeof header);
}

std::optional<uint32_t> RewriteTailCache::findOrRemember(kf::TextView text, uint32_t tail) {
  const uint64_t hash = hashOf(text, tail);
  if (mayHold(hash)) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::size_t(hash) & mask; slots_[at].entry != 0; at = (at + 1) & mask) {
      const Slot slot = slots_[at];
      if (slot.check != uint32_t(hash >> 32)) continue;
      const uint32_t record = slot.entry - 1;
      const Header kept = header(record);
      if (kept.tail == tail && kept.length == text.size() &&
          view({.offset = record + uint32_t(headerUnits), .length = kept.length}) == text) {
        ++hits_;
        return kept.ending;
      }
    }
  }
  if (capacity_ == 0) return std::nullopt;
  // `finish` places the state at this slot or just past it; fetched now, the slot arrives
  // while the item resolves on rather than when it is placed.
  if (!slots_.empty()) __builtin_prefetch(&slots_[std::size_t(hash) & (slots_.size() - 1)], 1);
  if (const auto kept = keep(text, headerUnits)) {
    const uint32_t record = kept->offset - uint32_t(headerUnits);
    writeHeader(record, {.tail = tail, .length = kept->length});
    remembered_.push_back({.hash = hash, .record = record});
  }
  return std::nullopt;
}

void RewriteTailCache::finish(uint32_t ending) {
  // None of these states is in the table: each missed there when it was remembered, and since
  // then only states of this item came in, which differ from it in their tail's position.
  for (const Kept& state : remembered_) {
    Header kept = header(state.record);
    kept.ending = ending;
    writeHeader(state.record, kept);
    if (2 * (states_.size() + 1) > slots_.size()) growStates();
    place(slots_, state.hash, state.record + 1);
    markHeld(state.hash);
    states_.push_back(state);
  }
  remembered_.clear();
}

std::optional<uint32_t> RewriteTailCache::addEnding(kf::TextView display) {
  const auto kept = keep(display);
  if (!kept) return std::nullopt;
  endings_.push_back(*kept);
  return static_cast<uint32_t>(endings_.size() - 1);
}

kf::TextView RewriteTailCache::ending(uint32_t ending) const { return view(endings_[ending]); }

}  // namespace kestrow::search::FindReplaceEngine
