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
// place when each line is drawn once), and then the slots it moves keep what they hold.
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
    values_[slot(line)] = static_cast<Value>(stored);
  }
  // `value` for `line` unless it has one; whether it was stored.
  bool insert(int64_t line, int64_t value) {
    if (holds(line)) return false;
    set(line, value);
    return true;
  }

  // The entries after an edit that moved lines: those on [clearFrom, movedFrom) taken out, and
  // each from `movedFrom` on moved `lineDelta` lines with `valueDelta` added to its value. The
  // moved entries must land at or after `clearFrom`, where nothing else is kept. Costs a move of
  // the slots from `clearFrom` on, and a pass over them unless `valueDelta` is `lineDelta`; the
  // lines above are left alone.
  void spliceLines(int64_t clearFrom, int64_t movedFrom, int64_t lineDelta, int64_t valueDelta) {
    assert(clearFrom <= movedFrom && movedFrom + lineDelta >= clearFrom);
    if (values_.empty()) return;
    const auto count = static_cast<int64_t>(values_.size());
    const auto slotOf = [&](int64_t line) { return std::clamp<int64_t>(line - base_, 0, count); };
    const int64_t cleared = slotOf(clearFrom);
    const int64_t moved = slotOf(movedFrom);
    for (int64_t i = cleared; i < moved; ++i) {
      Value& value = values_[static_cast<size_t>(i)];
      if (value == absent) continue;
      value = absent;
      --size_;
    }
    if (moved == count) return;
    if (valueDelta != lineDelta) {
      // Without a branch per slot, so that the pass runs over many slots at a time; the values
      // are lines and places, far from either end of the range.
      const auto delta = static_cast<Value>(valueDelta - lineDelta);
      for (auto i = static_cast<size_t>(moved); i < values_.size(); ++i) {
        const Value value = values_[i];
        values_[i] = value == absent ? value : static_cast<Value>(value + delta);
      }
    }
    if (lineDelta == 0) return;
    if (moved == 0) {
      // Every entry moves: the span moves with them.
      base_ += lineDelta;
      return;
    }
    const auto at = values_.begin() + static_cast<std::ptrdiff_t>(moved);
    if (lineDelta > 0) {
      values_.insert(at, static_cast<size_t>(lineDelta), absent);
    } else if (moved + lineDelta >= 0) {
      // The slots given up lie in the cleared lines.
      values_.erase(at + static_cast<std::ptrdiff_t>(lineDelta), at);
    } else {
      // The moved entries land below the span's first line, which held only cleared ones.
      values_.erase(values_.begin(), at);
      base_ = movedFrom + lineDelta;
    }
  }

  [[nodiscard]] std::optional<int64_t> find(int64_t line) const {
    if (!holds(line)) return std::nullopt;
    return values_[slot(line)] + line;
  }
  [[nodiscard]] bool contains(int64_t line) const { return holds(line); }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] size_t size() const { return size_; }
  void clear() {
    values_ = {};
    base_ = 0;
    size_ = 0;
  }

  // Every line with its value, by line.
  [[nodiscard]] std::vector<Entry> entries() const {
    std::vector<Entry> out;
    out.reserve(size_);
    for (size_t i = 0; i < values_.size(); ++i) {
      if (values_[i] != absent) {
        const int64_t line = base_ + static_cast<int64_t>(i);
        out.emplace_back(line, values_[i] + line);
      }
    }
    return out;
  }
  bool operator==(const LineIndex& other) const { return entries() == other.entries(); }

 private:
  using Value = int32_t;
  // Marks a line without a value; no line number or rendering place comes near it.
  static constexpr Value absent = std::numeric_limits<Value>::min();

  [[nodiscard]] bool inSpan(int64_t line) const {
    return !values_.empty() && line >= base_ && line - base_ < static_cast<int64_t>(values_.size());
  }
  [[nodiscard]] bool holds(int64_t line) const {
    return inSpan(line) && values_[slot(line)] != absent;
  }
  [[nodiscard]] size_t slot(int64_t line) const { return static_cast<size_t>(line - base_); }
  void widen(int64_t line) {
    if (values_.empty()) {
      base_ = line;
      values_.assign(1, absent);
    } else if (line < base_) {
      values_.insert(values_.begin(), static_cast<size_t>(base_ - line), absent);
      base_ = line;
    } else if (line - base_ >= static_cast<int64_t>(values_.size())) {
      values_.resize(static_cast<size_t>(line - base_ + 1), absent);
    }
  }

  std::vector<Value> values_;
  int64_t base_ = 0;
  size_t size_ = 0;
};

}  // namespace kestrow::rendered
