#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/document/NodeID.h"
#include "core/resolution/values/LineChunkedMap.h"

namespace kestrow::resolution {

// The directive lines that stamped a status of a result (completed or removed its item), each
// with the item: kept with the result so that the statuses stamped from inside a segment are
// found without a walk over every status. It may still name stamps the result no longer holds
// (each is checked against its status when read), but it never leaves one out.
//
// A set of (line, item) pairs. The lines are held in a `LineChunkedMap`, each with its items in
// ascending order, so that moving every line below a change of the note's line count moves the
// offsets of the chunks below rather than every stamp there, and a copy shares the chunks.
class StampLines {
 public:
  using Stamp = std::pair<int64_t, document::NodeID>;

  StampLines() = default;
  // The set of `stamps`, in any order; a pair listed twice is held once.
  static StampLines of(std::vector<Stamp> stamps);

  // The number of (line, item) pairs held.
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  // Adds the pair (`line`, `id`); nothing when it is held already.
  void add(int64_t line, const document::NodeID& id);

  // Calls `visit(line, id)` for each pair whose line lies in [first, last], in ascending order
  // of line, then item.
  template <class Visit>
  void forEachIn(int64_t first, int64_t last, Visit&& visit) const {
    for (auto at = lines_.lower_bound(first); at != lines_.end(); ++at) {
      const auto [line, ids] = *at;
      if (line > last) return;
      for (const document::NodeID& id : ids) visit(line, id);
    }
  }

  // Every pair, in ascending order.
  [[nodiscard]] std::vector<Stamp> stamps() const;

  // The stamps as the lines are after `removedLines` lines from `fromLine` were replaced by
  // `removedLines + delta` lines: a stamp on a replaced line goes to `fromLine`, one below them
  // moves by `delta`. Costs the chunks below and the stamps on the replaced lines, not every
  // stamp below.
  void moveLines(int64_t fromLine, int64_t removedLines, int64_t delta);

  // Equal sets of pairs, however their chunks were cut.
  bool operator==(const StampLines& other) const;

 private:
  using Items = std::vector<document::NodeID>;

  LineChunkedMap<Items> lines_;
  std::size_t size_ = 0;
};

}  // namespace kestrow::resolution
