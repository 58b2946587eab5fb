#include "app/editor/services/RemovedLineProjector.h"

#include <algorithm>
#include <utility>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

RemovedLineProjector::RemovedLineProjector(std::shared_ptr<EditorBridgeCommands> bridge)
    : bridge_(std::move(bridge)) {}

void RemovedLineProjector::update(const document::DocumentNode& document,
                                  const std::vector<int64_t>* removedLines0) {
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
  std::sort(lines.begin(), lines.end());
  if (dispatchCount_ != 0 && lines == lastDispatched_) return;
  lastDispatched_ = std::move(lines);
  bridge_->setRemovedLines(lastDispatched_);
  ++dispatchCount_;
}

}  // namespace kestrow::editor
