#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "core/resolution/values/ResolverOutput.h"

namespace kestrow::editor {

// Marks each directive line of the page with its resolution ("setActionLineResolutions"),
// sending the list only when it differs from the last one sent (the first update always goes,
// even empty, so the page starts from a known state). Main thread.
class ActionLineStateProjector {
 public:
  explicit ActionLineStateProjector(std::shared_ptr<EditorBridgeCommands> bridge);
  ActionLineStateProjector(const ActionLineStateProjector&) = delete;
  ActionLineStateProjector& operator=(const ActionLineStateProjector&) = delete;

  // `states` and `clauseAsPayloadLines` count lines from 0.
  void update(const std::map<int64_t, resolution::ActionLineState>& states,
              const std::set<int64_t>& clauseAsPayloadLines);

  [[nodiscard]] static std::vector<ActionLineResolution> resolutions(
      const std::map<int64_t, resolution::ActionLineState>& states,
      const std::set<int64_t>& clauseAsPayloadLines);

  [[nodiscard]] int64_t updateCount() const { return updateCount_; }
  [[nodiscard]] int64_t dispatchCount() const { return dispatchCount_; }
  // Set by the host at the page's "editorReady"; the projector does not read it.
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }
  void setHasStarted(bool started) { hasStarted_ = started; }
  [[nodiscard]] const std::vector<ActionLineResolution>& lastDispatched() const {
    return lastDispatched_;
  }

 private:
  std::shared_ptr<EditorBridgeCommands> bridge_;
  int64_t updateCount_ = 0;
  int64_t dispatchCount_ = 0;
  bool hasStarted_ = false;
  std::vector<ActionLineResolution> lastDispatched_;
};

}  // namespace kestrow::editor
