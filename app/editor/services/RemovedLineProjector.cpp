/*
 * Gathers the lines of removed items as a sorted, one-based list and sends it over the bridge when
 * the page's own list would differ. Each update compares the new list with the previous one,
 * shifted by the page's line move if one is given, and then stores the new list as the base for
 * the next comparison.
 */
#include "app/editor/services/RemovedLineProjector.h"

#include <algorithm>
#include <utility>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

RemovedLineProjector::RemovedLineProjector(std::shared_ptr<EditorBridgeCommands> bridge)
    : bridge_(std::move(bridge)) {}

bool RemovedLineProjector::pageHolds(const std::vector<int64_t>& lines,
                                     std::optional<LineMove> moved) const {
  if (!moved) return lines == lastDispatched_;
  return std::equal(lines.begin(), lines.end(), lastDispatched_.begin(), lastDispatched_.end(),
                    [&](int64_t line, int64_t held) {
                      const std::optional<int64_t> now = movedLine(*moved, held - 1);
                      return now && *now + 1 == line;
                    });
}

void RemovedLineProjector::update(const document::DocumentNode& document,
                                  const std::vector<int64_t>* removedLines0,
                                  std::optional<LineMove> pageMoved) {
  kf::assertMain();
  ++updateCount_;
  std::vector<int64_t> lines;
  if (removedLines0) {
    for (int64_t line : *removedLines0) lines.push_back(line + 1);
  } else {
    document.forEachItem([&](document::ItemNode& item) {
      if (item.isRemoved()) lines.push_back(item.range().start.line + 1);
    });
  }
  // `pageHolds` compares place by place, so a list gathered in another order would look changed.
  std::sort(lines.begin(), lines.end());
  if (dispatchCount_ != 0 && pageHolds(lines, pageMoved)) {
    // Stored although nothing is sent: the page's lines have moved, and the next move starts from
    // these numbers.
    lastDispatched_ = std::move(lines);
    return;
  }
  lastDispatched_ = std::move(lines);
  bridge_->setRemovedLines(lastDispatched_);
  ++dispatchCount_;
}

}  // namespace kestrow::editor
