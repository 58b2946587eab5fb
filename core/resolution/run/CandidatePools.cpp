#include "core/resolution/run/CandidatePools.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "core/markup/Tokenizer.h"
#include "core/resolution/run/DisplayText.h"

namespace kestrow::resolution::ResolutionCore {

namespace {

// The first block is small, so that a run that memoises a few texts takes little; each next one
// doubles up to the largest.
constexpr std::size_t firstBlockBytes = 1024;
constexpr std::size_t largestBlockBytes = std::size_t{64} << 10;

// The `i`th character of a stored text, whichever way it is stored.
char16_t unitAt(const void* data, bool narrow, uint32_t i) {
  return narrow ? static_cast<char16_t>(static_cast<const unsigned char*>(data)[i])
                : static_cast<const char16_t*>(data)[i];
}

// A hash of UTF-16 units taken four at a time; `unitAt(i)` gives the `i`th of `length` units.
template <class UnitAt>
std::size_t hashUnits(uint32_t length, UnitAt&& unitAt) {
  constexpr uint64_t multiplier = 0x9e3779b97f4a7c15ULL;
  uint64_t hash = 0x243f6a8885a308d3ULL ^ length;
  uint32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    const uint64_t word = uint64_t{unitAt(i)} | uint64_t{unitAt(i + 1)} << 16 |
                          uint64_t{unitAt(i + 2)} << 32 | uint64_t{unitAt(i + 3)} << 48;
    hash = (hash ^ word) * multiplier;
    hash ^= hash >> 32;
  }
  uint64_t tail = 0;
  for (uint32_t shift = 0; i < length; ++i, shift += 16) tail |= uint64_t{unitAt(i)} << shift;
  hash = (hash ^ tail) * multiplier;
  hash ^= hash >> 29;
  return static_cast<std::size_t>(hash * multiplier ^ (hash >> 32));
}

// Whether `text` is the kept text of `length` units at `data`.
bool sameText(kf::TextView text, const void* data, uint32_t length, bool narrow) {
  if (text.size() != length) return false;
  if (!narrow)
    return text.empty() || std::memcmp(text.data(), data, length * sizeof(char16_t)) == 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] != unitAt(data, true, i)) return false;
  }
  return true;
}

uint64_t hashOf(kf::TextView text) {
  return hashUnits(static_cast<uint32_t>(text.size()), [&](uint32_t i) { return text[i]; });
}

// The slot part of a hash: its high half, as the low bits pick the slot.
uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

constexpr std::size_t firstSlotCount = 64;

}  // namespace

WordsMemo::StoredText WordsMemo::keep(kf::TextView text) {
  assert(text.size() <= UINT32_MAX && "a display text fits a 32-bit length");
  const bool narrow =
      std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x100; });
  const std::size_t bytes = narrow ? text.size() : text.size() * sizeof(char16_t);
  // A wide text starts on an even byte.
  std::size_t offset = narrow ? blockUsed_ : (blockUsed_ + 1) & ~std::size_t{1};
  if (blocks_.empty() || offset + bytes > blockSize_) {
    blockSize_ = blocks_.empty() ? firstBlockBytes : std::min(blockSize_ * 2, largestBlockBytes);
    // A text longer than a block gets a block of its own size.
    blockSize_ = std::max(blockSize_, bytes);
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize_));
    offset = 0;
  }
  std::byte* at = blocks_.back().get() + offset;
  if (narrow) {
    for (std::size_t i = 0; i < text.size(); ++i) at[i] = static_cast<std::byte>(text[i]);
  } else if (bytes != 0) {
    std::memcpy(at, text.data(), bytes);
  }
  blockUsed_ = offset + bytes;
  return {.data = at, .length = static_cast<uint32_t>(text.size()), .narrow = narrow};
}

std::size_t WordsMemo::slotOf(kf::TextView display, uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const uint32_t tag = tagOf(hash);
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.record == 0) return at;
    if (slot.hashTag != tag) continue;
    const Record& record = records_[slot.record - 1];
    if (record.hash == hash &&
        sameText(display, record.text.data, record.text.length, record.text.narrow)) {
      return at;
    }
  }
}

void WordsMemo::grow() {
  std::vector<Slot> slots(slots_.empty() ? firstSlotCount : slots_.size() * 2);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    std::size_t at = static_cast<std::size_t>(records_[i].hash) & mask;
    while (slots[at].record != 0) at = (at + 1) & mask;
    slots[at] = {.hashTag = tagOf(records_[i].hash), .record = static_cast<uint32_t>(i + 1)};
  }
  slots_ = std::move(slots);
}

const markup::SharedWordList* WordsMemo::find(kf::TextView display) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[slotOf(display, hashOf(display))];
  return slot.record == 0 ? nullptr : &records_[slot.record - 1].words;
}

void WordsMemo::insert(kf::TextView display, markup::SharedWordList words) {
  assert(find(display) == nullptr && "a text is remembered once");
  assert(records_.size() < UINT32_MAX && "a run memoises fewer texts than a slot can count");
  if (4 * (records_.size() + 1) > 3 * slots_.size()) grow();
  const uint64_t hash = hashOf(display);
  const std::size_t at = slotOf(display, hash);
  records_.push_back({.text = keep(display), .hash = hash, .words = std::move(words)});
  slots_[at] = {.hashTag = tagOf(hash), .record = static_cast<uint32_t>(records_.size())};
}

markup::SharedWordList displayWords(kf::TextView text, const TextTransform& displayText,
                                    WordsMemo& memo) {
  // Most texts show as they are written: they are looked up as they stand, not copied first.
  const std::optional<kf::Text> changed = changedDisplayText(displayText, text);
  const kf::TextView display = changed ? kf::TextView(*changed) : text;
  if (const markup::SharedWordList* found = memo.find(display)) return *found;
  markup::SharedWordList words = markup::Tokenizer::foldedWords(display);
  memo.insert(display, words);
  return words;
}

}  // namespace kestrow::resolution::ResolutionCore
