#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kestrow::rendered {

// A map from source line to one number, kept as one slot per line between the lowest and the
// highest line it holds: a note's lines are dense, so this costs four bytes a line where a
// tree costs a node of about a hundred. The numbers are lines and places in the rendering
// order, which stay far inside 32 bits. A slot holds its number less its line: an edit that
// moves lines moves the numbers below it mostly by as much (a line's anchor, its heading, its
// place when each line is drawn once), and then the slots it moves keep what they hold. Where it
// moves them by another count (a line put in that is not drawn), the slots below the edit take
// the difference in one number they all add.
class LineIndex {
 public:
  using Entry = std::pair<int64_t, int64_t>;

  LineIndex() = default;
  LineIndex(std::initializer_list<Entry> entries) {
    for (const auto& [line, value] : entries) set(line, value);
  }

  // Makes room for every line in [first, last], so that setting them allocates nothing more.
  void reserveLines(int64_t first, int64_t last) {
    if (first > last) return;
    if (values_.empty()) {
      base_ = first;
      values_.assign(static_cast<size_t>(last - first + 1), absent);
      gapAt_ = values_.size();
      gapSize_ = 0;
      bias_ = 0;
      return;
    }
    widen(first);
    widen(last);
  }

  // `value` for `line`, replacing the one it had.
  void set(int64_t line, int64_t value) {
    const int64_t stored = value - line;
    assert(stored > absent && stored <= std::numeric_limits<Value>::max());
    if (!holds(line)) ++size_;
    widen(line);
    const auto at = static_cast<size_t>(line - base_);
    values_[physical(at)] = static_cast<Value>(at < gapAt_ ? stored : stored - bias_);
  }
  // `value` for `line` unless it has one; whether it was stored.
  bool insert(int64_t line, int64_t value) {
    if (holds(line)) return false;
    set(line, value);
    return true;
  }

  // Takes out the entry of `line`, if it has one.
  void erase(int64_t line) {
    if (!holds(line)) return;
    values_[slot(line)] = absent;
    --size_;
  }

  // The entries after an edit that moved lines: those on [clearFrom, movedFrom) taken out, and
  // each from `movedFrom` on moved `lineDelta` lines with `valueDelta` added to its value. The
  // moved entries must land at or after `clearFrom`, where nothing else is kept. Costs a move of
  // the slots between this edit and the last; the lines above are left alone.
  void spliceLines(int64_t clearFrom, int64_t movedFrom, int64_t lineDelta, int64_t valueDelta) {
    assert(clearFrom <= movedFrom && movedFrom + lineDelta >= clearFrom);
    if (values_.empty()) return;
    const auto count = static_cast<int64_t>(span());
    const auto slotOf = [&](int64_t line) { return std::clamp<int64_t>(line - base_, 0, count); };
    const auto cleared = static_cast<size_t>(slotOf(clearFrom));
    const auto moved = static_cast<size_t>(slotOf(movedFrom));
    for (size_t i = cleared; i < moved; ++i) {
      Value& value = values_[physical(i)];
      if (value == absent) continue;
      value = absent;
      --size_;
    }
    if (moved == static_cast<size_t>(count)) return;
    if (valueDelta != lineDelta) {
      // The moved slots are those after the gap, which add the bias.
      moveGap(moved);
      bias_ = static_cast<Value>(bias_ + valueDelta - lineDelta);
    }
    if (lineDelta == 0) return;
    if (moved == 0) {
      // Every entry moves: the span moves with them.
      base_ += lineDelta;
      return;
    }
    moveGap(moved);
    if (lineDelta > 0) {
      const auto added = static_cast<size_t>(lineDelta);
      if (gapSize_ < added) {
        // Room for some edits more: typing goes on near the same lines.
        const size_t room = std::max(added, std::max<size_t>(64, span() / 64));
        values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(gapAt_ + gapSize_),
                       room - gapSize_, absent);
        gapSize_ = room;
      }
      std::fill_n(values_.begin() + static_cast<std::ptrdiff_t>(gapAt_), added, absent);
      gapAt_ += added;
      gapSize_ -= added;
    } else if (static_cast<int64_t>(moved) + lineDelta >= 0) {
      // The slots given up lie in the cleared lines.
      const auto taken = static_cast<size_t>(-lineDelta);
      gapAt_ -= taken;
      gapSize_ += taken;
    } else {
      // The moved entries land below the span's first line, which held only cleared ones.
      gapSize_ += gapAt_;
      gapAt_ = 0;
      base_ = movedFrom + lineDelta;
    }
  }

  [[nodiscard]] std::optional<int64_t> find(int64_t line) const {
    if (!holds(line)) return std::nullopt;
    return storedAt(static_cast<size_t>(line - base_)) + line;
  }
  [[nodiscard]] bool contains(int64_t line) const { return holds(line); }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] size_t size() const { return size_; }
  void clear() {
    values_ = {};
    base_ = 0;
    size_ = 0;
    gapAt_ = 0;
    gapSize_ = 0;
    bias_ = 0;
  }

  // Every line with its value, by line.
  [[nodiscard]] std::vector<Entry> entries() const {
    std::vector<Entry> out;
    out.reserve(size_);
    for (size_t i = 0, count = span(); i < count; ++i) {
      if (values_[physical(i)] != absent) {
        const int64_t line = base_ + static_cast<int64_t>(i);
        out.emplace_back(line, storedAt(i) + line);
      }
    }
    return out;
  }
  bool operator==(const LineIndex& other) const { return entries() == other.entries(); }

 private:
  using Value = int32_t;
  // Marks a line without a value; no line number or rendering place comes near it.
  static constexpr Value absent = std::numeric_limits<Value>::min();

  // The slots run from `base_` on, one a line, with the gap of `gapSize_` unused ones before the
  // `gapAt_`-th: an edit's lines put in or taken out widen or narrow the gap, which moves only
  // as far as the next edit lies from the last.
  [[nodiscard]] size_t span() const { return values_.size() - gapSize_; }
  [[nodiscard]] size_t physical(size_t slot) const {
    return slot < gapAt_ ? slot : slot + gapSize_;
  }
  // The number less its line that `slot` holds, `absent` for none.
  [[nodiscard]] int64_t storedAt(size_t slot) const {
    const Value value = values_[physical(slot)];
    return slot < gapAt_ || value == absent ? value : int64_t{value} + bias_;
  }
  // Moves the gap before the `to`-th slot. The slots that cross it take the bias or give it up,
  // without a branch per slot, so that the pass runs over many slots at a time; the values are
  // lines and places, far from either end of the range.
  void moveGap(size_t to) {
    const auto at = [&](size_t i) { return values_.begin() + static_cast<std::ptrdiff_t>(i); };
    const auto rebase = [&](size_t from, size_t end, Value by) {
      if (by == 0) return;
      for (size_t i = from; i < end; ++i) {
        const Value value = values_[i];
        values_[i] = value == absent ? value : static_cast<Value>(value + by);
      }
    };
    if (to < gapAt_) {
      std::copy_backward(at(to), at(gapAt_), at(gapAt_ + gapSize_));
      rebase(to + gapSize_, gapAt_ + gapSize_, static_cast<Value>(-bias_));
    } else if (to > gapAt_) {
      std::copy(at(gapAt_ + gapSize_), at(to + gapSize_), at(gapAt_));
      rebase(gapAt_, to, bias_);
    }
    gapAt_ = to;
    // No slot after the gap: none holds the bias.
    if (gapAt_ == span()) bias_ = 0;
  }
  [[nodiscard]] bool inSpan(int64_t line) const {
    return !values_.empty() && line >= base_ && line - base_ < static_cast<int64_t>(span());
  }
  [[nodiscard]] bool holds(int64_t line) const {
    return inSpan(line) && values_[slot(line)] != absent;
  }
  [[nodiscard]] size_t slot(int64_t line) const {
    return physical(static_cast<size_t>(line - base_));
  }
  void widen(int64_t line) {
    if (values_.empty()) {
      base_ = line;
      values_.assign(1, absent);
      gapAt_ = 1;
      gapSize_ = 0;
    } else if (line < base_) {
      moveGap(0);
      const auto added = static_cast<size_t>(base_ - line);
      if (gapSize_ >= added) {
        gapSize_ -= added;
        std::fill_n(values_.begin() + static_cast<std::ptrdiff_t>(gapSize_), added, absent);
      } else {
        values_.insert(values_.begin(), added - gapSize_, absent);
        std::fill_n(values_.begin(), added, absent);
        gapSize_ = 0;
      }
      base_ = line;
    } else if (line - base_ >= static_cast<int64_t>(span())) {
      const size_t held = span();
      moveGap(held);
      const size_t count = static_cast<size_t>(line - base_ + 1);
      // The gap at the end is where the span grows.
      values_.resize(std::max(values_.size(), count), absent);
      std::fill(values_.begin() + static_cast<std::ptrdiff_t>(held),
                values_.begin() + static_cast<std::ptrdiff_t>(count), absent);
      gapSize_ = values_.size() - count;
      gapAt_ = count;
    }
  }

  std::vector<Value> values_;
  int64_t base_ = 0;
  size_t size_ = 0;
  size_t gapAt_ = 0;
  size_t gapSize_ = 0;
  // Added to the number of every slot after the gap.
  Value bias_ = 0;
};

}  // namespace kestrow::rendered
