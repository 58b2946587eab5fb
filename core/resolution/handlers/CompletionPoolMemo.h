#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/resolution/values/Candidate.h"
#include "core/markup/SharedWordList.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {

// Which task candidates of a completion's window can match its words, kept from one run to the
// next with the candidate lists. Typing in a task changes one candidate; the completions around
// it would otherwise test every task of their windows against their words again on every
// keystroke. A window is kept per directive and span of positions with the words it was tested
// for (a paste above a directive and its undo move its window to and fro); every
// position of it is checked on use against the word lists it was tested with (a list is shared
// and immutable, so the same list means the same words), and only positions whose candidate
// changed are tested again. The memo holds the lists it checks against, so a list it compares
// with cannot have been freed and another made in its place.
//
// Positions are those of one candidate list (the tasks); a window that lies too far from the
// positions kept starts the memo afresh, so it holds at most `spanLimit` positions' lists. When
// the pools put tasks in or take them out they move the memo's positions along (`shift`): the
// tasks below keep their tested windows and lists rather than meeting other candidates at their
// old positions.
class CompletionPoolMemo {
 public:
  static constexpr std::size_t spanLimit = 4096;
  // Windows kept at most; past that the memo starts afresh.
  static constexpr std::size_t windowLimit = 1024;

  // Whether a window of positions [lo, hi) can be kept.
  static bool keeps(std::size_t lo, std::size_t hi) { return lo <= hi && hi - lo <= spanLimit; }

  // The positions in [lo, hi) of `tasks` whose candidates pass `mayMatch(candidate)`, ascending,
  // for the completion `directive` (a key of its identity, which stays when lines are put in or
  // taken out above it) whose words are `matchWords`; only when `keeps(lo, hi)`. A window
  // found under the key is taken only for the same positions and words, and every position is
  // checked, so keys alike for two directives cost a test again, never a wrong answer.
  // `mayMatch` must depend on the candidate's words and display words only, and alike for alike
  // `matchWords`. The answer stays valid until the next call.
  template <class MayMatch>
  const std::vector<std::size_t>& positions(std::size_t directive,
                                            const std::vector<kf::Text>& matchWords, std::size_t lo,
                                            std::size_t hi, const std::vector<Candidate>& tasks,
                                            MayMatch&& mayMatch) {
    const std::size_t key = windowKey(directive, lo, hi);
    const bool full = windows_.size() >= windowLimit && !windows_.contains(key);
    if (lo < base_ || hi > base_ + spanLimit || full) {
      clear();
      base_ = lo;
    }
    if (hi > base_ + slots_.size()) slots_.resize(hi - base_);
    Window& window = windows_[key];
    const bool known =
        window.stamp != 0 && window.lo == lo && window.hi == hi && window.matchWords == matchWords;
    if (!known) {
      window = Window{.directive = directive, .matchWords = matchWords, .lo = lo, .hi = hi};
      for (std::size_t p = lo; p < hi; ++p) {
        follow(p, tasks[p]);
        if (mayMatch(tasks[p])) window.passing.push_back(p);
      }
      window.stamp = ++clock_;
      ++windowsTested;
      return window.passing;
    }
    // A position changed since the window was tested when its lists differ from the ones kept
    // (found now) or a check through another window found them changed after this one's test.
    bool retested = false;
    for (std::size_t p = lo; p < hi; ++p) {
      follow(p, tasks[p]);
      if (slots_[p - base_].changedAt <= window.stamp) continue;
      retested = true;
      const auto at = std::lower_bound(window.passing.begin(), window.passing.end(), p);
      const bool listed = at != window.passing.end() && *at == p;
      const bool passes = mayMatch(tasks[p]);
      if (passes && !listed) {
        window.passing.insert(at, p);
      } else if (!passes && listed) {
        window.passing.erase(at);
      }
    }
    window.stamp = ++clock_;
    ++windowsKept;
    if (retested) ++windowsPatched;
    return window.passing;
  }

  // The words a completion's query is cut into: `folded` as the word indexes file them,
  // `match` as the fuzzy match reads them.
  struct QueryWords {
    kf::Text query;
    std::vector<kf::Text> folded;
    std::vector<kf::Text> match;
  };

  // The words of `query` for the completion `directive` (a key as for `positions`), cut by
  // `cut(query)` (which returns a `QueryWords` of it) unless they were cut for the same text
  // before: a segment run resolves the same directives on every keystroke. Valid until the next
  // call.
  template <class Cut>
  const QueryWords& queryWords(std::size_t directive, kf::TextView query, Cut&& cut) {
    const auto known = queries_.find(directive);
    if (known != queries_.end() && known->second.query == query) return known->second;
    if (known == queries_.end() && queries_.size() >= windowLimit) queries_.clear();
    QueryWords& slot = queries_[directive];
    slot = cut(query);
    return slot;
  }

  void clear() {
    windows_.clear();
    slots_.clear();
    base_ = 0;
  }

  // Follows a change of the task list: the `removed` positions from `first` on were taken out,
  // `inserted` new ones put in their place and every later position moved by the difference.
  // Each kept window and list moves with its candidates, so that a window a paste or its undo
  // moved is found under its new span with nothing to test again but the new positions.
  void shift(std::size_t first, std::size_t removed, std::size_t inserted) {
    if (removed == 0 && inserted == 0) return;
    const std::size_t end = first + removed;
    if (first < base_ && base_ < end) {
      // The change cuts into the start of the kept span: nothing there can be placed.
      clear();
      return;
    }
    if (base_ >= end) {
      base_ = base_ - removed + inserted;
    } else if (first - base_ < slots_.size()) {
      const std::size_t from = first - base_;
      if (end - base_ >= slots_.size()) {
        slots_.resize(from);
      } else {
        const auto at = slots_.begin() + static_cast<std::ptrdiff_t>(from);
        slots_.insert(slots_.erase(at, at + static_cast<std::ptrdiff_t>(removed)), inserted,
                      Slot{});
        if (slots_.size() > spanLimit) slots_.resize(spanLimit);
      }
    }
    // A bound inside the run taken out falls on the new positions, which are all tested again
    // (their slots are new): a window never takes in a kept position it did not test.
    const auto moved = [&](std::size_t p) { return p - removed + inserted; };
    const auto lowerBound = [&](std::size_t lo) {
      return lo < first ? lo : lo >= end ? moved(lo) : first;
    };
    const auto upperBound = [&](std::size_t hi) {
      return hi <= first ? hi : hi >= end ? moved(hi) : first + inserted;
    };
    std::unordered_map<std::size_t, Window> windows;
    windows.reserve(windows_.size());
    for (auto& [key, window] : windows_) {
      window.lo = lowerBound(window.lo);
      window.hi = std::max(window.lo, upperBound(window.hi));
      std::erase_if(window.passing, [&](std::size_t p) { return first <= p && p < end; });
      for (std::size_t& p : window.passing) {
        if (p >= end) p = moved(p);
      }
      // Two windows of a directive may meet on one span: the one brought up to date last stays
      // (a window is moved from only when it is placed).
      const auto [slot, added] =
          windows.try_emplace(windowKey(window.directive, window.lo, window.hi), std::move(window));
      if (!added && slot->second.stamp < window.stamp) slot->second = std::move(window);
    }
    windows_ = std::move(windows);
  }

  // A cache: two memos are alike whatever they hold, so that structures holding one compare by
  // their values.
  bool operator==(const CompletionPoolMemo&) const { return true; }

  // Windows answered from the memo (some positions tested again, or none), and windows tested
  // whole; counts for tests and benchmarks.
  int64_t windowsKept = 0;
  int64_t windowsPatched = 0;
  int64_t windowsTested = 0;

 private:
  struct Slot {
    markup::SharedWordList words;
    markup::OptionalSharedWordList displayWords;
    // The clock when the lists were last found different (0: never checked).
    uint64_t changedAt = 0;
  };
  struct Window {
    std::size_t directive = 0;
    std::vector<kf::Text> matchWords;
    std::size_t lo = 0;
    std::size_t hi = 0;
    std::vector<std::size_t> passing;
    // The clock when the window was last brought up to date (0: never).
    uint64_t stamp = 0;
  };

  static std::size_t windowKey(std::size_t directive, std::size_t lo, std::size_t hi) {
    constexpr std::size_t mix = 0x9E3779B97F4A7C15ULL;
    return (directive * mix ^ lo) * mix ^ hi;
  }

  // Brings the lists kept for position `p` up to `candidate`'s, noting a change.
  void follow(std::size_t p, const Candidate& candidate) {
    Slot& slot = slots_[p - base_];
    const bool sameDisplay =
        slot.displayWords.has_value() == candidate.displayWords.has_value() &&
        (!slot.displayWords || slot.displayWords->sharesWith(*candidate.displayWords));
    if (slot.changedAt != 0 && slot.words.sharesWith(candidate.words) && sameDisplay) return;
    slot.words = candidate.words;
    slot.displayWords = candidate.displayWords;
    slot.changedAt = ++clock_;
  }

  std::unordered_map<std::size_t, Window> windows_;
  std::unordered_map<std::size_t, QueryWords> queries_;
  std::vector<Slot> slots_;
  std::size_t base_ = 0;
  uint64_t clock_ = 0;
};

}  // namespace kestrow::resolution::ResolutionCore
