#include "core/resolution/run/CandidatePools.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/markup/Tokenizer.h"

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

// A hash of UTF-16 units taken four at a time, so that a text and its one-byte copy, read
// unit by unit, hash alike; `unitAt(i)` gives the `i`th of `length` units.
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

}  // namespace

std::size_t WordsMemo::Hash::operator()(const StoredText& text) const noexcept {
  if (text.narrow) {
    const auto* bytes = static_cast<const unsigned char*>(text.data);
    return hashUnits(text.length, [&](uint32_t i) { return char16_t{bytes[i]}; });
  }
  const auto* units = static_cast<const char16_t*>(text.data);
  return hashUnits(text.length, [&](uint32_t i) { return units[i]; });
}

std::size_t WordsMemo::Hash::operator()(kf::TextView text) const noexcept {
  return hashUnits(static_cast<uint32_t>(text.size()), [&](uint32_t i) { return text[i]; });
}

bool WordsMemo::Equal::operator()(const StoredText& a, const StoredText& b) const noexcept {
  if (a.length != b.length) return false;
  if (a.narrow == b.narrow) {
    const std::size_t bytes = a.narrow ? a.length : a.length * sizeof(char16_t);
    return bytes == 0 || std::memcmp(a.data, b.data, bytes) == 0;
  }
  for (uint32_t i = 0; i < a.length; ++i) {
    if (unitAt(a.data, a.narrow, i) != unitAt(b.data, b.narrow, i)) return false;
  }
  return true;
}

bool WordsMemo::Equal::operator()(kf::TextView a, const StoredText& b) const noexcept {
  if (a.size() != b.length) return false;
  if (!b.narrow) {
    return a.empty() || std::memcmp(a.data(), b.data, a.size() * sizeof(char16_t)) == 0;
  }
  for (uint32_t i = 0; i < b.length; ++i) {
    if (a[i] != unitAt(b.data, true, i)) return false;
  }
  return true;
}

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

const search::SharedWordList* WordsMemo::find(kf::TextView display) const {
  const auto found = byText_.find(display);
  return found == byText_.end() ? nullptr : &found->second;
}

void WordsMemo::insert(kf::TextView display, search::SharedWordList words) {
  assert(find(display) == nullptr && "a text is remembered once");
  byText_.emplace(keep(display), std::move(words));
}

search::SharedWordList displayWords(kf::TextView text, const TextTransform& displayText,
                                    WordsMemo& memo) {
  const kf::Text display = displayText(text);
  if (const search::SharedWordList* found = memo.find(display)) return *found;
  search::SharedWordList words = markup::Tokenizer::foldedWords(display);
  memo.insert(display, words);
  return words;
}

}  // namespace kestrow::resolution::ResolutionCore
