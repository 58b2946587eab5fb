#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::switcher {

// A text folded for matching: case- and diacritic-insensitive (no locale, no width folding), in
// NFC, split into characters (grapheme clusters). Two characters are equal when their code units
// are, which on NFC text is canonical equality.
class FoldedText {
 public:
  explicit FoldedText(kf::TextView text);

  [[nodiscard]] int64_t size() const { return static_cast<int64_t>(characters_.size()); }
  [[nodiscard]] bool isEmpty() const { return characters_.empty(); }
  // The character as a number: its scalar when it is one, else a 64-bit digest of its code
  // units (marked by the top bit). Equal numbers are equal characters.
  [[nodiscard]] uint64_t at(int64_t index) const { return characters_[static_cast<size_t>(index)]; }
  // Whether the character is neither a letter nor a number: a character after it starts a word.
  [[nodiscard]] bool isSeparator(int64_t index) const {
    return separators_[static_cast<size_t>(index)];
  }
  // Whether the characters of `other` occur here, in order and adjacent, from `start`.
  [[nodiscard]] bool matchesAt(const FoldedText& other, int64_t start) const;

 private:
  std::vector<uint64_t> characters_;
  std::vector<bool> separators_;
};

// Folded forms of texts seen before, so that a keystroke in the switcher folds only the query:
// titles and aliases change rarely. Forgets everything once it holds `limit` texts. Use on one
// thread.
class FoldedTextCache {
 public:
  explicit FoldedTextCache(size_t limit = 50000) : limit_(limit) {}
  [[nodiscard]] const FoldedText& fold(const kf::Text& text);

 private:
  size_t limit_;
  std::unordered_map<kf::Text, FoldedText> folded_;
};

// The fuzzy subsequence score of `query` in `text` (both folded here): none when some query
// character does not occur in order, 0 for an empty query, otherwise at least one point per
// query character, more at word starts and for runs of adjacent characters.
[[nodiscard]] std::optional<int64_t> fuzzyMatchScore(kf::TextView query, kf::TextView text);
// The same over texts folded once by the caller.
[[nodiscard]] std::optional<int64_t> fuzzyMatchScore(const FoldedText& query,
                                                     const FoldedText& text);

}  // namespace kestrow::switcher
