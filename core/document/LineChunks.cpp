/*
 * Keeps the list of runs in step with a tree's top-level nodes and shifts lines run by run.
 * `anchor` builds the runs; after a change of the list, `splice` corrects their starts and then
 * `anchorNodes` ties the new nodes to a run, in that order, because it looks the run up by the
 * corrected starts. The lookups are binary searches, so the runs must stay sorted by `first`, with
 * the first one at 0.
 */
#include "core/document/LineChunks.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "core/document/Node.h"

namespace kestrow::document {

namespace {

void anchorNode(const Node& node, const LineAnchorRef& anchor) {
  if (ItemNode* item = node.item()) {
    item->anchorLines(anchor);
    return;
  }
  BlockNode& block = *node.block();
  block.anchorLines(anchor);
  const auto& inner = block.innerItems();
  // The items' group follows the block's opening line through the anchor, as the block's id
  // does; where it cannot, the block is moved one by one.
  if (!inner.empty() && !ItemNode::linkBlockFields(inner, anchor, block)) {
    anchor->markMovesOneByOne();
  }
  for (const auto& item : inner) item->anchorLines(anchor);
}

}  // namespace

void LineChunks::anchor(const std::vector<Node>& children) {
  runs_.clear();
  runs_.reserve(children.size() / runSize_ + 1);
  for (std::size_t first = 0; first < children.size(); first += runSize_) {
    runs_.push_back({.first = first, .anchor = LineAnchorRef::make(0)});
    const std::size_t end = std::min(children.size(), first + runSize_);
    for (std::size_t k = first; k < end; ++k) anchorNode(children[k], runs_.back().anchor);
  }
}

void LineChunks::splice(std::size_t start, std::size_t end, std::size_t count,
                        std::size_t childCount) {
  if (runs_.empty()) return;
  if (childCount == 0) {
    runs_.clear();
    return;
  }
  const std::size_t removed = end - start;
  for (Run& run : runs_) {
    // With runs at 0, 128 and 256, replacing [100, 140) by 10 nodes puts the second run at 110 and
    // the third at 226.
    if (run.first <= start) continue;
    // A run that started inside the window starts with what is left of it after the window.
    run.first = run.first < end ? start + count : run.first - removed + count;
  }
  // Of the runs starting at one node, the last holds it: the earlier ones lost all theirs.
  std::vector<Run> kept;
  kept.reserve(runs_.size());
  for (std::size_t k = 0; k < runs_.size(); ++k) {
    const bool emptied = runs_[k].first >= childCount ||
                         (k + 1 < runs_.size() && runs_[k + 1].first == runs_[k].first);
    if (!emptied) kept.push_back(std::move(runs_[k]));
  }
  runs_ = std::move(kept);
  // The first run starts at the first node, whatever the splice removed.
  if (!runs_.empty()) runs_.front().first = 0;
}

std::size_t LineChunks::runIndexOf(std::size_t child) const {
  assert(!runs_.empty());
  // The search finds the first run that starts after `child`, and the one before it holds the
  // node: child 128 with runs at 0, 128 and 256 gives index 1.
  const auto after = std::ranges::upper_bound(runs_, child, {}, &Run::first);
  return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

const LineAnchorRef& LineChunks::anchorOf(std::size_t child) const {
  return runs_[runIndexOf(child)].anchor;
}

void LineChunks::anchorNodes(const std::vector<Node>& children, std::size_t start,
                             std::size_t after) {
  if (runs_.empty() || start >= after) return;
  // The whole range is tied to the run of `start`, so it must not reach into the next run.
  const std::size_t index = runIndexOf(start);
  for (std::size_t k = start; k < after; ++k) anchorNode(children[k], runs_[index].anchor);
  splitRun(children, index);
}

void LineChunks::splitRun(const std::vector<Node>& children, std::size_t index) {
  const std::size_t first = runs_[index].first;
  const std::size_t end = index + 1 < runs_.size() ? runs_[index + 1].first : children.size();
  // A run size of 128 leaves 256 nodes whole and cuts 300 into 128, 128 and 44; the first piece
  // keeps the old anchor.
  if (end - first <= 2 * runSize_) return;
  std::vector<Run> pieces;
  for (std::size_t piece = first + runSize_; piece < end; piece += runSize_) {
    pieces.push_back({.first = piece, .anchor = LineAnchorRef::make(0)});
    const std::size_t pieceEnd = std::min(end, piece + runSize_);
    for (std::size_t k = piece; k < pieceEnd; ++k) anchorNode(children[k], pieces.back().anchor);
  }
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
               std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
}

std::vector<std::pair<std::size_t, std::size_t>> LineChunks::runsMovedOneByOne(
    std::size_t from, std::size_t childCount) const {
  std::vector<std::pair<std::size_t, std::size_t>> marked;
  auto run = std::ranges::lower_bound(runs_, from, {}, &Run::first);
  for (; run != runs_.end(); ++run) {
    if (!run->anchor->movesOneByOne()) continue;
    const auto next = std::next(run);
    marked.emplace_back(run->first, next == runs_.end() ? childCount : next->first);
  }
  return marked;
}

std::size_t LineChunks::moveRunsFrom(std::size_t from, int64_t delta, std::size_t childCount) {
  // A run that starts before `from` stays, because its anchor also serves the nodes before `from`:
  // with runs at 0, 128 and 256 and `from` 130, only the third moves, and the returned 256 leaves
  // nodes 130 to 255 to the caller.
  const auto moved = std::ranges::lower_bound(runs_, from, {}, &Run::first);
  for (auto run = moved; run != runs_.end(); ++run) run->anchor->move(delta);
  return moved == runs_.end() ? childCount : moved->first;
}

}  // namespace kestrow::document
