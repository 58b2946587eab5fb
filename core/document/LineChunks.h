#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/document/LineAnchor.h"

namespace kestrow::document {

class Node;

// A tree's top-level nodes cut into runs of neighbours whose items (top-level ones and those
// inside blocks) read their lines through one `LineAnchor` per run, so that an edit moves the
// items of every run below it by moving the runs' anchors: a few hundred writes for a long note
// instead of one to each of its nodes. Blocks read their lines through their run's anchor too,
// and so does their group id where it follows the opening line; a run holding a block that must
// still be moved one by one says so (`LineAnchor::movesOneByOne`).
//
// The runs speak for the tree's list only while every change of the list goes through `splice`
// and anchors its new items; whoever changes the list otherwise clears them, and the anchors
// then no longer move (their items keep reading through them, each line as it was). An item
// that leaves the tree is unanchored before, so that a moved run never moves it.
class LineChunks {
 public:
  // `runSize`: the nodes of a run as made; a run is split when it grows past twice as many.
  explicit LineChunks(std::size_t runSize = 128) : runSize_(runSize) { assert(runSize > 0); }

  [[nodiscard]] bool isEmpty() const { return runs_.empty(); }
  // Cuts `children` into runs, each item anchored to its run's new anchor.
  void anchor(const std::vector<Node>& children);
  void clear() { runs_.clear(); }
  // The top-level nodes [start, end) were replaced by `count` others, leaving `childCount`
  // nodes: the later runs follow, runs left without nodes go. The new nodes belong to the run of
  // the node before them (or the first run) and are anchored by `anchorNodes`.
  void splice(std::size_t start, std::size_t end, std::size_t count, std::size_t childCount);
  // Anchors the items of the top-level nodes [start, after) to their run, then splits the run
  // if it grew past twice the run size.
  void anchorNodes(const std::vector<Node>& children, std::size_t start, std::size_t after);
  // The anchor of the run holding the top-level node `child`. Requires a run.
  [[nodiscard]] const LineAnchorRef& anchorOf(std::size_t child) const;
  // Moves the anchor of every run that starts at `from` or later by `delta`; the first node of
  // those runs (`childCount` when there is none). The nodes from `from` to it are the caller's
  // to move one by one.
  std::size_t moveRunsFrom(std::size_t from, int64_t delta, std::size_t childCount);
  // The nodes [first, end) of each run starting at `from` or later that holds a block to move
  // one by one, in order.
  [[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> runsMovedOneByOne(
      std::size_t from, std::size_t childCount) const;

 private:
  struct Run {
    std::size_t first = 0;
    LineAnchorRef anchor;
  };
  // The run holding `child`: the last one starting at or before it.
  [[nodiscard]] std::size_t runIndexOf(std::size_t child) const;
  void splitRun(const std::vector<Node>& children, std::size_t index);

  std::size_t runSize_;
  std::vector<Run> runs_;
};

}  // namespace kestrow::document
