#include "core/search/RewriteTailCache.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>

namespace kestrow::search::FindReplaceEngine {

namespace {

void mix(uint64_t& hash, uint64_t value) {
  hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
}

}  // namespace

RewriteTailCache::RewriteTailCache(const std::vector<markup::FindDirective>& directives,
                                   const EngineSettings& settings, std::size_t capacity)
    : directives_(directives), settings_(settings), capacity_(capacity) {}

void RewriteTailCache::clear() {
  tails_.clear();
  pool_.clear();
  endings_.clear();
  slots_.clear();
  stored_ = 0;
}

void RewriteTailCache::startItem() {
  remembered_.clear();
  if (stored_ >= capacity_ || tails_.size() >= capacity_ || pool_.size() >= maxBlocks) clear();
}

uint32_t RewriteTailCache::tail(uint32_t position, std::optional<markup::ItemType> type,
                                bool displayOnly, std::span<const uint64_t> reaching) {
  scratch_.clear();
  const int typeValue = type ? static_cast<int>(*type) : -1;
  scratch_.push_back(uint64_t(position) << 16 | uint64_t(typeValue + 1) << 1 |
                     uint64_t(displayOnly));
  const std::size_t firstWord = position / 64;
  if (firstWord < reaching.size()) {
    scratch_.insert(scratch_.end(), reaching.begin() + std::ptrdiff_t(firstWord), reaching.end());
    scratch_[1] &= ~uint64_t{0} << (position % 64);
  }
  const auto [found, inserted] = tails_.try_emplace(scratch_, static_cast<uint32_t>(tails_.size()));
  return found->second;
}

std::size_t RewriteTailCache::WordsHash::operator()(const std::vector<uint64_t>& words) const {
  uint64_t hash = words.size();
  for (const uint64_t word : words) mix(hash, word);
  return std::size_t(hash);
}

uint64_t RewriteTailCache::hashOf(kf::TextView text, uint32_t tail) {
  uint64_t hash = std::hash<std::u16string_view>{}(text);
  mix(hash, tail);
  return hash | 1;  // 0 marks an empty slot
}

kf::TextView RewriteTailCache::view(Stretch stretch) const {
  const std::vector<char16_t>& block = pool_[stretch.offset / blockUnits];
  return {block.data() + stretch.offset % blockUnits, stretch.length};
}

std::optional<RewriteTailCache::Stretch> RewriteTailCache::keep(kf::TextView text) {
  if (text.size() > blockUnits) return std::nullopt;
  if (pool_.empty() || pool_.back().size() + text.size() > blockUnits) {
    if (pool_.size() >= maxBlocks) return std::nullopt;
    // The first block grows as it fills, which a pass over a few items keeps small; the later
    // ones are made whole at once.
    pool_.emplace_back();
    if (pool_.size() > 1) pool_.back().reserve(blockUnits);
  }
  std::vector<char16_t>& block = pool_.back();
  const Stretch stretch{
      .offset = static_cast<uint32_t>((pool_.size() - 1) * blockUnits + block.size()),
      .length = static_cast<uint32_t>(text.size())};
  block.insert(block.end(), text.begin(), text.end());
  return stretch;
}

std::size_t RewriteTailCache::slotOf(uint64_t hash, kf::TextView text, uint32_t tail) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = std::size_t(hash) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.hash == 0) return at;
    if (slot.hash == hash && slot.tail == tail && slot.text.length == text.size() &&
        view(slot.text) == text) {
      return at;
    }
  }
}

std::optional<uint32_t> RewriteTailCache::find(kf::TextView text, uint32_t tail) {
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slotOf(hashOf(text, tail), text, tail)];
  if (slot.hash == 0) return std::nullopt;
  ++hits_;
  return slot.ending;
}

void RewriteTailCache::remember(kf::TextView text, uint32_t tail) {
  if (capacity_ == 0) return;
  if (const auto kept = keep(text)) {
    remembered_.push_back({.hash = hashOf(text, tail), .text = *kept, .tail = tail});
  }
}

void RewriteTailCache::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.hash == 0) continue;
    std::size_t at = std::size_t(slot.hash) & mask;
    while (slots_[at].hash != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void RewriteTailCache::finish(uint32_t ending) {
  for (const Remembered& state : remembered_) {
    if (2 * (stored_ + 1) > slots_.size()) grow();
    Slot& slot = slots_[slotOf(state.hash, view(state.text), state.tail)];
    if (slot.hash == 0) {
      slot = {.hash = state.hash, .text = state.text, .tail = state.tail};
      ++stored_;
    }
    slot.ending = ending;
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
