/*
 * Scores how well a query fits a text as a subsequence of characters. Both are first turned into
 * lists of numbers, one per folded character, with a flag on those that separate words. The scorer
 * then fills a table one query character at a time and takes the result from its last column. The
 * cache keeps folded texts for callers that score the same ones repeatedly.
 */
#include "app/switcher/FuzzyMatchScore.h"

#include <algorithm>
#include <limits>

#include "platform/base/CaseFold.h"
#include "platform/base/CharClass.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"

namespace kestrow::switcher {

namespace {

// An empty cell: no match ends there. Sums are never formed from it.
constexpr int64_t emptyCell = -(int64_t{1} << 62);
constexpr int64_t wordStartBase = 9;
constexpr int64_t insideWordBase = 1;
constexpr int64_t consecutiveBonus = 5;

// FNV-1a over the code units, with the top bit set so that it never equals a scalar.
uint64_t characterDigest(kf::TextView character) {
  uint64_t hash = 14695981039346656037ULL;
  for (const char16_t unit : character) {
    hash = (hash ^ static_cast<uint64_t>(unit)) * 1099511628211ULL;
  }
  return hash | (uint64_t{1} << 63);
}

}  // namespace

FoldedText::FoldedText(kf::TextView text) {
  const kf::Text folded = kf::nfc(kf::foldCiDi(text));
  kf::GraphemeCursor cursor(folded);
  const auto end = static_cast<int64_t>(folded.size());
  characters_.reserve(folded.size());
  for (int64_t offset = 0; offset < end;) {
    const int64_t next = std::min(cursor.next(offset), end);
    const kf::TextView character = kf::TextView(folded).substr(offset, next - offset);
    const char32_t scalar = kf::scalarAt(folded, offset);
    // Two code units are one scalar only when they form a surrogate pair, hence the test above
    // 0xFFFF; other pairs sharing a cluster are digested.
    const bool single = character.size() == 1 || (character.size() == 2 && scalar > 0xFFFF);
    characters_.push_back(single ? scalar : characterDigest(character));
    separators_.push_back(!kf::isLetter(character) && !kf::isNumeric(character));
    offset = next;
  }
}

bool FoldedText::matchesAt(const FoldedText& other, int64_t start) const {
  // An empty `other` matches at each start from 0 to `size()`.
  if (start < 0 || start + other.size() > size()) return false;
  for (int64_t index = 0; index < other.size(); ++index) {
    if (at(start + index) != other.at(index)) return false;
  }
  return true;
}

const FoldedText& FoldedTextCache::fold(const kf::Text& text) {
  if (const auto found = folded_.find(text); found != folded_.end()) return found->second;
  // Clearing ends the references returned earlier, so none may be kept across a call that could
  // add a text.
  if (folded_.size() >= limit_) folded_.clear();
  return folded_.emplace(text, FoldedText(text)).first->second;
}

std::optional<int64_t> fuzzyMatchScore(kf::TextView query, kf::TextView text) {
  return fuzzyMatchScore(FoldedText(query), FoldedText(text));
}

// `exact[j]` is the best score with the current query character matched at j, `best[j]` with it
// matched at j or before. "ab" in "ab" gives 9 + 1 + 5 = 15; in "a b" the b starts a word, giving
// 9 + 9 = 18.
std::optional<int64_t> fuzzyMatchScore(const FoldedText& query, const FoldedText& text) {
  const int64_t n = query.size();
  const int64_t m = text.size();
  if (n == 0) return 0;
  if (m < n) return std::nullopt;
  const auto columns = static_cast<size_t>(m);
  std::vector<int64_t> exact(columns, emptyCell);
  std::vector<int64_t> best(columns, emptyCell);
  std::vector<int64_t> nextExact(columns);
  std::vector<int64_t> nextBest(columns);
  for (int64_t i = 0; i < n; ++i) {
    const uint64_t wanted = query.at(i);
    int64_t running = emptyCell;
    for (int64_t j = 0; j < m; ++j) {
      const auto column = static_cast<size_t>(j);
      int64_t cell = emptyCell;
      if (text.at(j) == wanted) {
        const bool wordStart = j == 0 || text.isSeparator(j - 1);
        const int64_t base = wordStart ? wordStartBase : insideWordBase;
        // Column 0 has no predecessor, so only the first query character can match there.
        if (j == 0) {
          if (i == 0) cell = wordStartBase;
        } else if (i == 0) {
          cell = base;
        } else {
          if (best[column - 1] != emptyCell) cell = best[column - 1] + base;
          if (exact[column - 1] != emptyCell) {
            const int64_t bonus = wordStart ? 0 : consecutiveBonus;
            cell = std::max(cell, exact[column - 1] + base + bonus);
          }
        }
      }
      nextExact[column] = cell;
      running = std::max(running, cell);
      nextBest[column] = running;
    }
    // Each pass writes every column, so the swapped-out rows need no reset.
    std::swap(exact, nextExact);
    std::swap(best, nextBest);
  }
  const int64_t score = best[columns - 1];
  if (score == emptyCell || score < 1) return std::nullopt;
  return score;
}

}  // namespace kestrow::switcher
