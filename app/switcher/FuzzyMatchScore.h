#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::switcher {

// A text folded for matching: case- and diacritic-insensitive (no locale, no width folding), in
// NFC, split into characters (grapheme clusters). Two characters are equal when their code units
// are, which on NFC text is canonical equality.
class FoldedText {
 public:
  explicit FoldedText(kf::TextView text);

  [[nodiscard]] int64_t size() const { return static_cast<int64_t>(ranges_.size()); }
  [[nodiscard]] bool isEmpty() const { return ranges_.empty(); }
  [[nodiscard]] kf::TextView at(int64_t index) const {
    const auto& [start, length] = ranges_[static_cast<size_t>(index)];
    return kf::TextView(folded_).substr(start, length);
  }
  // Whether the character is neither a letter nor a number: a character after it starts a word.
  [[nodiscard]] bool isSeparator(int64_t index) const {
    return separators_[static_cast<size_t>(index)];
  }
  // Whether the characters of `other` occur here, in order and adjacent, from `start`.
  [[nodiscard]] bool matchesAt(const FoldedText& other, int64_t start) const;

 private:
  kf::Text folded_;
  std::vector<std::pair<uint32_t, uint32_t>> ranges_;
  std::vector<bool> separators_;
};

// The fuzzy subsequence score of `query` in `text` (both folded here): none when some query
// character does not occur in order, 0 for an empty query, otherwise at least one point per
// query character, more at word starts and for runs of adjacent characters.
[[nodiscard]] std::optional<int64_t> fuzzyMatchScore(kf::TextView query, kf::TextView text);
// The same over texts folded once by the caller.
[[nodiscard]] std::optional<int64_t> fuzzyMatchScore(const FoldedText& query,
                                                     const FoldedText& text);

}  // namespace kestrow::switcher
