#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/services/LineMove.h"

namespace kestrow::document {
class DocumentNode;
}

namespace kestrow::editor {

// Tells the page which lines hold items that a removal directive removed ("setRemovedLines",
// ascending one-based line numbers), after every sync and only when the list differs from the one
// the page holds: the last one sent, moved with the page's lines where the update tells how they
// moved (the first update always sends). Main thread.
class RemovedLineProjector {
 public:
  explicit RemovedLineProjector(std::shared_ptr<EditorBridgeCommands> bridge);
  RemovedLineProjector(const RemovedLineProjector&) = delete;
  RemovedLineProjector& operator=(const RemovedLineProjector&) = delete;

  // `removedLines0`, when given, are the zero-based start lines of the removed items the caller
  // gathered; otherwise every item of the document (inner items of blocks included) is looked at.
  // `pageMoved`, when known, is how the page's lines moved since the last update.
  void update(const document::DocumentNode& document,
              const std::vector<int64_t>* removedLines0 = nullptr,
              std::optional<LineMove> pageMoved = std::nullopt);

  [[nodiscard]] int64_t updateCount() const { return updateCount_; }
  [[nodiscard]] int64_t dispatchCount() const { return dispatchCount_; }
  // Set by the host at the page's "editorReady"; the projector itself does not read it.
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }
  void setHasStarted(bool started) { hasStarted_ = started; }
  [[nodiscard]] const std::vector<int64_t>& lastDispatched() const { return lastDispatched_; }

 private:
  // Whether the page holds `lines`: the list last sent, moved as `moved` says.
  [[nodiscard]] bool pageHolds(const std::vector<int64_t>& lines,
                               std::optional<LineMove> moved) const;

  std::shared_ptr<EditorBridgeCommands> bridge_;
  int64_t updateCount_ = 0;
  int64_t dispatchCount_ = 0;
  bool hasStarted_ = false;
  std::vector<int64_t> lastDispatched_;
};

}  // namespace kestrow::editor
