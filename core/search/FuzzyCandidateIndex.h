#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/markup/SharedWordList.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"
#include "platform/base/VectorRoom.h"

namespace kestrow::search {

// A half-open window of lines: a candidate is inside when lowerBound <= line < upperBound.
struct LineWindow {
  int64_t lowerBound = 0;
  int64_t upperBound = 0;
  bool operator==(const LineWindow&) const = default;
};

// A half-open range of positions in a posting list.
struct IndexRange {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const IndexRange&) const = default;
  [[nodiscard]] size_t size() const { return end - start; }
};

// An inverted index from folded words to candidates, so that a word-prefix query over many
// candidates touches only the candidates of its most selective word. Build it from the current
// candidates and query it; when a few candidates change, `upsert` and `remove` patch it to what
// a build from the new candidates gives. The query is order-free: callers that care about word
// order rank the survivors with `FuzzyMatcher`.
//
// Words are compared as given (plain prefix under canonical equivalence, no folding): hand in
// words cut by `FuzzyMatcher::words`. A plain value: concurrent readers are safe while nobody
// patches it, and patching invalidates the candidate pointers that queries handed out.
// `ID` must be hashable with std::hash and equality-comparable.
//
// `shiftLines` records a move instead of rewriting every line below it: the stored lines are
// read through the moves recorded after they were filed, and the moves are folded into them only
// once a few have gathered. A candidate handed out by pointer therefore holds its stored line,
// which lags the moves not yet folded in: read its line through `line(candidate)`.
template <class ID>
requires std::equality_comparable<ID> && requires(const ID& id) { std::hash<ID>{}(id); }
class FuzzyCandidateIndex {
 public:
  struct Candidate {
    ID id{};  // unique within one index
    // Orders postings; the line window tests it. Of a candidate the index handed out, its stored
    // line: `line(candidate)` gives the line it stands on.
    int64_t line = 0;
    markup::SharedWordList words;  // folded words
    // Searched together with `words`. In the room of the list alone, as a long note keeps a
    // candidate per task.
    markup::OptionalSharedWordList displayWords;
    bool operator==(const Candidate&) const = default;
  };

  // One entry of a posting list as `postings` reports it: the candidate's line and its slot.
  struct Posting {
    int64_t line = 0;
    size_t candidate = 0;
  };

  FuzzyCandidateIndex() = default;

  explicit FuzzyCandidateIndex(std::vector<Candidate> candidates) {
    // Most callers hand the candidates in line order already: checking is a read of the lines,
    // while the sort would move every candidate through a buffer as large as the list.
    const auto byLine = [](const Candidate& a, const Candidate& b) { return a.line < b.line; };
    if (!std::is_sorted(candidates.begin(), candidates.end(), byLine)) {
      std::stable_sort(candidates.begin(), candidates.end(), byLine);
    }
    assert(candidates.size() < std::numeric_limits<uint32_t>::max() && "slots fit a posting");
    candidates_ = std::move(candidates);
    candidateMoves_.assign(candidates_.size(), 0);
    buildPostings();
  }

  // Every distinct searchable word once, ascending in code-point order of the composed form.
  [[nodiscard]] const std::vector<kf::Text>& sortedWords() const { return sortedWords_; }

  // The posting list of a vocabulary word, in ascending line order; empty for other words. A
  // copy, each posting on the line its candidate stands on.
  [[nodiscard]] std::vector<Posting> postings(kf::TextView word) const {
    const StoredPostings* list = storedPostings(word);
    if (list == nullptr) return {};
    std::vector<Posting> copy;
    copy.reserve(list->size());
    for (const StoredPosting& p : *list) copy.push_back({.line = lineOf(p), .candidate = p.slot});
    return copy;
  }

  // The candidate stored under `id` (the last one given, when an id was repeated). Its line is
  // the stored one: see `line`.
  [[nodiscard]] const Candidate* candidate(const ID& id) const {
    const std::optional<size_t> slot = byID_.find(id, candidates_);
    return slot ? &candidates_[*slot] : nullptr;
  }

  // The line `candidate` stands on, every shift since it was filed applied. `candidate` must be
  // one this index handed out (by `candidate` or `superset`) that no patch has invalidated since.
  [[nodiscard]] int64_t line(const Candidate& candidate) const {
    assert(&candidate >= candidates_.data() &&
           &candidate < candidates_.data() + candidates_.size());
    return lineOfSlot(static_cast<size_t>(&candidate - candidates_.data()));
  }

  // The number of candidates, counted by identifier.
  [[nodiscard]] int64_t count() const { return static_cast<int64_t>(byID_.size()); }

  // The entries of a line-ordered posting list inside `lines`; all of them without a window.
  [[nodiscard]] static IndexRange lineWindow(const std::vector<Posting>& list,
                                             std::optional<LineWindow> lines) {
    if (!lines) return {.start = 0, .end = list.size()};
    const auto first = std::partition_point(
        list.begin(), list.end(), [&](const Posting& p) { return p.line < lines->lowerBound; });
    const auto last = std::partition_point(
        first, list.end(), [&](const Posting& p) { return p.line < lines->upperBound; });
    return {.start = static_cast<size_t>(first - list.begin()),
            .end = static_cast<size_t>(last - list.begin())};
  }

  // An upper bound of the hits of `superset(prefix, lines)`: a candidate reached through several
  // vocabulary words counts once per word. Only used to pick the most selective query word.
  [[nodiscard]] int64_t postingCount(kf::TextView prefix, std::optional<LineWindow> lines) const {
    if (prefix.empty()) return 0;
    int64_t total = 0;
    for (size_t w = lowerBound(prefix); w < sortedWords_.size(); ++w) {
      if (!kf::hasPrefix(sortedWords_[w], prefix)) break;
      total += static_cast<int64_t>(windowOf(postings_[w], lines).size());
    }
    return total;
  }

  // The candidates inside `lines` with a searchable word that begins with `firstQueryWord`, each
  // once, in ascending line order. Pointers borrow from this index.
  [[nodiscard]] std::vector<const Candidate*> superset(kf::TextView firstQueryWord,
                                                       std::optional<LineWindow> lines) const {
    if (firstQueryWord.empty()) return {};
    std::vector<size_t> hitWords;
    for (size_t w = lowerBound(firstQueryWord); w < sortedWords_.size(); ++w) {
      if (!kf::hasPrefix(sortedWords_[w], firstQueryWord)) break;
      hitWords.push_back(w);
    }
    std::vector<const Candidate*> result;
    if (hitWords.size() == 1) {
      const auto& list = postings_[hitWords.front()];
      const IndexRange window = windowOf(list, lines);
      result.reserve(window.size());
      for (size_t i = window.start; i < window.end; ++i) {
        result.push_back(&candidates_[list[i].slot]);
      }
      return result;
    }
    // Several words: one candidate may sit in several lists; its first occurrence stands.
    std::unordered_set<ID> seen;
    std::vector<std::pair<int64_t, const Candidate*>> hits;
    for (size_t w : hitWords) {
      const auto& list = postings_[w];
      const IndexRange window = windowOf(list, lines);
      for (size_t i = window.start; i < window.end; ++i) {
        const Candidate& hit = candidates_[list[i].slot];
        if (seen.insert(hit.id).second) hits.emplace_back(lineOf(list[i]), &hit);
      }
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    result.reserve(hits.size());
    for (const auto& hit : hits) result.push_back(hit.second);
    return result;
  }

  // The candidates inside `lines` in which every non-empty query word begins some searchable
  // word, in any order (two query words may hit the same candidate word). Ascending line order.
  [[nodiscard]] std::vector<const Candidate*> superset(const std::vector<kf::Text>& queryWords,
                                                       std::optional<LineWindow> lines) const {
    std::vector<kf::TextView> words;
    for (const auto& word : queryWords) {
      if (!word.empty()) words.emplace_back(word);
    }
    if (words.empty()) return {};
    // The most selective word is materialised; ties keep the earliest word.
    size_t pivot = 0;
    int64_t pivotCount = postingCount(words[0], lines);
    for (size_t i = 1; i < words.size(); ++i) {
      const int64_t estimate = postingCount(words[i], lines);
      if (estimate < pivotCount) {
        pivot = i;
        pivotCount = estimate;
      }
    }
    std::vector<const Candidate*> base = superset(words[pivot], lines);
    if (base.empty()) return base;
    std::vector<kf::TextView> others;
    for (const auto word : words) {
      if (!kf::textEqual(word, words[pivot])) others.push_back(word);
    }
    if (others.empty()) return base;
    std::erase_if(base, [&](const Candidate* c) {
      return !std::all_of(others.begin(), others.end(),
                          [&](kf::TextView word) { return beginsSearchableWord(*c, word); });
    });
    return base;
  }

  // Files `candidate` in place of any candidate with its id: afterwards the index holds
  // exactly this candidate for the id, as if it had been built with it. A same-line neighbour
  // already filed under a word stays behind it.
  void upsert(Candidate candidate) {
    if (const std::optional<size_t> found = byID_.find(candidate.id, candidates_);
        found && lineOfSlot(*found) == candidate.line) {
      refile(*found, std::move(candidate));
      return;
    }
    remove(candidate.id);
    size_t slot = candidates_.size();
    if (freeSlots_.empty()) {
      assert(slot < std::numeric_limits<uint32_t>::max() && "slots fit a posting");
      candidates_.push_back(std::move(candidate));
      candidateMoves_.push_back(movesNow());
    } else {
      slot = freeSlots_.back();
      freeSlots_.pop_back();
      candidates_[slot] = std::move(candidate);
      candidateMoves_[slot] = movesNow();
    }
    const Candidate& filed = candidates_[slot];
    byID_.insertOrAssign(filed.id, slot, candidates_);
    for (const auto& word : composedWordSet(filed)) {
      insertPosting(word, filed.line, slot, PostingGrowth::filled);
    }
  }

  // Takes the candidate of `id` out of every posting list and drops words left without one.
  // Removing an id that is not indexed changes nothing.
  void remove(const ID& id) {
    const std::optional<size_t> found = byID_.find(id, candidates_);
    if (!found) return;
    const size_t slot = *found;
    const Candidate& gone = candidates_[slot];
    const int64_t goneLine = lineOfSlot(slot);
    for (const auto& word : composedWordSet(gone)) {
      const size_t w = lowerBound(word);
      if (w == sortedWords_.size() || sortedWords_[w] != word) continue;
      auto& list = postings_[w];
      const auto position = slotPosition(list, goneLine, slot);
      if (!position) continue;
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(*position));
      if (list.empty()) {
        sortedWords_.erase(sortedWords_.begin() + static_cast<std::ptrdiff_t>(w));
        postings_.erase(postings_.begin() + static_cast<std::ptrdiff_t>(w));
      }
    }
    // Taken out of the table while the slot still holds its identity, which the table reads.
    byID_.erase(id, candidates_);
    candidates_[slot] = Candidate{};
    freeSlots_.push_back(slot);
  }

  // `upsert` of a candidate whose id is filed in `slot` on the same line, as `remove` and the
  // filing after it leave the index: the slot is the one `remove` frees and filing takes back.
  // A word the candidate keeps keeps its posting where filing would put it again (first among
  // its line's), so a typed letter touches only the lists of the words it changed, not the long
  // lists of the words around it.
  void refile(size_t slot, Candidate candidate) {
    const std::vector<kf::Text> before = composedWordSet(candidates_[slot]);
    const std::vector<kf::Text> after = composedWordSet(candidate);
    const int64_t line = candidate.line;
    const auto kept = [](const std::vector<kf::Text>& words, const kf::Text& word) {
      return std::binary_search(words.begin(), words.end(), word);
    };
    for (const auto& word : before) {
      const size_t w = lowerBound(word);
      if (w == sortedWords_.size() || sortedWords_[w] != word) continue;
      auto& list = postings_[w];
      const auto position = slotPosition(list, line, slot);
      if (!position) continue;
      if (kept(after, word) && *position == firstOnLine(list, line)) continue;
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(*position));
      if (list.empty()) {
        sortedWords_.erase(sortedWords_.begin() + static_cast<std::ptrdiff_t>(w));
        postings_.erase(postings_.begin() + static_cast<std::ptrdiff_t>(w));
      }
    }
    // The same identity stays in the same slot: the table of slots needs no change.
    candidates_[slot] = std::move(candidate);
    candidateMoves_[slot] = movesNow();
    for (const auto& word : after) {
      if (kept(before, word)) {
        const size_t w = lowerBound(word);
        if (w != sortedWords_.size() && sortedWords_[w] == word) {
          const auto& list = postings_[w];
          const auto position = slotPosition(list, line, slot);
          if (position && *position == firstOnLine(list, line)) continue;
        }
      }
      insertPosting(word, line, slot, PostingGrowth::edited);
    }
  }

  // Moves every candidate on `from` or below by `delta` lines, as lines inserted or deleted
  // above them do. The caller guarantees that the order stays: no candidate stands on a line
  // from `from + delta` (exclusive of the moved ones) up to `from` when `delta` is negative.
  // Only recorded: every line is read through the moves, which are folded into the stored lines
  // once `pendingMoveLimit` have gathered, so that a shift costs a pass over every candidate and
  // posting only that often.
  void shiftLines(int64_t from, int64_t delta) {
    if (delta == 0) return;
    moves_.push_back({.from = from, .delta = delta});
    if (moves_.size() >= pendingMoveLimit) foldMoves();
  }

  // The position in `postings(word)` of the candidate `id` filed on `line`; nothing when it is
  // not filed there.
  [[nodiscard]] std::optional<size_t> postingPosition(const ID& id, int64_t line,
                                                      kf::TextView word) const {
    const StoredPostings* list = storedPostings(word);
    if (list == nullptr) return std::nullopt;
    for (size_t at = firstOnLine(*list, line); at < list->size() && lineOf((*list)[at]) == line;
         ++at) {
      if (candidates_[(*list)[at].slot].id == id) return at;
    }
    return std::nullopt;
  }

  // Equal when both answer every query alike: the same vocabulary, the same candidates in the
  // same order under each word, and the same candidate for each id. How the candidates are
  // stored (the order they were filed in) does not count.
  bool operator==(const FuzzyCandidateIndex& other) const {
    if (sortedWords_ != other.sortedWords_ || byID_.size() != other.byID_.size()) return false;
    for (size_t w = 0; w < postings_.size(); ++w) {
      const auto& mine = postings_[w];
      const auto& theirs = other.postings_[w];
      if (mine.size() != theirs.size()) return false;
      for (size_t i = 0; i < mine.size(); ++i) {
        if (lineOf(mine[i]) != other.lineOf(theirs[i]) ||
            !sameCandidate(mine[i].slot, other, theirs[i].slot)) {
          return false;
        }
      }
    }
    return byID_.allSlots([&](size_t slot) {
      const std::optional<size_t> counterpart =
          other.byID_.find(candidates_[slot].id, other.candidates_);
      return counterpart && sameCandidate(slot, other, *counterpart);
    });
  }

 private:
  // A posting as stored: the candidate's slot in `candidates_`. Its line is the candidate's: a
  // candidate is filed under each of its words on the line it stands on, and a long note's
  // postings outnumber its candidates several times over.
  struct StoredPosting {
    uint32_t slot = 0;
  };
  using StoredPostings = std::vector<StoredPosting>;
  // How a posting list grows. An index filled a candidate at a time (a tail filed as the run
  // reaches it) doubles its lists, which files each posting in a few moves; a candidate refiled
  // after an edit of its line adds to lists made at their size, which then grow by a
  // sixty-fourth once they hold `longPostings`.
  enum class PostingGrowth { filled, edited };
  static constexpr size_t longPostings = 1024;

  // Lines from `from` on moved by `delta`.
  struct LineMove {
    int64_t from = 0;
    int64_t delta = 0;
  };

  // A fold costs a pass over every candidate; reading a line through the moves
  // costs a step per move, paid for each hit a query sorts by line.
  static constexpr size_t pendingMoveLimit = 32;

  // For each count of moves recorded before a candidate was filed, the stored line below which
  // it stands above `line` (see `storedBounds`).
  using StoredBounds = std::array<int64_t, pendingMoveLimit>;

  [[nodiscard]] uint32_t movesNow() const { return static_cast<uint32_t>(moves_.size()); }

  // `line`, filed when `movesBefore` moves were recorded, with the later moves applied.
  [[nodiscard]] int64_t movedLine(int64_t line, uint32_t movesBefore) const {
    for (size_t m = movesBefore; m < moves_.size(); ++m) {
      line += line >= moves_[m].from ? moves_[m].delta : 0;
    }
    return line;
  }

  // The stored lines that stand above `line`: a candidate filed after `m` moves stands above it
  // exactly when its stored line is below `bounds[m]`. Each move is undone on the bound, the
  // last first; the lines a move put in hold no candidate filed before it, and the lines it took
  // out held none, so the bound need only fall between the stored lines that map below `line`
  // and those that map to it or later. A binary search then tests each posting in one step.
  [[nodiscard]] StoredBounds storedBounds(int64_t line) const {
    StoredBounds bounds{};
    bounds[moves_.size()] = line;
    for (size_t m = moves_.size(); m-- > 0;) {
      const LineMove& move = moves_[m];
      if (move.delta > 0) {
        line -= std::clamp<int64_t>(line - move.from, 0, move.delta);
      } else if (line > move.from + move.delta) {
        line -= move.delta;
      }
      bounds[m] = line;
    }
    return bounds;
  }

  [[nodiscard]] int64_t lineOf(const StoredPosting& p) const { return lineOfSlot(p.slot); }

  [[nodiscard]] int64_t lineOfSlot(size_t slot) const {
    return movedLine(candidates_[slot].line, candidateMoves_[slot]);
  }

  // Whether slot `mine` here and slot `theirs` in `other` hold the same candidate on the same
  // line.
  [[nodiscard]] bool sameCandidate(size_t mine, const FuzzyCandidateIndex& other,
                                   size_t theirs) const {
    const Candidate& a = candidates_[mine];
    const Candidate& b = other.candidates_[theirs];
    return a.id == b.id && lineOfSlot(mine) == other.lineOfSlot(theirs) && a.words == b.words &&
           a.displayWords == b.displayWords;
  }

  // Every recorded move made one, for the lines filed before the first: a stored line from
  // `starts[k]` up to the next start moves by `offsets[k]`. Each move splits a piece where its
  // lines, moved so far, reach the move's first line, so the pieces are exact for every line.
  struct ComposedMoves {
    std::vector<int64_t> starts;
    std::vector<int64_t> offsets;

    // The piece of `line`, searched for from piece `hint` on when `line` does not stand above
    // it (lines read in ascending order narrow each search to the pieces left).
    [[nodiscard]] size_t pieceOf(int64_t line, size_t hint) const {
      const auto from =
          starts.begin() + static_cast<std::ptrdiff_t>(line < starts[hint] ? 0 : hint);
      return static_cast<size_t>(std::upper_bound(from, starts.end(), line) - starts.begin()) - 1;
    }
  };

  [[nodiscard]] ComposedMoves composedMoves() const {
    ComposedMoves composed{.starts = {std::numeric_limits<int64_t>::min()}, .offsets = {0}};
    ComposedMoves next;
    for (const LineMove& move : moves_) {
      next.starts.clear();
      next.offsets.clear();
      for (size_t k = 0; k < composed.starts.size(); ++k) {
        const int64_t start = composed.starts[k];
        const int64_t offset = composed.offsets[k];
        // The lines of the piece from `split` on stand on the move's first line or below it.
        const int64_t split = move.from - offset;
        const bool last = k + 1 == composed.starts.size();
        if (split <= start) {
          next.starts.push_back(start);
          next.offsets.push_back(offset + move.delta);
        } else if (!last && split >= composed.starts[k + 1]) {
          next.starts.push_back(start);
          next.offsets.push_back(offset);
        } else {
          next.starts.insert(next.starts.end(), {start, split});
          next.offsets.insert(next.offsets.end(), {offset, offset + move.delta});
        }
      }
      std::swap(composed, next);
    }
    return composed;
  }

  // Writes the recorded moves into every stored line and forgets them. The lines filed before
  // every move (after a fold, nearly all) are read through the moves made one, the slots mostly
  // in line order with one walk over the pieces; the others move after their own moves. The
  // postings hold no line of their own.
  void foldMoves() {
    const ComposedMoves composed = composedMoves();
    size_t piece = 0;
    for (size_t slot = 0; slot < candidates_.size(); ++slot) {
      int64_t& line = candidates_[slot].line;
      if (candidateMoves_[slot] == 0) {
        piece = composed.pieceOf(line, piece);
        line += composed.offsets[piece];
      } else {
        line = lineOfSlot(slot);
      }
      candidateMoves_[slot] = 0;
    }
    moves_.clear();
  }

  [[nodiscard]] const StoredPostings* storedPostings(kf::TextView word) const {
    const size_t position = lowerBound(word);
    if (position == sortedWords_.size() || !kf::textEqual(sortedWords_[position], word)) {
      return nullptr;
    }
    return &postings_[position];
  }

  // The entries of a line-ordered stored list inside `lines`; all of them without a window.
  [[nodiscard]] IndexRange windowOf(const StoredPostings& list,
                                    std::optional<LineWindow> lines) const {
    if (!lines) return {.start = 0, .end = list.size()};
    const size_t first = firstOnLine(list, lines->lowerBound);
    return {.start = first, .end = firstFrom(list, first, storedBounds(lines->upperBound))};
  }

  static bool hasDisplayWords(const Candidate& c) {
    return c.displayWords && !c.displayWords->empty();
  }

  static bool beginsSearchableWord(const Candidate& c, kf::TextView prefix) {
    const auto begins = [&](kf::TextView word) { return kf::hasPrefix(word, prefix); };
    return std::any_of(c.words.begin(), c.words.end(), begins) ||
           (hasDisplayWords(c) &&
            std::any_of(c.displayWords->begin(), c.displayWords->end(), begins));
  }

  // The slot in `candidates_` of each identity, found by linear probing from the identity's
  // home. An entry is the slot plus one (zero marks a free entry) and the identities are read
  // from the candidates the entries name: four bytes an entry, at most half of them in use,
  // where a hash map keeps a node per identity. Every call takes the candidates the entries
  // name, as they stand.
  class SlotTable {
   public:
    [[nodiscard]] size_t size() const { return size_; }

    // Room for `count` identities without growing.
    void reserve(size_t count, const std::vector<Candidate>& candidates) {
      if (count * 2 > entries_.size()) rehash(entryCountFor(count), candidates);
    }

    [[nodiscard]] std::optional<size_t> find(const ID& id,
                                             const std::vector<Candidate>& candidates) const {
      if (entries_.empty()) return std::nullopt;
      const uint32_t entry = entries_[entryOf(id, candidates)];
      if (entry == freeEntry) return std::nullopt;
      return entry - 1;
    }

    // Names `slot` for `id`, in place of any slot named for it before. The candidate in `slot`
    // may already be the one filed.
    void insertOrAssign(const ID& id, size_t slot, const std::vector<Candidate>& candidates) {
      assert(slot < std::numeric_limits<uint32_t>::max() && "slots fit an entry");
      if ((size_ + 1) * 2 > entries_.size()) rehash(entryCountFor(size_ + 1), candidates);
      uint32_t& entry = entries_[entryOf(id, candidates)];
      if (entry == freeEntry) ++size_;
      entry = static_cast<uint32_t>(slot + 1);
    }

    // Takes `id` out while its slot still holds it; the entries after it in its probe run move
    // back to close the gap, so that no entry needs a mark for a removal.
    void erase(const ID& id, const std::vector<Candidate>& candidates) {
      if (entries_.empty()) return;
      size_t hole = entryOf(id, candidates);
      if (entries_[hole] == freeEntry) return;
      --size_;
      const size_t mask = entries_.size() - 1;
      for (size_t next = (hole + 1) & mask; entries_[next] != freeEntry; next = (next + 1) & mask) {
        const size_t home = homeOf(candidates[entries_[next] - 1].id);
        // The entry at `next` may fill the hole unless its home lies after the hole, up to it.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
          entries_[hole] = entries_[next];
          hole = next;
        }
      }
      entries_[hole] = freeEntry;
    }

    // Whether `test` holds for the slot of every identity.
    template <class Test>
    [[nodiscard]] bool allSlots(Test test) const {
      return std::all_of(entries_.begin(), entries_.end(), [&](uint32_t entry) {
        return entry == freeEntry || test(static_cast<size_t>(entry - 1));
      });
    }

   private:
    static constexpr uint32_t freeEntry = 0;

    // A power of two of entries, at least twice `count`.
    static size_t entryCountFor(size_t count) {
      size_t entries = 16;
      while (entries < count * 2) entries *= 2;
      return entries;
    }

    // Where `id`'s probe starts: the hash mixed, as identities often hash to themselves and
    // would otherwise crowd the low entries in runs.
    [[nodiscard]] size_t homeOf(const ID& id) const {
      const auto mixed = static_cast<uint64_t>(std::hash<ID>{}(id)) * 0x9E3779B97F4A7C15ULL;
      return static_cast<size_t>((mixed >> 32) ^ mixed) & (entries_.size() - 1);
    }

    // The entry naming `id`'s slot, else the free entry where it would go.
    [[nodiscard]] size_t entryOf(const ID& id, const std::vector<Candidate>& candidates) const {
      const size_t mask = entries_.size() - 1;
      size_t at = homeOf(id);
      while (entries_[at] != freeEntry && !(candidates[entries_[at] - 1].id == id)) {
        at = (at + 1) & mask;
      }
      return at;
    }

    void rehash(size_t entryCount, const std::vector<Candidate>& candidates) {
      std::vector<uint32_t> kept = std::move(entries_);
      entries_.assign(entryCount, freeEntry);
      const size_t mask = entryCount - 1;
      for (const uint32_t entry : kept) {
        if (entry == freeEntry) continue;
        size_t at = homeOf(candidates[entry - 1].id);
        while (entries_[at] != freeEntry) at = (at + 1) & mask;
        entries_[at] = entry;
      }
    }

    std::vector<uint32_t> entries_;
    size_t size_ = 0;
  };

  // The distinct words met while building, numbered in the order met. Open-addressed: a slot
  // holds part of a word's hash and one past its number (a zeroed slot is an empty one), so a
  // probe reads a kept word only when the hashes agree, and each word is kept once.
  class WordNumbers {
   public:
    // Room for about `expected` words before the slots first grow.
    explicit WordNumbers(size_t expected)
        : slots_(std::bit_ceil(std::max<size_t>(firstSlotCount, expected + expected / 2))) {}

    // The number of `word`, the next one when it is new.
    uint32_t numberOf(kf::TextView word) {
      const uint64_t hash = std::hash<kf::TextView>{}(word);
      const size_t at = slotOf(word, hash);
      if (slots_[at].number != 0) return slots_[at].number - 1;
      assert(words_.size() < std::numeric_limits<uint32_t>::max() && "words fit a slot");
      words_.emplace_back(word);
      hashes_.push_back(hash);
      slots_[at] = {.hashTag = tagOf(hash), .number = static_cast<uint32_t>(words_.size())};
      if (4 * words_.size() > 3 * slots_.size()) grow();
      return static_cast<uint32_t>(words_.size() - 1);
    }

    [[nodiscard]] size_t size() const { return words_.size(); }
    // The words by number; the numbering is spent.
    std::vector<kf::Text> takeWords() { return std::move(words_); }

   private:
    struct Slot {
      uint32_t hashTag = 0;
      uint32_t number = 0;
    };
    static constexpr size_t firstSlotCount = 64;

    // The high half: the low bits pick the slot.
    static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

    // The slot holding `word`, or the empty slot where it would go.
    [[nodiscard]] size_t slotOf(kf::TextView word, uint64_t hash) const {
      const size_t mask = slots_.size() - 1;
      const uint32_t tag = tagOf(hash);
      for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.number == 0) return at;
        if (slot.hashTag == tag && hashes_[slot.number - 1] == hash &&
            kf::TextView(words_[slot.number - 1]) == word) {
          return at;
        }
      }
    }

    // Doubles the slots and places every word again by its kept hash.
    void grow() {
      std::vector<Slot> slots(slots_.size() * 2);
      const size_t mask = slots.size() - 1;
      for (size_t i = 0; i < hashes_.size(); ++i) {
        size_t at = static_cast<size_t>(hashes_[i]) & mask;
        while (slots[at].number != 0) at = (at + 1) & mask;
        slots[at] = {.hashTag = tagOf(hashes_[i]), .number = static_cast<uint32_t>(i + 1)};
      }
      slots_ = std::move(slots);
    }

    std::vector<Slot> slots_;  // a power of two of them, at most three quarters in use
    std::vector<kf::Text> words_;
    std::vector<uint64_t> hashes_;  // by number
  };

  // Candidates are already in line order, so filing them in that order keeps each posting list
  // sorted. Every posting is first noted end to end with its word's number, so that each list is
  // then allocated once at its size: grown by doubling, a long note's many short lists would
  // each be allocated several times, and trimmed once more for as long as the index lives.
  void buildPostings() {
    // Sized up front (the words for one per candidate): growing step by step rehashes every
    // key again at each step, and on a long note both tables are far larger than the caches.
    byID_.reserve(candidates_.size(), candidates_);
    // Keyed by the composed form, so canonically equivalent spellings share one word.
    WordNumbers numbers(candidates_.size());
    struct Filed {
      uint32_t word = 0;
      uint32_t candidate = 0;
    };
    std::vector<Filed> filed;
    filed.reserve(candidates_.size());
    std::vector<uint32_t> counts;
    std::vector<uint32_t> lastCandidateOfWord;  // posts a word once per candidate
    for (size_t c = 0; c < candidates_.size(); ++c) {
      const Candidate& candidate = candidates_[c];
      byID_.insertOrAssign(candidate.id, c, candidates_);
      const auto candidateSlot = static_cast<uint32_t>(c);
      const auto add = [&](kf::TextView word) {
        std::optional<kf::Text> composed;
        if (!kf::isNfc(word)) composed = kf::nfc(word);
        const uint32_t w =
            numbers.numberOf(composed ? kf::TextView(*composed) : kf::TextView(word));
        if (w == counts.size()) {
          counts.push_back(0);
          lastCandidateOfWord.push_back(std::numeric_limits<uint32_t>::max());
        }
        if (lastCandidateOfWord[w] == candidateSlot) return;
        lastCandidateOfWord[w] = candidateSlot;
        ++counts[w];
        filed.push_back({.word = w, .candidate = candidateSlot});
      };
      for (const kf::TextView word : candidate.words) add(word);
      if (hasDisplayWords(candidate)) {
        for (const kf::TextView word : *candidate.displayWords) add(word);
      }
    }
    std::vector<StoredPostings> lists(numbers.size());
    for (size_t w = 0; w < lists.size(); ++w) lists[w].reserve(counts[w]);
    for (const Filed& posting : filed) {
      lists[posting.word].push_back({.slot = posting.candidate});
    }
    std::vector<kf::Text> words = numbers.takeWords();
    std::vector<size_t> order(words.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return composedLess(words[a], words[b]); });
    sortedWords_.reserve(order.size());
    postings_.reserve(order.size());
    for (size_t w : order) {
      sortedWords_.push_back(std::move(words[w]));
      postings_.push_back(std::move(lists[w]));
    }
  }

  // `kf::textLess` of two composed words, which compare by code point: the UTF-16 units settle
  // it where the first units that differ are both below the surrogates (a sort of a long note's
  // vocabulary would otherwise check both words for composition at every comparison).
  static bool composedLess(kf::TextView a, kf::TextView b) {
    constexpr char16_t firstSurrogate = 0xD800;
    const size_t common = std::min(a.size(), b.size());
    const auto [mine, theirs] = std::mismatch(a.begin(), a.begin() + common, b.begin());
    if (mine == a.begin() + common) return a.size() < b.size();
    if (*mine < firstSurrogate && *theirs < firstSurrogate) return *mine < *theirs;
    return kf::textLess(a, b);
  }

  // The distinct composed words a candidate is filed under.
  static std::vector<kf::Text> composedWordSet(const Candidate& c) {
    std::vector<kf::Text> set;
    const auto add = [&](kf::TextView word) {
      set.push_back(kf::isNfc(word) ? kf::Text(word) : kf::nfc(word));
    };
    for (const kf::TextView word : c.words) add(word);
    if (hasDisplayWords(c)) {
      for (const kf::TextView word : *c.displayWords) add(word);
    }
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return set;
  }

  // Files slot `slot` under the composed `word`, before any candidate on the same line, adding
  // the word to the vocabulary when it is new.
  void insertPosting(const kf::Text& word, int64_t line, size_t slot, PostingGrowth growth) {
    const StoredPosting filed{.slot = static_cast<uint32_t>(slot)};
    const size_t w = lowerBound(word);
    if (w == sortedWords_.size() || sortedWords_[w] != word) {
      sortedWords_.insert(sortedWords_.begin() + static_cast<std::ptrdiff_t>(w), word);
      postings_.insert(postings_.begin() + static_cast<std::ptrdiff_t>(w), StoredPostings{filed});
      return;
    }
    auto& list = postings_[w];
    // A common word's list is made at its size and then grows a posting at a time: doubling it
    // would keep as much room again for good. A short list doubles, which costs little.
    if (growth == PostingGrowth::edited && list.size() >= longPostings) {
      kf::makeRoomFor(list, list.size() + 1);
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(firstOnLine(list, line)), filed);
  }

  // The position of the first posting of `list` on `line` or below it.
  [[nodiscard]] size_t firstOnLine(const StoredPostings& list, int64_t line) const {
    return firstFrom(list, 0, storedBounds(line));
  }

  // The position of the first posting of `list` at `start` or later that does not stand above
  // the line `bounds` was made for.
  [[nodiscard]] size_t firstFrom(const StoredPostings& list, size_t start,
                                 const StoredBounds& bounds) const {
    return static_cast<size_t>(
        std::partition_point(list.begin() + static_cast<std::ptrdiff_t>(start), list.end(),
                             [&](const StoredPosting& p) {
                               return candidates_[p.slot].line < bounds[candidateMoves_[p.slot]];
                             }) -
        list.begin());
  }

  [[nodiscard]] std::optional<size_t> slotPosition(const StoredPostings& list, int64_t line,
                                                   size_t slot) const {
    for (size_t at = firstOnLine(list, line); at < list.size() && lineOf(list[at]) == line; ++at) {
      if (list[at].slot == slot) return at;
    }
    return std::nullopt;
  }

  [[nodiscard]] size_t lowerBound(kf::TextView word) const {
    const auto found = std::partition_point(
        sortedWords_.begin(), sortedWords_.end(),
        [&](const kf::Text& vocabulary) { return kf::textLess(vocabulary, word); });
    return static_cast<size_t>(found - sortedWords_.begin());
  }

  // In ascending line order when built; `upsert` reuses the slots `remove` freed. Each line as
  // filed, when as many of `moves_` as `candidateMoves_` gives for its slot were recorded.
  std::vector<Candidate> candidates_;
  std::vector<uint32_t> candidateMoves_;
  std::vector<size_t> freeSlots_;
  std::vector<kf::Text> sortedWords_;
  std::vector<StoredPostings> postings_;  // postings_[i] belongs to sortedWords_[i]
  SlotTable byID_;                        // position in candidates_
  // The shifts not yet written into the stored lines, in the order they came.
  std::vector<LineMove> moves_;
};

}  // namespace kestrow::search
